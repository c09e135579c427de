#pragma once

#include <string>

// Name rules of the certificate store. Each checks the whole text; written out by hand rather
// than as regular expressions so that no input length can make a check recurse deeply.

// A store directory loaded from disk: 1 to 253 digits, upper-case letters and '_', neither
// first nor last an '_'.
bool isStoreDirectoryName(const std::string& text);

// One dot-separated label of a host name: 1 to 63 letters, digits and '-', first and last a
// letter or digit.
bool isHostNameLabel(const std::string& text);

// A common name that may name a certificate directory and a web-server snippet: 1 to 253
// letters, digits, '-' and '.', first and last a letter or digit, every label valid. Such a
// name holds no '/', no ".." and nothing a replacement text would interpret.
bool isHostName(const std::string& text);

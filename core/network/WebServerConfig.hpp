#pragma once

#include <string>

class QxrX509CommonFields;

// The web server's TLS snippets: one file per certificate in use, written from the system
// image's template by filling in the host name and the paths of the certificate's files. The
// web server reads them when it is restarted.

// Where certificate directories live, one per node name; the paths below end in '/'.
inline constexpr const char* certificateStoreRoot = "/etc/ssl/certificates/";
inline constexpr const char* webServerConfigDirectory = "/etc/lighttpd/configs/";
inline constexpr const char* webServerConfigTemplate = "/etc/lighttpd/10-TEMPLATE.conf";

// "10-" + common name + ".conf".
std::string webServerConfigFileName(const std::string& commonName);

// Whether the certificate's snippet opens for reading; always false for a common name that
// breaks the host-name rule (no snippet can have been written for it).
bool isWebServerConfigured(const std::string& commonName);
bool isWebServerConfigured(QxrX509CommonFields& node);

// Writes the snippet of commonName from the template, with the files of the certificate
// directory directoryName (a node name). Each template line is checked for, in this order,
// HOSTNAME (every one replaced by the common name), HOST_CERT (crt.pem), HOST_KEY (key.pem)
// and HOST_CACERT (ca_cert.pem, the line left empty without the file); only the first
// placeholder found in a line is replaced, literally. 0; 2 crt.pem or key.pem is missing
// (nothing is written); 4 the common name breaks the host-name rule or the directory name the
// store-directory rule; 10 the template does not open or the snippet cannot be written.
int createWebServerConfig(const std::string& commonName, const std::string& directoryName);
// The same with the directory of the common name's node name.
int createWebServerConfig(const std::string& commonName);
int createWebServerConfig(QxrX509CommonFields& node);

// Deletes the certificate's snippet: 0 (also when there was none), 4 for a common name that
// breaks the host-name rule, 10 when it cannot be deleted.
int removeWebServerConfig(const std::string& commonName);

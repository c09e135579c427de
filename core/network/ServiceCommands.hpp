#pragma once

#include <initializer_list>
#include <string>

class Log;

// Runs program (resolved under ZR2S_ROOT) with the argument vector, argument 0 first, and
// waits for it; no shell is involved, so no argument is ever interpreted. input, when given,
// is fed to its standard input and never logged; log null is the core log. 0 with exitCode
// set, or -1 when the program could not be started or waited for.
int runCommand(const char* program, std::initializer_list<const char*> arguments, int& exitCode,
               const std::string* input = nullptr, Log* log = nullptr);

// systemctl <verb> --quiet <unit>: true when it exits with status 0. Nothing is logged beyond
// the command line.
bool systemctlStart(const char* unit);
bool systemctlStop(const char* unit);
bool systemctlRestart(const char* unit);
bool systemctlReload(const char* unit);
bool systemctlEnable(const char* unit);
bool systemctlDisable(const char* unit);
bool systemctlIsActive(const char* unit);

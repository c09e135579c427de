#pragma once

#include <string>
#include <vector>

// The independent programs some tests check our output against (edid-decode, sqlite3,
// rsyslogd, python3 with websockets...). A test whose peer is missing skips with the text of
// peerMissing or pythonModuleMissing, which names the Debian package to install.

// The program's path, looked up on PATH and then in /usr/sbin and /sbin (daemons are not on a
// plain user's PATH); empty when it is not there.
std::string findPeerProgram(const char* name);
// Empty when the program is found; else "<name> is not installed (Debian package <package>)".
std::string peerMissing(const char* name, const char* package);
// In a child just forked: runs the program with the arguments, its output and errors going to
// output (when not negative) and no signal blocked; _exit(127) when it cannot be run.
[[noreturn]] void execPeer(const std::string& program, const char* const arguments[], int output);
// Runs the program with the arguments (no shell) and answers what it wrote to its output and
// error streams, without the trailing line ends; "<cannot run PROGRAM>" when it could not start.
std::string peerOutput(const std::string& program, const std::vector<std::string>& arguments);
// One statement through Debian's sqlite3 (found by the caller) on a settings file the daemon
// may be writing: the reader waits out the daemon's write lock instead of failing at once.
std::string sqliteOutput(const std::string& sqlite3, const std::string& database,
                         const std::string& statement);
// The first python3 on PATH that imports the module: Debian's python3-* packages serve
// /usr/bin/python3, which a python3 of the user's may come before. Empty when none does.
std::string findPythonWith(const char* module);
// Empty when findPythonWith finds one; else what is missing, naming the package.
std::string pythonModuleMissing(const char* module, const char* package);

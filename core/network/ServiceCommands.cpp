/*
 * Runs external programs with an explicit argument vector and waits for them to finish, and builds
 * systemctl calls on top of that. Each systemctl wrapper passes one verb and counts only a
 * completed run with exit status 0 as success.
 */
#include "network/ServiceCommands.hpp"

#include <vector>

#include "ExternalProcess/ExternalProcess.hpp"
#include "Log/LogPool.hpp"

namespace {

constexpr const char* kSystemctl = "/usr/bin/systemctl";

bool systemctl(const char* verb, const char* unit)
{
    int exitCode = 0;
    // A start or wait failure and a nonzero exit status both give false. With --quiet the status
    // is the only answer, so is-active is true only when the unit is reported active.
    return runCommand(kSystemctl, {"systemctl", verb, "--quiet", unit}, exitCode) == 0 && exitCode == 0;
}

} // namespace

int runCommand(const char* program, std::initializer_list<const char*> arguments, int& exitCode,
               const std::string* input, Log* log)
{
    // execv wants writable pointers; the texts are copied so the constants stay untouched.
    std::vector<std::string> texts;
    for (const char* argument : arguments) {
        // A null argument becomes an empty string instead of ending the vector early.
        texts.emplace_back(argument != nullptr ? argument : "");
    }
    std::vector<char*> vector;
    // Pointers are taken only after texts has stopped growing, so no reallocation can move their
    // buffers.
    for (std::string& text : texts) {
        vector.push_back(text.data());
    }
    vector.push_back(nullptr);

    ExternalProcess process(log != nullptr ? log : getCoreLog());
    if (input != nullptr) {
        process.setStandardInput(*input);
    }
    // On -1, exitCode keeps whatever value the caller gave it.
    if (process.start(program, vector.data()) != 0 || process.wait() != 0) {
        return -1;
    }
    exitCode = process.getExitCode();
    return 0;
}

bool systemctlStart(const char* unit)
{
    return systemctl("start", unit);
}

bool systemctlStop(const char* unit)
{
    return systemctl("stop", unit);
}

bool systemctlRestart(const char* unit)
{
    return systemctl("restart", unit);
}

bool systemctlReload(const char* unit)
{
    return systemctl("reload", unit);
}

bool systemctlEnable(const char* unit)
{
    return systemctl("enable", unit);
}

bool systemctlDisable(const char* unit)
{
    return systemctl("disable", unit);
}

bool systemctlIsActive(const char* unit)
{
    return systemctl("is-active", unit);
}

/*
 * Turns the argument vector into one value pointer per option of a caller-supplied table. parse
 * clears the values, matches each argument with findOption, stores either the option's own text or
 * the next argument, then checks the required options. getValueByName only reads what the last
 * parse stored.
 */
#include "ArgumentParser/ArgumentParser.hpp"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "Log/Log.hpp"

namespace {

constexpr const char* kSource = "ArgumentParser";
constexpr int kLevelError = 3;
constexpr const char* kHelp = "--help";

} // namespace

ArgumentParser::ArgumentParser(const Option* options, uint32_t optionCount, Log* log)
    : options_(options), optionCount_(optionCount), log_(log), values_(optionCount, nullptr)
{
}

int ArgumentParser::findOption(const char* argument) const
{
    // argument[1] is read only after argument[0] matched, so "" and "-" are rejected without
    // reading past their terminator.
    if (argument == nullptr || argument[0] != '-' || argument[1] != '-') {
        return -1;
    }
    // Checked before the table, so a table option named "help" is shadowed; optionCount_ serves as
    // one past the last valid index.
    if (std::strcmp(argument, kHelp) == 0) {
        return static_cast<int>(optionCount_);
    }
    const char* name = argument + 2;
    for (uint32_t i = 0; i < optionCount_; ++i) {
        if (std::strcmp(options_[i].name, name) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ArgumentParser::parse(int count, char* arguments[])
{
    // Values of an earlier parse may point into a vector that is gone.
    values_.assign(optionCount_, nullptr);
    // arguments[0] is the program name, used only by printUsage.
    for (int i = 1; i < count; ++i) {
        const int index = findOption(arguments[i]);
        if (index < 0) {
            if (log_ != nullptr) {
                log_->log(kLevelError, kSource, static_cast<uint32_t>(i), "Invalid argument: %s",
                          arguments[i]);
            }
            return -1;
        }
        if (static_cast<uint32_t>(index) == optionCount_) {
            printUsage(arguments[0]);
            return -1;
        }
        const Option& option = options_[index];
        if (!option.takesParameter) {
            // Its own text makes the pointer non-null; a repeated option of either kind keeps its
            // last value.
            values_[index] = arguments[i];
            continue;
        }
        if (i + 1 >= count) {
            if (log_ != nullptr) {
                log_->log(kLevelError, kSource, static_cast<uint32_t>(index), "--%s needs a parameter",
                          option.name);
            }
            return -1;
        }
        // The next argument is the value whatever it looks like, even "--help".
        values_[index] = arguments[++i];
    }
    // Runs after all arguments, so their order does not matter; the first missing option in table
    // order is the one reported.
    for (uint32_t i = 0; i < optionCount_; ++i) {
        if (options_[i].required && values_[i] == nullptr) {
            if (log_ != nullptr) {
                log_->log(kLevelError, kSource, i, "Missing option: %s", options_[i].usage);
            }
            return -1;
        }
    }
    return 0;
}

const char* ArgumentParser::getValueByName(const std::string& name) const
{
    for (uint32_t i = 0; i < optionCount_; ++i) {
        if (name == options_[i].name) {
            return values_[i];
        }
    }
    // With NDEBUG the assert is gone and an unknown name returns null, just like an option that
    // was not given.
    assert(false && "Unknown command line argument requested!");
    return nullptr;
}

void ArgumentParser::printUsage(const char* programName)
{
    std::printf("Usage: %s [OPTIONS]\n\n", programName);
    std::printf("%-40s%s\n", "Option", "Description");
    std::printf("%-40s%s\n", kHelp, "Show this message");
    for (uint32_t i = 0; i < optionCount_; ++i) {
        std::printf("%-40s%s\n", options_[i].usage, options_[i].description);
    }
}

#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Log;

// Parses long command-line options: "--name", optionally followed by its value as the next
// argument. "--help" prints the usage listing.
class ArgumentParser {
public:
    // One row of the option table that the parser's creator supplies and keeps.
    struct Option {
        const char* name;  // without the two leading dashes
        const char* usage; // first column of the listing; named when the option is missing
        const char* description;
        bool takesParameter;
        bool required;
    };

    // options and log are not owned and must outlive the parser; log takes the error lines.
    ArgumentParser(const Option* options, uint32_t optionCount, Log* log);
    virtual ~ArgumentParser() = default;

    // Parses arguments 1 to count - 1 and keeps their values, forgetting those of an earlier
    // parse. 0 on success; -1 after "--help" (the listing is printed) and on any error (logged).
    // The values point into arguments, which must outlive the parser.
    int parse(int count, char* arguments[]);

    // The value of a named option from the last parse: its parameter, or for an option without
    // parameter its own argument text; null when it was not given. The name must be one of the
    // table's: anything else is a programming error and stops the program.
    const char* getValueByName(const std::string& name) const;

    // Prints the usage listing on standard output.
    virtual void printUsage(const char* programName);

    // The index of the option that argument names, the number of options for "--help", or -1.
    int findOption(const char* argument) const;

private:
    const Option* options_;
    uint32_t optionCount_;
    Log* log_;
    std::vector<const char*> values_; // one per option, null when not given
};

#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

// Stream routines that read and change single values in the configuration files of other
// programs (wpa_supplicant, nslcd) and keep everything else: other lines, comments, order.
//
// A line is what std::getline gives (a CR stays part of it); every line written ends with one
// LF. A word is a run of characters that are not separators. A key of one or more words belongs
// to a line whose words begin with the key's words and go on with at least one more; that
// next word starts the line's value, which runs to the end of the line. A comment line is one
// whose first non-separator characters are the comment mark (no line is one for an empty mark).
//
// Results: 0; 2 when the input stream cannot be used (nothing is written then) or the reader
// and writers meet a read error (what was written is then incomplete); 4 for an empty comment
// mark in the comment passes.

// Moves position to the next word at or after it (npos when there is none) and gives its
// length (0 at npos).
void nextConfigToken(const std::string& text, const std::string& separators, size_t& position,
                     size_t& length);

// The offset of the line's value for key, or npos when the key does not belong to the line.
// A key without words belongs to every line that has a word.
size_t matchConfigKey(const std::string& line, const std::string& key, const std::string& separators);

// Each target still empty takes the value of the first non-comment line its key belongs to;
// keys are tried in map order, one per line. 2 only for a failed stream.
int readConfigValues(std::istream& input, const std::map<std::string, std::string*>& targets,
                     const std::string& separators, const std::string& commentMark);

// Replaces the value of the first non-comment line of each key (keys tried in map order, each
// used once). Keys without a line are not written.
int replaceConfigValues(std::istream& input, std::ostream& output, std::map<std::string, std::string> values,
                        const std::string& separators, const std::string& commentMark);

// The same, then every key left is appended as "key\tvalue".
int replaceOrAppendConfigValues(std::istream& input, std::ostream& output,
                                const std::map<std::string, std::string>& values,
                                const std::string& separators, const std::string& commentMark);

// Removes the comment marks before the value of each line a key belongs to (the mark's
// characters count as separators for the match; a value of marks alone, "#binddn #", still
// makes the line the key's). Empty lines are dropped.
int uncommentConfigKeys(std::istream& input, std::ostream& output, const std::vector<std::string>& keys,
                        const std::string& separators, const std::string& commentMark);

// Puts the comment mark before each line a key belongs to (matched as for uncommentConfigKeys)
// that is not a comment line already, whatever its value holds ("pa#ss", "#", "# #"). Empty
// lines are dropped.
int commentConfigKeys(std::istream& input, std::ostream& output, const std::vector<std::string>& keys,
                      const std::string& separators, const std::string& commentMark);

// uncommentConfigKeys into memory, then commentConfigKeys from there into output; the result
// of the last pass run.
int toggleConfigComments(std::istream& input, std::ostream& output, const std::vector<std::string>& uncomment,
                         const std::vector<std::string>& comment, const std::string& separators,
                         const std::string& commentMark);

#include "network/ConfigFileRoutines.hpp"

#include <istream>
#include <ostream>
#include <sstream>

namespace {

bool isCommentLine(const std::string& line, const std::string& separators, const std::string& commentMark)
{
    if (commentMark.empty()) {
        return false;
    }
    const size_t first = line.find_first_not_of(separators);
    return first != std::string::npos && line.compare(first, commentMark.size(), commentMark) == 0;
}

// Whether the line's first words are the key's words. On true, end is where the line's last
// key word ends (npos for a key without words) and next where the line's following word begins
// (npos when none follows).
bool keyWordsLead(const std::string& line, const std::string& key, const std::string& separators, size_t& end,
                  size_t& next)
{
    size_t keyAt = 0;
    size_t keyLength = 0;
    size_t lineLength = 0;
    next = 0;
    end = std::string::npos;
    nextConfigToken(key, separators, keyAt, keyLength);
    nextConfigToken(line, separators, next, lineLength);
    while (keyAt != std::string::npos) {
        if (next == std::string::npos || keyLength != lineLength ||
            key.compare(keyAt, keyLength, line, next, lineLength) != 0) {
            return false;
        }
        keyAt += keyLength;
        next += lineLength;
        end = next;
        nextConfigToken(key, separators, keyAt, keyLength);
        nextConfigToken(line, separators, next, lineLength);
    }
    return true;
}

// Where the key's words end on the line when the line's words begin with them; npos otherwise
// and for a key without words.
size_t endOfKeyWords(const std::string& line, const std::string& key, const std::string& separators)
{
    size_t end = 0;
    size_t next = 0;
    return keyWordsLead(line, key, separators, end, next) ? end : std::string::npos;
}

// The first key of the list that belongs to the line with the mark's characters counted as
// separators; its value's offset, or npos. A value made of marks alone ("#", "# #") has no word
// then, yet the line is still the key's, its value starting at the first mark: else a cleared
// "binddn #" stayed active and "#binddn #" could never be taken up again.
size_t matchAnyKey(const std::string& line, const std::vector<std::string>& keys,
                   const std::string& separators, const std::string& commentMark)
{
    const std::string matchSeparators = separators + commentMark;
    for (const std::string& key : keys) {
        size_t offset = matchConfigKey(line, key, matchSeparators);
        if (offset == std::string::npos) {
            const size_t end = endOfKeyWords(line, key, matchSeparators);
            offset = end == std::string::npos ? end : line.find_first_not_of(separators, end);
        }
        if (offset != std::string::npos) {
            return offset;
        }
    }
    return std::string::npos;
}

// Takes the line's first mark out while it starts before the value, the value moving back by the
// mark's length each time: what find-and-erase from the line's start does, in one pass instead of
// one per mark (a line of a million marks took minutes). The kept text never holds the mark, as
// an occurrence is taken out when its last character comes in; so the occurrence met first is the
// first one of the line as it stands, and once none could start before the value the rest stays.
void removeMarksBefore(std::string& line, size_t value, const std::string& mark)
{
    const size_t length = mark.size();
    std::string kept;
    kept.reserve(line.size());
    size_t at = 0;
    // An occurrence that ends with the next character starts before the value.
    while (at < line.size() && kept.size() + 1 < value + length) {
        kept.push_back(line[at++]);
        if (kept.size() >= length && kept.back() == mark.back() &&
            kept.compare(kept.size() - length, length, mark) == 0) {
            kept.resize(kept.size() - length);
            value -= length;
        }
    }
    kept.append(line, at, std::string::npos);
    line.swap(kept);
}

// Writes every line, the first non-comment line of each key of remaining with its new value;
// the keys used are taken out of remaining.
void replaceLines(std::istream& input, std::ostream& output, std::map<std::string, std::string>& remaining,
                  const std::string& separators, const std::string& commentMark)
{
    for (std::string line; std::getline(input, line);) {
        if (line.find_first_not_of(separators) == std::string::npos ||
            isCommentLine(line, separators, commentMark)) {
            output << line << '\n';
            continue;
        }
        bool replaced = false;
        for (auto entry = remaining.begin(); entry != remaining.end(); ++entry) {
            const size_t offset = matchConfigKey(line, entry->first, separators);
            if (offset != std::string::npos) {
                output.write(line.data(), static_cast<std::streamsize>(offset));
                output << entry->second << '\n';
                remaining.erase(entry);
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            output << line << '\n';
        }
    }
}

} // namespace

void nextConfigToken(const std::string& text, const std::string& separators, size_t& position, size_t& length)
{
    position = position < text.size() ? text.find_first_not_of(separators, position) : std::string::npos;
    if (position == std::string::npos) {
        length = 0;
        return;
    }
    const size_t end = text.find_first_of(separators, position);
    length = (end == std::string::npos ? text.size() : end) - position;
}

size_t matchConfigKey(const std::string& line, const std::string& key, const std::string& separators)
{
    size_t end = 0;
    size_t next = 0;
    return keyWordsLead(line, key, separators, end, next) ? next : std::string::npos;
}

int readConfigValues(std::istream& input, const std::map<std::string, std::string*>& targets,
                     const std::string& separators, const std::string& commentMark)
{
    if (input.fail()) {
        return 2;
    }
    for (std::string line; std::getline(input, line);) {
        if (line.empty() || isCommentLine(line, separators, commentMark)) {
            continue;
        }
        for (const auto& [key, target] : targets) {
            if (target == nullptr || !target->empty()) {
                continue;
            }
            const size_t offset = matchConfigKey(line, key, separators);
            if (offset != std::string::npos) {
                target->assign(line, offset);
                break;
            }
        }
    }
    return input.bad() ? 2 : 0;
}

int replaceConfigValues(std::istream& input, std::ostream& output, std::map<std::string, std::string> values,
                        const std::string& separators, const std::string& commentMark)
{
    if (!input.good()) {
        return 2;
    }
    replaceLines(input, output, values, separators, commentMark);
    // A read error (a directory, a failing disk) is not the end of the file.
    return input.bad() ? 2 : 0;
}

int replaceOrAppendConfigValues(std::istream& input, std::ostream& output,
                                const std::map<std::string, std::string>& values,
                                const std::string& separators, const std::string& commentMark)
{
    if (!input.good()) {
        return 2;
    }
    std::map<std::string, std::string> remaining = values;
    replaceLines(input, output, remaining, separators, commentMark);
    if (input.bad()) {
        return 2;
    }
    for (const auto& [key, value] : remaining) {
        output << key << '\t' << value << '\n';
    }
    return 0;
}

int uncommentConfigKeys(std::istream& input, std::ostream& output, const std::vector<std::string>& keys,
                        const std::string& separators, const std::string& commentMark)
{
    if (commentMark.empty()) {
        return 4;
    }
    if (!input.good()) {
        return 2;
    }
    for (std::string line; std::getline(input, line);) {
        if (line.empty()) {
            continue;
        }
        const size_t value = matchAnyKey(line, keys, separators, commentMark);
        if (value != std::string::npos) {
            removeMarksBefore(line, value, commentMark);
        }
        output << line << '\n';
    }
    return 0;
}

int commentConfigKeys(std::istream& input, std::ostream& output, const std::vector<std::string>& keys,
                      const std::string& separators, const std::string& commentMark)
{
    if (commentMark.empty()) {
        return 4;
    }
    if (!input.good()) {
        return 2;
    }
    for (std::string line; std::getline(input, line);) {
        if (line.empty()) {
            continue;
        }
        // Only a comment line is left as it is: a mark inside a value (a password "pa#ss")
        // must not keep the key's line active.
        if (matchAnyKey(line, keys, separators, commentMark) != std::string::npos &&
            !isCommentLine(line, separators, commentMark)) {
            output << commentMark;
        }
        output << line << '\n';
    }
    return 0;
}

int toggleConfigComments(std::istream& input, std::ostream& output, const std::vector<std::string>& uncomment,
                         const std::vector<std::string>& comment, const std::string& separators,
                         const std::string& commentMark)
{
    std::stringstream middle;
    const int first = uncommentConfigKeys(input, middle, uncomment, separators, commentMark);
    if (first != 0) {
        return first;
    }
    middle.seekg(0);
    return commentConfigKeys(middle, output, comment, separators, commentMark);
}

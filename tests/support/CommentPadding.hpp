#pragma once

#include <cstddef>
#include <string>

// text followed by comment lines ("#pp...p\n" of 64 bytes, the last of 2 to 65) up to exactly
// size bytes: a configuration file of a chosen size whose padding no key takes. text must leave
// at least two bytes.
inline std::string paddedWithComments(std::string text, size_t size)
{
    while (text.size() + 2 <= size) {
        const size_t left = size - text.size();
        // The last line takes up to 65 bytes, so that none of a single byte remains.
        const size_t line = left > 65 ? 64 : left;
        text += '#';
        text.append(line - 2, 'p');
        text += '\n';
    }
    return text;
}

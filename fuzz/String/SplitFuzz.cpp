// The command buffers split untrusted input into lines: with the separator kept, the pieces
// put together again are exactly the input, and only the last piece lacks the separator.
#include <cassert>
#include <cstdint>
#include <string>

#include "String/String.hpp"
#include "String/TextRoutines.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const char separator = static_cast<char>(data[0]);
    // String holds C text: stop at the first NUL as the command buffers do.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.c_str();
    if (separator == '\0') {
        return 0;
    }

    String input(text.c_str(), 8);
    const auto pieces = splitString(input, separator, true);
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const String& piece = pieces[i];
        assert(piece.length() > 0);
        if (i + 1 < pieces.size()) {
            assert(piece[piece.length() - 1] == separator);
        }
        joined.append(piece.c_str(), piece.length());
    }
    assert(joined == text);

    String plain(text.c_str(), 8);
    splitString(plain, separator, false);
    return 0;
}

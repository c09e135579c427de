// Decoding arbitrary text never writes past the output it was given, and whatever decodes
// encodes back to a text that decodes to the same bytes. A padded group ends the decoding, so
// only the bytes before it count ("QQ==QUFB" decodes to one byte).
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "String/Base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const size_t room = base64DecodedSize(size);
    // Guard bytes behind the output catch any write past outputSize.
    std::vector<uint8_t> decoded(room + 16, 0xA5);
    const ssize_t n = base64Decode(text, size, decoded.data(), room);
    for (size_t i = room; i < decoded.size(); ++i) {
        assert(decoded[i] == 0xA5);
    }
    if (n < 0) {
        return 0;
    }
    assert(static_cast<size_t>(n) <= room);

    std::vector<char> encoded(base64EncodedSize(static_cast<size_t>(n)));
    const ssize_t length =
        base64Encode(decoded.data(), static_cast<size_t>(n), encoded.data(), encoded.size());
    assert(length >= 0 && static_cast<size_t>(length) + 1 == encoded.size());
    std::vector<uint8_t> again(base64DecodedSize(static_cast<size_t>(length)));
    const ssize_t m = base64Decode(encoded.data(), static_cast<size_t>(length), again.data(), again.size());
    assert(m == n);
    // An empty vector's data() may be null, which memcmp must not get even for no bytes.
    assert(n == 0 || std::memcmp(again.data(), decoded.data(), static_cast<size_t>(n)) == 0);
    return 0;
}

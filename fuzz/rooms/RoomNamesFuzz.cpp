// The texts clients give the room: preset and button names, port names, the button number of
// createButtonAssignedPreset and the "," split of the preset methods. A name that is taken
// must be one a QX3 path element carries; a cut never ends inside a UTF-8 character; a button
// number never wraps.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>

#include "rooms/EzrPresetNode.hpp"
#include "rooms/NameText.hpp"
#include "rooms/NamesNode.hpp"
#include "rooms/PresetNode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = bytes.c_str();

    if (nameText::isValidName(text.c_str())) {
        assert(!text.empty() && text.size() <= nameText::kMaxNameLength);
        for (const char forbidden : std::string("/.:,=*; \t\r\n\"")) {
            assert(text.find(forbidden) == std::string::npos);
        }
        for (const unsigned char byte : text) {
            assert(byte >= 0x20 && byte != 0x7F);
        }
    }
    for (size_t maximum : {size_t{0}, size_t{1}, size_t{31}, size_t{64}}) {
        const size_t cut = nameText::utf8CutLength(text.c_str(), maximum);
        assert(cut <= maximum && cut <= text.size());
        // Never more than a sequence's continuation bytes dropped, and never a cut inside a
        // sequence unless the bytes there are a stray run.
        assert(text.size() <= maximum || cut + 3 >= maximum);
        if (cut < text.size() && cut != maximum) {
            assert((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80);
        }
    }

    const uint64_t button = EzrPresetNode::parseButtonNumber(text.c_str());
    assert(button < (uint64_t{1} << 32));

    std::string joined;
    for (const std::string& part : PresetNode::splitParts(text.c_str())) {
        assert(!part.empty());
        joined += part;
    }
    assert(joined.size() <= text.size());

    NamesLayerNode::PropertyPortName name("I1", nullptr);
    if (name.validate(text.c_str(), static_cast<uint32_t>(text.size())) && !text.empty()) {
        assert(text.size() >= 3 && text.size() <= 63 && text[1] == ';');
    }
    return 0;
}

// A SET's value text reaches a property kind's setFromString straight from a client, and the
// settings store hands stored texts to it the same way. A node holds one property of every kind;
// the input is lines, each line's first byte choosing the property and whether the length is the
// text's own (a protocol SET) or the whole buffer's (a stored text), the rest being the value.
// Each goes through the node's SET, which writes the new text form back into the buffer.
// Checks: the text form fits the buffer, and the printed form of a stored value reads back to
// itself.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "nodes/PropertyBinary.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyFloat.hpp"
#include "nodes/PropertyFormattedText.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyList.hpp"
#include "nodes/PropertyString.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"
#include "nodes/SymlinkProperty.hpp"

namespace {

const PropertyEnum::Entry kModes[] = {{0, "Off"}, {1, "On"}, {7, "Automatic"}};

class RoomName : public PropertyFormattedText {
public:
    explicit RoomName(const char* name) : PropertyFormattedText(name, "%s") {}
    bool validate(const char* text, uint32_t) override { return matchesRegex(text, "^[A-Za-z0-9 ]*$"); }
};

class Address : public PropertyFormattedText {
public:
    explicit Address(const char* name) : PropertyFormattedText(name, "%u.%u.%u.%u") { setCapacity(16); }
    bool validate(const char* text, uint32_t) override
    {
        return matchesRegex(text, "^[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}$");
    }
};

struct Kind {
    const char* name;
    bool canonical; // the printed form reads back to itself
};

// In the order the first byte picks them.
const Kind kKinds[] = {
    {"Text", true},    {"Stream", true},  {"Enum", true},     {"Bool", true},   {"Integer", true},
    {"Hex", true},     {"Limited", true}, {"Float", false},   {"String", true}, {"Secret", false},
    {"Binary", true},  {"Name", true},    {"Address", true},  {"List", true},   {"Resizable", true},
    {"Checked", true}, {"Alias", true},   {"LongText", true},
};
constexpr size_t kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);

struct Tree {
    Tree()
    {
        node.addProperty(std::make_shared<PropertyText>("Text", "ABC", 3));
        node.addProperty(std::make_shared<PropertyStream>("Stream", "", 64));
        node.addProperty(std::make_shared<PropertyEnum>("Enum", kModes, 3));
        node.addProperty(std::make_shared<PropertyBool>("Bool"));
        node.addProperty(std::make_shared<PropertyInteger>("Integer", 0));
        auto hex = std::make_shared<PropertyInteger>("Hex", 0);
        hex->setHexadecimal(true);
        node.addProperty(hex);
        node.addProperty(std::make_shared<PropertyLimitedInteger>("Limited", -5, 10));
        node.addProperty(std::make_shared<PropertyFloat>("Float"));
        node.addProperty(std::make_shared<PropertyString>("String", nullptr));
        node.addProperty(std::make_shared<PropertySecretText>("Secret", "old"));
        node.addProperty(std::make_shared<PropertyBinary>("Binary"));
        node.addProperty(std::make_shared<RoomName>("Name"));
        node.addProperty(std::make_shared<Address>("Address"));
        node.addProperty(std::make_shared<PropertyList>("List", 3, 2));
        auto resizable = std::make_shared<PropertyList>("Resizable", 2, 5);
        resizable->setResizable(true);
        node.addProperty(resizable);
        auto checked = std::make_shared<PropertyList>("Checked", 4, 3);
        checked->setItemValidator([](char* item, uint32_t size, uint32_t) {
            return size <= 4 && (item[0] == '\0' || item[0] == 'I' || item[0] == 'O');
        });
        node.addProperty(checked);
        node.addProperty(
            std::make_shared<SymlinkProperty>("Alias", std::make_shared<PropertyInteger>("Port", 0)));
        node.addProperty(std::make_shared<PropertyText>("LongText", "", 2047));
    }
    Qx3Node node{"A"};
};

void set(Qx3Node& node, const Kind& kind, const std::string& text, bool wholeBuffer)
{
    char value[Property::textBufferSize] = {};
    std::strncpy(value, text.c_str(), sizeof value - 1);
    const uint32_t length = wholeBuffer ? sizeof value : static_cast<uint32_t>(std::strlen(value));
    const Qx3ErrorCode result = node.setProperty(kind.name, value, length, sizeof value);
    assert(std::memchr(value, '\0', sizeof value) != nullptr);
    if (result != 0 || !kind.canonical) {
        return;
    }
    const std::string printed = value;
    char again[Property::textBufferSize] = {};
    std::memcpy(again, printed.c_str(), printed.size() + 1);
    assert(node.setProperty(kind.name, again, static_cast<uint32_t>(printed.size()), sizeof again) == 0);
    assert(printed == again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each input starts from the same values.
    Tree tree;
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start < input.size();) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) {
            end = input.size();
        }
        const uint8_t choice = static_cast<uint8_t>(input[start]);
        set(tree.node, kKinds[(choice & 0x7F) % kKindCount], input.substr(start + 1, end - start - 1),
            (choice & 0x80) != 0);
        start = end + 1;
    }
    return 0;
}

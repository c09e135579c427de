// The EDID node's methods take slot lists and hex EDIDs straight from clients, and its
// emulation text comes back from the settings file. The first byte picks what the rest is: the
// argument of copy, delete, switch or switchAll, the hex argument of a user slot's setData or
// setDisplayId, or a stored EdidStatus text. One management on an in-memory settings database
// lives across inputs.
// Checks: every input emulates exactly the bytes of the slot EdidStatus names, and a status text
// that loads prints a text that loads to the same entries.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "edid/EdidDatabaseModels.hpp"
#include "edid/EdidManagement.hpp"
#include "nodes/Database.hpp"
#include "nodes/PropertyDatabaseModel.hpp"

namespace {

// Takes every write, as the input boards do.
class AcceptingWriter : public EdidStorageWriteInterface {
public:
    ErrorCode write(uint32_t, const EdidHandle&) override { return ErrorCode::success; }
    void addWriteCallback(EdidStorageWriteCallbackInterface*) override {}
};

struct Device {
    Device()
    {
        if (database.open(":memory:", false, nullptr, false) != 0 || properties.init(database) != 0 ||
            edids.init(database) != 0 || displayIds.init(database) != 0) {
            std::abort();
        }
        PropertyDatabaseModel::setGlobal(&properties);
        EdidDatabaseModel::setGlobal(&edids);
        DisplayIdDatabaseModel::setGlobal(&displayIds);
        root->addChild(management);
        if (management->init(true).failed() || management->setInputPortWriteInterface(writer).failed()) {
            std::abort();
        }
    }

    Database database;
    PropertyDatabaseModel properties;
    EdidDatabaseModel edids;
    DisplayIdDatabaseModel displayIds;
    AcceptingWriter writer;
    std::shared_ptr<Qx3Node> root = std::make_shared<Qx3Node>("");
    std::shared_ptr<EdidManagement> management = std::make_shared<EdidManagement>(
        100, 4, 4, productFactoryEdids, productFactoryEdidCount, EdidManagement::defaultEdid);
};

void checkEmulation(EdidManagement& management)
{
    for (uint32_t input = 0; input < management.emulatedCount(); ++input) {
        EdidType type = EdidTypeInvalid;
        uint32_t index = 0;
        management.edidStatus().getEntry(input, type, index);
        const EdidHandle* named = management.getEdid(type, index);
        const EdidHandle* emulated = management.getEdid(EdidTypeEmulated, input);
        assert(named != nullptr && emulated != nullptr);
        assert(std::memcmp(named->bytes(), emulated->bytes(), kEdidBufferSize) == 0);
    }
}

void checkStatusText(const std::string& text)
{
    EdidStatus status(4, EdidManagement::defaultEdid);
    if (status.setFromString(text.c_str(), Property::textBufferSize) != Qx3Error::success) {
        return;
    }
    char printed[Property::textBufferSize] = {};
    const Qx3ErrorCode first = status.toString(printed, sizeof printed);
    EdidStatus again(4, EdidManagement::defaultEdid);
    const Qx3ErrorCode reloaded = again.setFromString(printed, sizeof printed);
    char reprinted[Property::textBufferSize] = {};
    const Qx3ErrorCode second = again.toString(reprinted, sizeof reprinted);
    assert(first == Qx3Error::success && reloaded == Qx3Error::success && second == Qx3Error::success);
    assert(std::strcmp(printed, reprinted) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Device device;
    if (size == 0 || size > 9000) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (text.find('\0') != std::string::npos) {
        return 0;
    }
    static const char* const methods[] = {"copy", "delete", "switch", "switchAll"};
    char result[64] = {};
    const uint8_t choice = data[0] % 7;
    if (choice < 4) {
        device.management->callMethod(methods[choice], text.c_str(), result, sizeof result);
    } else if (choice < 6) {
        const std::string slot = "/EDID/U/U" + std::to_string(1 + data[0] / 7 % 4);
        NodePath path(slot.c_str());
        Qx3Node* node = device.root->findNode(path);
        assert(node != nullptr);
        node->callMethod(choice == 4 ? "setData" : "setDisplayId", text.c_str(), result, sizeof result);
    } else {
        checkStatusText(text);
    }
    checkEmulation(*device.management);
    return 0;
}

/*
 * Exposes one EDID storage slot as a node. The constructor builds read-only properties for
 * validity, the decoded texts, the raw EDID bytes and the DisplayID section. For user slots it
 * also adds the setData and setDisplayId methods, then fills every property with refresh. Each
 * method's execute parses its hex argument through a PropertyBinary and passes the bytes to
 * handle. handle rebuilds a whole buffer from the new part plus the other part as the node's own
 * data_ or displayId_ property last showed it, then writes the buffer through management_.
 * EdidGroupNode calls refresh after the storage reports a write.
 */
#include "edid/EdidDetailNode.hpp"

#include <cstring>

#include "edid/DisplayId.hpp"
#include "edid/EdidManagement.hpp"
#include "edid/EdidTexts.hpp"

namespace {

// Capacity of each short text property; refresh cuts the audio text to this length itself.
constexpr uint32_t textLength = 64;
// Capacity of the Info property; refresh's buffer is one byte larger for the terminator.
constexpr uint32_t infoLength = 256;
// Bytes 1-126 of a DisplayID block: the section.
constexpr uint32_t sectionLength = 126;

// A DisplayID block around a section: tag, the section, 0x90 (the block sum when the section's
// own bytes sum to zero, as a valid section's do).
void makeDisplayIdBlock(uint8_t* block, const uint8_t* section, uint32_t length)
{
    // Zeroing first leaves every byte after a short section at 0, so only the given bytes decide
    // the block's sum.
    std::memset(block, 0, kEdidBlockSize);
    block[0] = kEdidDisplayIdTag;
    // A length over 126 is cut, not refused; callers check the length before this.
    std::memcpy(block + 1, section, length < sectionLength ? length : sectionLength);
    block[kEdidBlockSize - 1] = 0x90;
}

// Validity of the assembled block is whatever displayIdIsValid decides for it.
bool displayIdBlockValid(uint8_t* block)
{
    DisplayIdHandle handle;
    displayIdInit(handle, block);
    return displayIdIsValid(handle);
}

} // namespace

EdidDetailNode::SlotMethod::SlotMethod(const char* name, const char* description, EdidDetailNode& node)
    : Method(name), node_(node), description_(description)
{
}

Qx3ErrorCode EdidDetailNode::SlotMethod::execute(ArgumentList& arguments, char*, uint32_t)
{
    // A missing first argument is reported as a wrong parameter count.
    const char* text = arguments.at(0);
    if (text == nullptr) {
        return Qx3Error::illegalParameterCount;
    }
    // The argument reads as a binary property's text: 4 for odd or non-hex, 10 past 2048 bytes.
    PropertyBinary parser("");
    const Qx3ErrorCode parsed = parser.setFromString(text, static_cast<uint32_t>(std::strlen(text)));
    if (parsed != Qx3Error::success) {
        return parsed;
    }
    // Sized by the parser's limit on text bytes, so the decoded value fits.
    uint8_t bytes[PropertyBinary::maxTextBytes];
    uint32_t length = sizeof bytes;
    // A failed read leaves length 0, so handle sees empty input: setData then refuses it, and
    // setDisplayId removes the DisplayID.
    if (parser.getValue(bytes, length) != Qx3Error::success) {
        length = 0;
    }
    return handle(bytes, length);
}

EdidDetailNode::MethodSetData::MethodSetData(EdidDetailNode& node)
    : SlotMethod("setData", "Set EDID data (without DisplayId)", node)
{
}

Qx3ErrorCode EdidDetailNode::MethodSetData::handle(const uint8_t* bytes, uint32_t length)
{
    // Accepts one block or a base plus one extension (128 or 256 bytes); for example, 200 bytes
    // gives invalidValue.
    if (length != kEdidBlockSize && length != 2 * kEdidBlockSize) {
        return Qx3Error::invalidValue;
    }
    // Zeroed so that bytes after the EDID and any DisplayID stay 0.
    uint8_t buffer[kEdidBufferSize] = {};
    std::memcpy(buffer, bytes, length);
    uint8_t section[sectionLength] = {};
    uint32_t sectionBytes = sizeof section;
    // The current section comes from this node's displayId_ property, that is, from the last
    // refresh, not from storage.
    if (node_.displayId_->getValue(section, sectionBytes) != Qx3Error::success) {
        sectionBytes = 0;
    }
    uint8_t block[kEdidBlockSize];
    // An empty or stale section still forms a block, but it is appended only if it passes the
    // DisplayID check.
    makeDisplayIdBlock(block, section, sectionBytes);
    // The DisplayID lies beside the counted extensions; byte 126 stays as given.
    if (displayIdBlockValid(block)) {
        // Placed right after the given EDID: at offset 128 for one block, at 256 for two.
        std::memcpy(buffer + length, block, kEdidBlockSize);
    }
    EdidHandle edid;
    edidInit(edid, buffer);
    // The EDID is checked with its DisplayID in place; on failure nothing is written.
    if (!edidIsValid(edid)) {
        return Qx3Error::invalidValue;
    }
    // No management, as on non-user slots, and a failed write both give internalError.
    if (node_.management_ == nullptr || node_.management_->writeUserEdid(node_.index_, edid).failed()) {
        return Qx3Error::internalError;
    }
    return Qx3Error::success;
}

EdidDetailNode::MethodSetDisplayId::MethodSetDisplayId(EdidDetailNode& node)
    : SlotMethod("setDisplayId", "Set DisplayId data", node)
{
}

Qx3ErrorCode EdidDetailNode::MethodSetDisplayId::handle(const uint8_t* bytes, uint32_t length)
{
    // Up to 126 section bytes; 0 bytes means remove the DisplayID.
    if (length > sectionLength) {
        return Qx3Error::invalidValue;
    }
    uint8_t buffer[kEdidBufferSize] = {};
    // The current EDID comes from the node's data_ property, which refresh filled with 128 or 256
    // bytes.
    uint32_t dataLength = 2 * kEdidBlockSize;
    if (node_.data_->getValue(buffer, dataLength) != Qx3Error::success) {
        dataLength = 0;
    }
    if (length > 0) {
        uint8_t block[kEdidBlockSize];
        makeDisplayIdBlock(block, bytes, length);
        if (!displayIdBlockValid(block)) {
            return Qx3Error::invalidValue;
        }
        // The block goes right after the current EDID, so a 128-byte EDID gets it at offset 128.
        std::memcpy(buffer + dataLength, block, kEdidBlockSize);
    }
    // Unlike setData, this path runs no edidIsValid check. With no bytes, the buffer holds the
    // EDID alone, which removes the DisplayID.
    EdidHandle edid;
    edidInit(edid, buffer);
    if (node_.management_ == nullptr || node_.management_->writeUserEdid(node_.index_, edid).failed()) {
        return Qx3Error::internalError;
    }
    return Qx3Error::success;
}

EdidDetailNode::EdidDetailNode(EdidType type, uint32_t index, EdidStorageReadInterface& storage,
                               EdidManagement* management)
    : Qx3Node(""), index_(index), storage_(&storage), management_(management)
{
    // Holds the id text, for example U1 for user index 0.
    char name[16];
    formatEdidId(type, index, name, sizeof name);
    setName(name);

    validity_ = std::make_shared<PropertyBool>("Validity");
    validity_->setDescription("[\"true\" | \"false\"] Validity of the EDID");
    manufacturer_ = std::make_shared<PropertyText>("Manufacturer", "", textLength);
    manufacturer_->setDescription("[<id_of_manufacturer>] Manufacturer ID of the EDID");
    preferredResolution_ = std::make_shared<PropertyText>("PreferredResolution", "", textLength);
    preferredResolution_->setDescription("[<preferred_resolution>] Preferred resolution by the EDID");
    audioInfo_ = std::make_shared<PropertyText>("AudioInfo", "", textLength);
    audioInfo_->setDescription("[<audio_info>] Short information of the supported audio formats by the EDID");
    monitorName_ = std::make_shared<PropertyText>("MonitorName", "", textLength);
    monitorName_->setDescription("[<name_of_monitor>] Monitor name in the EDID");
    info_ = std::make_shared<PropertyText>("Info", "", infoLength);
    info_->setDescription("[N*{<supported_feature>}] List of the capabilities of the EDID");
    data_ = std::make_shared<PropertyBinary>("Data");
    data_->setDescription("[256*\\{<2_octec_hex>\\}] Binary data of the EDID");
    displayId_ = std::make_shared<PropertyBinary>("DisplayId");
    displayId_->setDescription("[126*\\{<2_octec_hex>\\}] Binary data of the DisplayId");
    // Clients cannot write any of these; they change only through refresh.
    for (const std::shared_ptr<Property>& property :
         {std::shared_ptr<Property>(validity_), std::shared_ptr<Property>(manufacturer_),
          std::shared_ptr<Property>(preferredResolution_), std::shared_ptr<Property>(audioInfo_),
          std::shared_ptr<Property>(monitorName_), std::shared_ptr<Property>(info_),
          std::shared_ptr<Property>(data_), std::shared_ptr<Property>(displayId_)}) {
        property->setReadOnly(true);
        addProperty(property);
    }
    // Only user slots get methods, and only those methods use management_.
    if (type == EdidTypeUser) {
        setData_ = std::make_shared<MethodSetData>(*this);
        setDisplayId_ = std::make_shared<MethodSetDisplayId>(*this);
        addMethod(setData_);
        addMethod(setDisplayId_);
    }
    // Fills the properties before the node is first read.
    refresh();
}

EdidDetailNode::~EdidDetailNode()
{
    // The methods refer to this node: none may run once it is gone.
    if (setData_) {
        removeMethod(setData_);
        removeMethod(setDisplayId_);
    }
}

void EdidDetailNode::refresh()
{
    EdidHandle* slot = storage_->get(index_);
    if (slot == nullptr) {
        return;
    }
    // A copy of the slot's handle; all texts are decoded from it.
    const EdidHandle edid = *slot;
    if (edidIsValid(edid)) {
        char manufacturer[kEdidManufacturerTextSize] = {};
        char resolution[kEdidPreferredResolutionTextSize] = {};
        char audio[kEdidAudioInfoTextSize] = {};
        char monitor[kEdidMonitorNameTextSize] = {};
        char info[infoLength + 1] = {};
        edidManufacturerText(edid, manufacturer);
        edidPreferredResolutionText(edid, resolution);
        edidAudioInfoText(edid, audio);
        // Cut here: a text cut by the property would notify on every refresh.
        audio[textLength] = '\0';
        edidMonitorNameText(edid, monitor);
        edidInfoText(edid, info, sizeof info);
        validity_->setValue(true);
        manufacturer_->setValue(manufacturer);
        preferredResolution_->setValue(resolution);
        audioInfo_->setValue(audio);
        monitorName_->setValue(monitor);
        info_->setValue(info);
    } else {
        validity_->setValue(false);
        // An invalid EDID clears every text, so no values from an earlier EDID remain.
        for (const auto& text : {manufacturer_, preferredResolution_, audioInfo_, monitorName_, info_}) {
            text->setValue("");
        }
    }
    // Data shows 256 bytes only when a CEA extension exists, otherwise 128.
    data_->setValue(edid.bytes(), edidHasCeaExtension(edid) ? 2 * kEdidBlockSize : kEdidBlockSize);
    if (edidHasDisplayIdBlock(edid)) {
        // Bytes 1-126 of the DisplayID block, skipping its tag and last byte; setDisplayId takes
        // back the same form.
        displayId_->setValue(edidDisplayIdBlock(edid) + 1, sectionLength);
    } else {
        // An empty value when the EDID has no DisplayID block.
        displayId_->setValue(nullptr, 0);
    }
}

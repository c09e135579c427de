/*
 * Builds the factory identity fields and byte image of a simulated frame, from either a
 * frame-table row or a part number. uidFieldsOfPartNumber does the work: it formats the number,
 * looks up the frame descriptor and names the product after its input and output counts. It then
 * fills hardware version words for the control unit, the panel and each card, and sets installed
 * versions for some firmware entries. SimFirmwarePackage then applies its own versions on top. The
 * row and image functions resolve a row to its part number and go through the same path, and
 * buildUidImage turns the fields into bytes.
 */
#include "SimIdentity.hpp"

#include <cstdio>

#include "SimFirmwarePackage.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

// Writes one hardware word per board that has a card-version index, at firstCardVersionEntry +
// index, doing inputs before outputs. A board with a negative index gets no word. Off the 48x48
// frames, output board 0 gets shortHwVersion(1, 2, 1). On them, every board of index 3 writes the
// same word.
void fillBoards(const FrameDescriptor& frame, UidImageFields& fields)
{
    for (bool output : {false, true}) {
        const unsigned boards = output ? frame.outputBoardCount() : frame.inputBoardCount();
        for (unsigned board = 0; board < boards; ++board) {
            const int index = frame.cardVersionIndex(board, output);
            if (index < 0) {
                continue;
            }
            // Distinct words: by slot, or by kind on the 48x48 frames.
            fields.addonHwVersions[FrameDescriptor::firstCardVersionEntry + index] =
                frame.is48x48() ? shortHwVersion(2, static_cast<uint8_t>(index), 1)
                                : shortHwVersion(1, output ? 2 : 1, static_cast<uint8_t>(board + 1));
        }
    }
}

} // namespace

UidImageFields uidFieldsOfPartNumber(uint32_t partNumber)
{
    UidImageFields fields;
    char digits[16];
    // Only the low eight decimal digits are kept, zero-padded. For example, 1234 gives "00001234"
    // and 123456789 gives "23456789". Eight digits and the terminator fit the buffer.
    std::snprintf(digits, sizeof digits, "%08u", partNumber % 100000000u);
    fields.productPartNumber = digits;
    fields.productSerialNumber = std::string("SN") + digits;
    const FrameDescriptor* frame = findFrameDescriptor(PartNumber(partNumber));
    // An unknown number returns here with the generic name, no board words and no firmware
    // entries, because applyVersions is never reached.
    if (frame == nullptr) {
        fields.productName = fields.deviceLabel = "ZR2";
        return fields;
    }
    fields.productName =
        "ZR2-" + std::to_string(frame->inputCount()) + "x" + std::to_string(frame->outputCount());
    fields.deviceLabel = fields.productName;
    fillBoards(*frame, fields);
    // Every frame has its control unit and control panel: entries 0 and 1 before the cards'.
    fields.addonHwVersions[0] = shortHwVersion(1, 1);
    fields.addonHwVersions[1] = shortHwVersion(1, 0, 2);
    // The components the package does not update still have their installed versions.
    fields.firmwareVersions[4] = firmwareEntry(1, 2, 0, 5); // control panel
    fields.firmwareVersions[5] = firmwareEntry(1, 6, 0, 0); // built-in web pages
    fields.firmwareVersions[6] = firmwareEntry(1, 6, 0, 0); // file system
    fields.firmwareVersions[7] = firmwareEntry(2, 0, 1, 0); // bootloader
    // The package runs after the installed-version entries, so any entry it also writes takes the
    // package's value.
    SimFirmwarePackage::applyVersions(fields);
    return fields;
}

UidImageFields uidFieldsOfRow(unsigned row)
{
    const FrameDescriptor* frame = frameDescriptorOfRow(row);
    // A row without a descriptor borrows row 1's part number. identityImageOfRow rejects such rows
    // first, so only direct callers see this fallback.
    return uidFieldsOfPartNumber((frame != nullptr ? frame : frameDescriptorOfRow(1))->partNumber.value());
}

std::vector<uint8_t> identityImageOfRow(unsigned row)
{
    if (frameDescriptorOfRow(row) == nullptr) {
        return {};
    }
    return buildUidImage(uidFieldsOfRow(row));
}

std::vector<uint8_t> identityImageOfPartNumber(uint32_t partNumber)
{
    return buildUidImage(uidFieldsOfPartNumber(partNumber));
}

unsigned frameRowOfPartNumber(uint32_t partNumber)
{
    // findFrameDescriptor yields null for an unknown number, and that null is what frameTableRowOf
    // receives.
    return frameTableRowOf(findFrameDescriptor(PartNumber(partNumber)));
}

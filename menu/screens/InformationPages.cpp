/*
 * Builds the hardware and firmware information pages. The hardware page registers as pending with
 * the menu and waits for the variant manager's identification signal. Each identification clears
 * its rows and rebuilds them: three fixed version rows, then one row per input and output board
 * slot of the identified frame. It then releases the pending hold, which the destructor also
 * releases if the page goes first. The firmware page lists its component rows once at
 * construction, and when its port id is set it disables the rows reported absent.
 */
#include "screens/InformationPages.hpp"

#include "core/PropertyCatalogue.hpp"
#include "core/VariantManager.hpp"
#include "hardware/FrameDescriptor.hpp"

ScreenHardwareInfo::ScreenHardwareInfo(QWidget* parent, Qx3Manager* qx3, VariantManager* variant)
    : ScreenData(parent, qx3), variant_(variant != nullptr ? variant : &VariantManager::instance())
{
    enableBack();
    connect(variant_, &VariantManager::variantIdentified, this, &ScreenHardwareInfo::variantIdentified);
    // The menu stays held until finishPending calls pendingScreenDone, which happens through the
    // pending_ flag.
    addPendingScreen();
}

ScreenHardwareInfo::~ScreenHardwareInfo()
{
    finishPending();
}

void ScreenHardwareInfo::finishPending()
{
    // The flag lets the hold be released exactly once, whether identification or destruction comes
    // first, and however often identification repeats.
    if (pending_) {
        pending_ = false;
        pendingScreenDone();
    }
}

void ScreenHardwareInfo::variantIdentified()
{
    const FrameDescriptor* frame = variant_->variant();
    // Clearing first makes a repeated identification replace the rows instead of appending a
    // second set.
    clearEntries();
    addPropertyEntry(QStringLiteral("HSMB"), &propUidHwVersion, nullptr, nullptr);
    addPropertyEntry(QStringLiteral("CECU"), &propUidAddonHwVersion0, nullptr, nullptr);
    addPropertyEntry(QStringLiteral("ZRCP"), &propUidAddonHwVersion1, nullptr, nullptr);
    // Without an identified frame, only the three fixed rows are shown.
    if (frame != nullptr) {
        const struct {
            const char* caption;
            uint32_t count;
            int kind;
        } sides[] = {{"IB%1", frame->inputBoardCount(), 1}, {"OB%1", frame->outputBoardCount(), 2}};
        for (const auto& side : sides) {
            for (uint32_t slot = 0; slot < side.count; ++slot) {
                DataLine* row = addPropertyEntry(QString::fromLatin1(side.caption).arg(slot + 1), nullptr,
                                                 nullptr, nullptr);
                row->setValue(
                    QStringLiteral("V%1").arg(variant_->boardVersion(side.kind, static_cast<int>(slot))));
            }
        }
    }
    rebuildIndex();
    finishPending();
}

// ---------------------------------------------------------------------------------------------

ScreenFirmwareInfo::ScreenFirmwareInfo(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    // Row order matters, because setPortId disables rows by their index.
    const struct {
        const char* caption;
        Qx3Property* property;
    } rows[] = {
        {"Package", &propUidFirmwareVersion},
        {"Core", &propUidAdditionalFirmwareVersion1},
        {"Menu", &propUidAdditionalFirmwareVersion2},
        {"V10 I/O Port", &propUidAdditionalFirmwareVersion3},
        {"ControlPanel", &propUidAdditionalFirmwareVersion4},
        {"Built In Web", &propUidAdditionalFirmwareVersion5},
        {"File System", &propUidAdditionalFirmwareVersion6},
        {"Bootloader", &propUidAdditionalFirmwareVersion7},
        {"V20 I/O Port", &propUidAdditionalFirmwareVersion8},
        {"VPP RX", &propUidAdditionalFirmwareVersion9},
        {"VPP TX", &propUidAdditionalFirmwareVersion10},
    };
    for (const auto& row : rows) {
        addPropertyEntry(QString::fromLatin1(row.caption), row.property, nullptr, nullptr);
    }
    enableBack();
}

void ScreenFirmwareInfo::setPortId(const QString& portId)
{
    ScreenData::setPortId(portId);
    // The number comes from the key: one past the rows names no row of this page, and
    // "Package" (row 0, no number in its key) always stays.
    for (const int n : absentItems()) {
        if (n >= 1 && n < entries().size()) {
            // The row is disabled through its group rather than removed, so the indices of the
            // later rows keep matching their numbers.
            items().disableItem(entries().at(n)->group());
        }
    }
}

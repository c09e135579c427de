// The rows of the UID node's two tables; only the access differs between them.
#include <array>

#include "hardware/McuUidNode.hpp"
#include "hardware/McuUidNodeRows.hpp"

namespace Mcu {

namespace {

using D = McuPropertyDescriptor;

// One table row without its access, which each table adds on its own.
struct Row {
    uint32_t type;
    const char* name;
    const char* description;
};

// Short names for the descriptor type codes, to keep the row array readable.
constexpr uint32_t text = D::typeText;
constexpr uint32_t binary = D::typeBinary;
constexpr uint32_t flag = D::typeBool;

// Descriptions shared by all rows of a run of single entries.
constexpr const char* addonBoards = "[text] PCB version of the addon board(s)";
constexpr const char* addonBoard = "[text] Firmware version of the addon board";
constexpr const char* systemInformation =
    "[int] reserved:8, svc counter:4, demoSample:1, engSample:1, failed:1, tested:1, reserved:8, "
    "factoryDefault:1, bootCompleted:1, deepErease:1, ArmStbyEnabled:1, ArmUsb:1, ArmEth:1, ArmUart:1, "
    "ArmPresent:1";

// Row i must be the row that UidRows numbers i. The static_assert below checks only the count, so
// a row put out of order shifts every later name silently.
constexpr Row rows[] = {
    {text, "UidVersion", "[text] Version of the UID structure"},
    {text, "ProductName", "[text] Name of the product"},
    {text, "DeviceLabel", "[text] The product name printed on the chassis/box"},
    {text, "ProductSerialNumber", "[text] Serial number of the product"},
    {text, "AccessorySerialNumber", "[text] Serial number of the accessory"},
    {text, "HwVersion", "[text] PCB version of the main board"},
    {text, "AddonHwVersions", addonBoards},
    {text, "AddonHwVersion0", addonBoards},
    {text, "AddonHwVersion1", addonBoards},
    {text, "AddonHwVersion2", addonBoards},
    {text, "AddonHwVersion3", addonBoards},
    {text, "AddonHwVersion4", addonBoards},
    {text, "AddonHwVersion5", addonBoards},
    {text, "AddonHwVersion6", addonBoards},
    {text, "AddonHwVersion7", addonBoards},
    {text, "AddonHwVersion8", addonBoards},
    {text, "AddonHwVersion9", addonBoards},
    {text, "AddonHwVersion10", addonBoards},
    {text, "AddonHwVersion11", addonBoards},
    {text, "AddonHwVersion12", addonBoards},
    {text, "AddonHwVersion13", addonBoards},
    {text, "AddonHwVersion14", addonBoards},
    {text, "AddonHwVersion15", addonBoards},
    {text, "AddonHwVersion16", addonBoards},
    {text, "AddonHwVersion17", addonBoards},
    {text, "AddonHwVersion18", addonBoards},
    {text, "AddonHwVersion19", addonBoards},
    {text, "AddonHwVersion20", addonBoards},
    {text, "AddonHwVersion21", addonBoards},
    {text, "AddonHwVersion22", addonBoards},
    {text, "ProductPartNumber", "[text] Part Number of the device"},
    {text, "AccessoryPartNumber", "[text] Part Number of the accessory/addon"},
    {text, "FirmwareVersion", "[text] Firmware version"},
    {text, "AdditionalFirmwareVersions", "[text] Firmware version of the addon boards"},
    {text, "AdditionalFirmwareVersion0", addonBoard},
    {text, "AdditionalFirmwareVersion1", addonBoard},
    {text, "AdditionalFirmwareVersion2", addonBoard},
    {text, "AdditionalFirmwareVersion3", addonBoard},
    {text, "AdditionalFirmwareVersion4", addonBoard},
    {text, "AdditionalFirmwareVersion5", addonBoard},
    {text, "AdditionalFirmwareVersion6", addonBoard},
    {text, "AdditionalFirmwareVersion7", addonBoard},
    {text, "AdditionalFirmwareVersion8", addonBoard},
    {text, "AdditionalFirmwareVersion9", addonBoard},
    {text, "AdditionalFirmwareVersion10", addonBoard},
    {text, "AdditionalFirmwareVersion11", addonBoard},
    {text, "AdditionalFirmwareVersion12", addonBoard},
    {text, "AdditionalFirmwareVersion13", addonBoard},
    {text, "AdditionalFirmwareVersion14", addonBoard},
    {text, "AdditionalFirmwareVersion15", addonBoard},
    {text, "AdditionalFirmwareVersion16", addonBoard},
    {text, "AdditionalFirmwareVersion17", addonBoard},
    {text, "AdditionalFirmwareVersion18", addonBoard},
    {text, "AdditionalFirmwareVersion19", addonBoard},
    {text, "AdditionalFirmwareVersion20", addonBoard},
    {text, "AdditionalFirmwareVersion21", addonBoard},
    {text, "AdditionalFirmwareVersion22", addonBoard},
    {text, "AdditionalFirmwareVersion23", addonBoard},
    {text, "AdditionalFirmwareVersion24", addonBoard},
    {text, "AdditionalFirmwareVersion25", addonBoard},
    {text, "AdditionalFirmwareVersion26", addonBoard},
    {text, "AdditionalFirmwareVersion27", addonBoard},
    {text, "AdditionalFirmwareVersion28", addonBoard},
    {text, "AdditionalFirmwareVersion29", addonBoard},
    {text, "AdditionalFirmwareVersion30", addonBoard},
    {text, "AdditionalFirmwareVersion31", addonBoard},
    {text, "DateOfAssembly", "[text] Date of assembly"},
    {text, "LocationOfAssembly", "[text] Location of assembly"},
    {text, "DateOfTest", "[text] Date of test"},
    {text, "LocationOfTest", "[text] Location of test"},
    {text, "IpAddress", "[text] Bootloader IP"},
    {text, "MacAddress", "[<mac_address>] MAC Address"},
    {text, "USBVid", "[text] Bootloader USB VID"},
    {text, "USBPID", "[text] Bootloader USB PID"},
    {binary, "SystemInformationField", systemInformation},
    {flag, "SifDemoSample", "[bool] Is the card a sales/demo sample?"},
    {flag, "SifEngineeringSample", "[bool] Is the card an engineering sample?"},
    {flag, "SifRestoreIp", "[bool] Restore IP from UID"},
    {flag, "SifFactoryDefault", "[bool] Factory default after restart"},
};
// Fails the build when a row is added or dropped here without changing UidRows::count.
static_assert(std::size(rows) == UidRows::count);

// The daemon's table: the label is the one field a user may change.
constexpr uint32_t standardAccess(uint16_t row)
{
    // Only row 2, DeviceLabel, is writable; for example, row 3 (ProductSerialNumber) and row 74
    // (SystemInformationField) are read-only.
    return row == UidRows::deviceLabel ? D::accessReadWrite : D::accessReadOnly;
}

// The production table: everything but the single entries, which are written through their
// lists.
constexpr uint32_t extendedAccess(uint16_t row)
{
    // Row 7 or row 40 is read-only, while row 6, row 33 and row 74 are writable.
    return UidRows::isAddonHwVersionEntry(row) || UidRows::isAdditionalFirmwareVersionEntry(row)
               ? D::accessReadOnly
               : D::accessReadWrite;
}

// Builds a table at compile time from the shared rows, with the access taken from the function
// given as template argument. This lets both tables come from one row array.
template <uint32_t (*access)(uint16_t)> constexpr std::array<D, UidRows::count> makeTable()
{
    std::array<D, UidRows::count> table{};
    for (uint16_t i = 0; i < UidRows::count; ++i) {
        // Field order is type, access, name, description, as the descriptor's constructor takes
        // them.
        table[i] = D{rows[i].type, access(i), rows[i].name, rows[i].description};
    }
    return table;
}

// Both arrays are constant and built at compile time, so the pointers handed out below stay valid
// for the whole program.
constexpr std::array<D, UidRows::count> standard = makeTable<standardAccess>();
constexpr std::array<D, UidRows::count> extended = makeTable<extendedAccess>();

} // namespace

// Points at UidRows::count descriptors. A caller indexes it with UidRows numbers and must stay
// below count.
const McuPropertyDescriptor* UidNode::standardTable()
{
    return standard.data();
}

const McuPropertyDescriptor* UidNode::extendedTable()
{
    return extended.data();
}

} // namespace Mcu

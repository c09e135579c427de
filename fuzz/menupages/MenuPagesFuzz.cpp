// What the daemon's answers make of the front panel's health pages: a measurement key becomes a
// row caption (or none), a board id a board, and a board's ports their rows and cell widths.
// The first byte picks the frame row, the switching board flag and the board's version; the rest
// is the text, read as UTF-8. Checks: no crash, board numbers from 1, cells within the display.
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "hardware/FrameDescriptor.hpp"
#include "screens/HealthPages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint8_t mode = data[0];
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    (void)ScreenNodeHealth::rowOf(text, (mode & 1) != 0);
    const std::optional<ScreenIoHealth::Board> board = ScreenIoHealth::boardOf(text);
    if (board.has_value()) {
        assert(board->number >= 1);
        const FrameDescriptor* frame = frameDescriptorOfRow(1u + mode % 33u);
        const ScreenIoHealth::PortMasks masks =
            ScreenIoHealth::portMasks(frame, board->output, board->number, mode);
        for (uint16_t mask : masks) {
            assert((mask & 0x1004) == 0x1004); // 3.3V and the temperature always show
            const ScreenIoHealth::CellGeometry cells = ScreenIoHealth::cellGeometry(mask & 0xFu);
            for (const auto& [width, margin] : cells) {
                assert(width <= 184 && margin <= 144 && (width == 0 || width == 40 + margin));
            }
        }
    }
    return 0;
}

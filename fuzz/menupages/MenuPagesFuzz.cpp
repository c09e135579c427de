// What the daemon's answers make of the front panel's health pages: a measurement key becomes a
// row caption (or none), a board id a board, and a board's ports their rows and cell widths.
// The first byte picks the frame row, the switching board flag and the board's version; the rest
// is the text, read as UTF-8. Checks: no crash, board numbers from 1, cells within the display.
// The same text is also a crosspoint port status for the port list, a PortType for both port
// pages and a status value for the video status page (bit 1 picks which of its properties).
#include <QApplication>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "core/PropertyCatalogue.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "screens/HealthPages.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/PortPages.hpp"
#include "screens/VideoStatusPage.hpp"

namespace {
void feedPortPages(uint8_t mode, const QString& text)
{
    static ScreenInputPort input(nullptr);
    static ScreenOutputPort output(nullptr, nullptr);
    static ScreenVideoStatus status(nullptr);
    for (const QStringView token : QStringView(text).split(QLatin1Char(';'))) {
        const ScreenInOutPorts::GlyphStates lit = ScreenInOutPorts::glyphStatesOf(token);
        assert(lit[4] == (token.startsWith(u'M') || token.startsWith(u'U')));
    }
    input.updateValue(QStringLiteral("/MEDIA/PORTS/VIDEO/I1.PortType"), text);
    output.updateValue(QStringLiteral("/MEDIA/PORTS/VIDEO/O1.PortType"), text);
    status.configure(text, text, (mode & 4) != 0);
    status.updateValue((mode & 2) != 0 ? QStringLiteral("/MEDIA/PORTS/VIDEO/I1/STATUS.PixelClock")
                                       : QStringLiteral("/MEDIA/PORTS/VIDEO/I1/STATUS.ColorDepth"),
                       text);
    status.updateValue(QStringLiteral("/X/") + text, text);
}
} // namespace

// fontconfig keeps what it parsed of its configuration to the process's end, out of LSan's reach.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: a static one ends after its font caches were cut loose, which LSan reports.
    static QApplication* application = new QApplication(*argc, *argv);
    (void)application;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    initPropertyCatalogue();
    // Made before the pages, so that it outlives them at exit: a page leaves it when destroyed.
    (void)NavigationManager::instance();
    // The pages are made here, not in the first input: Qt fills its font caches on their first texts.
    feedPortPages(0, QStringLiteral("HDMI+AUDIO"));
    feedPortPages(6, QStringLiteral("DP"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint8_t mode = data[0];
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    feedPortPages(mode, text);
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

// The boot's board link step: until the I/O manager takes its place at the same paths, a
// host of the link thread and every board port's link half.
#include "Bus/LinuxSpiBus.hpp"
#include "app/Application.hpp"
#include "app/BootConsoleLog.hpp"
#include "app/IoBoardLinkHost.hpp"
#include "app/SpiMultiplexerDevice.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "nodes/Qx3Node.hpp"
#include "rooms/AutoselectEngine.hpp"

int Application::initIoBoards()
{
    bootConsole::title("Init Io Boards..");
    // The input ports attach their video status receivers to it; the room binds it later.
    autoselect_ = std::make_unique<EzrAutoselect::AutoselectEngine>();
    ioBoards_ = std::make_unique<IoBoardLinkHost>(spi0_.get(), spiMultiplexer_.get(), sys_.get(),
                                                  *currentFrameDescriptor());
    portLookup_ = ioBoards_.get();
    bootConsole::done();
    return 0;
}

void Application::startIoBoards()
{
    if (ioBoards_) {
        ioBoards_->start();
    }
}

void Application::stopIoBoards()
{
    if (ioBoards_) {
        ioBoards_->stop();
    }
}

void Application::shutdownIoBoards()
{
    portLookup_ = nullptr;
    ioBoards_.reset();
}

// The EDID step of the software phase: the EDID management on the settings database, with the
// way out of a damaged database; and its teardown.
#include <cstdio>

#include "Log/Log.hpp"
#include "app/Application.hpp"
#include "app/BootConsoleLog.hpp"
#include "app/DatabaseSetAside.hpp"
#include "edid/EdidManagement.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "rooms/EdidNode.hpp"
#include "rooms/EdidNodeBuilderFactoryDefault.hpp"
#include "rooms/RoomConfig.hpp"

using bootConsole::done;
using bootConsole::print;
using bootConsole::title;

namespace {

// Where a damaged settings database is kept for later inspection.
constexpr const char* faultDirectory = "/mnt/dbfault";
constexpr uint32_t userEdidSlots = 100;

} // namespace

int Application::initEdidManagement()
{
    title("Init Edid Management..");
    const FrameDescriptor* frame = currentFrameDescriptor();
    edidManagement_ = std::make_shared<EdidManagement>(userEdidSlots, frame->videoOutputCount(),
                                                       frame->videoInputCount(), productFactoryEdids,
                                                       productFactoryEdidCount, EdidManagement::defaultEdid);
    edidManagement_->setLog(log());
    root_->addChild(edidManagement_);
    RoomConfig::setEdidManagement(edidManagement_.get());
    // Published once and never cleared: it lives as long as the process.
    static EdidNodeBuilderFactoryDefault edidNodeBuilderFactory;
    EdidNode::setBuilderFactory(&edidNodeBuilderFactory);

    ErrorCode result = edidManagement_->init(true);
    if (result.failed() && result.getLastCode() == 1) {
        std::printf("database error\n%-30s", "Creating new database...");
        std::fflush(stdout);
        if (recreateDatabase() != 0) {
            return -1;
        }
        result = edidManagement_->init(true);
    }
    if (result.failed()) {
        std::printf("edidManagement->init() failed 0x%X\n", result.getValue());
        std::fflush(stdout);
        log()->log(4, "SW", result.getValue(), "BOOT: Failed to init EdidManagement");
        return -1;
    }
    done();
    return 0;
}

int Application::recreateDatabase()
{
    // Closed first: the files are copied whole and deleted only once the copies are safe.
    closeDatabase();
    if (setAsideDatabaseFiles(Database::settingsFile, faultDirectory) != 0) {
        log()->log(4, "SW", 0, "BOOT: Could not set the damaged database aside");
        return -1;
    }
    log()->log(3, "SW", 0, "BOOT: User settings lost due to database error");
    return initDatabase();
}

void Application::shutdownEdidManagement()
{
    if (!edidManagement_) {
        return;
    }
    RoomConfig::setEdidManagement(nullptr);
    if (root_) {
        root_->removeChild(edidManagement_);
    }
    edidManagement_.reset();
}

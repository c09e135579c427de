/*
 * Assembles the simulated chassis by calling each model's installer in a fixed order: control
 * unit, chassis, health files, both crosspoint chip families, clock, I/O boards and board
 * firmware. Every installer answers with an empty string or a reason; a reason is printed to
 * stderr and the next installer still runs. The control socket is started after all of them, and
 * the device router is installed last.
 */
#include <cstdio>

#include "DeviceRouter.hpp"
#include "SimAdn4612Chips.hpp"
#include "SimChassis.hpp"
#include "SimClock.hpp"
#include "SimControl.hpp"
#include "SimControlUnit.hpp"
#include "SimHealthFiles.hpp"
#include "SimIoBoards.hpp"
#include "SimM21x48Chips.hpp"
#include "SimStm32Boards.hpp"
#include "System/DeviceFactory.hpp"
#include "System/RootPath.hpp"

namespace {

// Runs the world file and serves the control socket. Last in the installation: every model's
// commands are in the table by then, and the daemon has opened no device yet.
void startSimControl()
{
    // Without a root directory neither the world file nor the control socket is used.
    const std::string root = rootDirectory();
    if (root.empty()) {
        return;
    }
    SimControl& control = SimControl::instance();
    // The world file runs before the socket is served, so its commands act before any client
    // connects.
    control.runWorldFile(root + "/sim/world");
    const std::string error = control.start(root + "/sim/control");
    if (!error.empty()) {
        std::fprintf(stderr, "Simulation control socket not served: %s\n", error.c_str());
    }
}

} // namespace

// The simulated chassis: its device models answer the daemon's device paths.
void installDeviceFactory()
{
    // A failing installer does not stop the rest; the daemon starts with whatever models were
    // installed.
    std::string error = installSimControlUnit();
    if (!error.empty()) {
        std::fprintf(stderr, "Simulated control unit incomplete: %s\n", error.c_str());
    }
    error = installSimChassis();
    if (!error.empty()) {
        std::fprintf(stderr, "Simulated chassis incomplete: %s\n", error.c_str());
    }
    // Needs the chassis installed first, since it takes the frame row from SimChassis.
    error = installSimHealthFiles(SimChassis::instance().frameRow(), SimControl::instance());
    if (!error.empty()) {
        std::fprintf(stderr, "Simulated health files incomplete: %s\n", error.c_str());
    }
    error = installSimAdn4612Chips();
    if (!error.empty()) {
        std::fprintf(stderr, "Simulated crosspoint chips missing: %s\n", error.c_str());
    }
    error = installSimM21x48Chips();
    if (!error.empty()) {
        std::fprintf(stderr, "Simulated crosspoint chips missing: %s\n", error.c_str());
    }
    error = installSimClock(SimControl::instance());
    if (!error.empty()) {
        std::fprintf(stderr, "Simulated clock missing: %s\n", error.c_str());
    }
    error = installSimIoBoards();
    if (!error.empty()) {
        std::fprintf(stderr, "Simulated I/O boards missing: %s\n", error.c_str());
    }
    error = installSimStm32Boards();
    if (!error.empty()) {
        std::fprintf(stderr, "Simulated board firmware missing: %s\n", error.c_str());
    }
    startSimControl();
    // The router is installed only after every model and the control socket are set up.
    DeviceRouter::instance().install();
}

/*
 * Runs the two gadget scripts as child processes. setUp passes the product name and the serial
 * number, each cut to its maximum length, as separate arguments; tearDown passes none. Both go
 * through run, which waits for the program and returns its exit code, or -1.
 */
#include "app/EzrUsbHidSetupInterface.hpp"

#include <algorithm>
#include <string>

#include "ExternalProcess/ExternalProcess.hpp"
#include "Log/LogPool.hpp"
#include "app/ProductIdentity.hpp"

namespace {

constexpr const char* setupProgram = "/usr/bin/setup-usbhid";
constexpr const char* killProgram = "/usr/bin/kill-usbhid";

} // namespace

EzrUsbHidSetupInterface::EzrUsbHidSetupInterface(const ProductIdentity* identity, Log* log)
    : identity_(identity), log_(log)
{
}

int EzrUsbHidSetupInterface::setUp()
{
    // Without an identity both texts are empty, and the script still receives two (empty)
    // arguments.
    std::string name = identity_ != nullptr ? identity_->getProductName() : std::string();
    std::string serial = identity_ != nullptr ? identity_->getProductSerialNumber() : std::string();
    // The record's fields hold at most this many characters.
    name.resize(std::min(name.size(), maxProductNameLength));
    // A 50-character name, for example, is passed as its first 40 characters; shorter texts pass
    // unchanged.
    serial.resize(std::min(serial.size(), maxSerialNumberLength));

    // argv needs writable char*, so the constant path is copied into a string whose data() is
    // writable.
    std::string program(setupProgram);
    char* const arguments[] = {program.data(), name.data(), serial.data(), nullptr};
    return run(setupProgram, arguments);
}

int EzrUsbHidSetupInterface::tearDown()
{
    std::string program(killProgram);
    char* const arguments[] = {program.data(), nullptr};
    return run(killProgram, arguments);
}

int EzrUsbHidSetupInterface::run(const char* path, char* const arguments[])
{
    // The path is resolved under ZR2S_ROOT by ExternalProcess, like every path of the daemon.
    ExternalProcess process(log_ != nullptr ? log_ : getCoreLog());
    // A failure to start or to wait gives -1, which no exit code (0 to 255) can equal.
    if (process.start(path, arguments) != 0 || process.wait() != 0) {
        return -1;
    }
    return process.getExitCode();
}

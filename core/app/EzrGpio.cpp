/*
 * Drives the six output lines with one ioctl per line and keeps the requested levels in levels_,
 * which every read returns. Each write goes through setLineLocked under mutex_, which updates that
 * record even when the driver refuses. The input and set/read calls map onto the output writes and
 * read-backs, and the input-direction setters always answer NotSupported.
 */
#include "app/EzrGpio.hpp"

#include <cerrno>

#include "Lock/ScopedLock.hpp"
#include "Log/LogPool.hpp"

namespace {

constexpr int logError = 3;
constexpr uint32_t restingLevels = 1u << 5; // the crosspoint strobe rests high

} // namespace

EzrGpio::EzrGpio(Log* log) : log_(log)
{
    // Construction goes on after a failed open, and the resting levels are still recorded below.
    if (device_.open("/dev/ezrgpio") != 0) {
        reportFailure(errno, "EzrGpio: cannot open /dev/ezrgpio", 0);
    }
    // Locked although no other thread has the object yet, because setLineLocked requires mutex_ to
    // be held.
    ScopedLock hold(mutex_);
    for (uint8_t line = 0; line < lineCount; ++line) {
        setLineLocked(line, (restingLevels & (1u << line)) != 0);
    }
}

void EzrGpio::reportFailure(int error, const char* what, unsigned line)
{
    // Only the first failure is logged, so a missing device cannot flood the log with one line per
    // request.
    if (failureLogged_) {
        return;
    }
    failureLogged_ = true;
    Log* log = log_ != nullptr ? log_ : getCoreLog();
    log->log(logError, "HW", static_cast<uint32_t>(error), "%s (line %u)", what, line);
}

void EzrGpio::setLineLocked(uint8_t line, bool level)
{
    if (device_.ioctl(firstRequest + line, level ? 1 : 0) < 0) {
        reportFailure(errno, "EzrGpio: line request refused", line);
    }
    // Recorded either way: the caller sees the level it asked for (see the class comment).
    levels_ = level ? (levels_ | (1u << line)) : (levels_ & ~(1u << line));
}

ErrorCode EzrGpio::setInput(uint8_t)
{
    return ErrorCode(NotSupported);
}

ErrorCode EzrGpio::setInputs(uint32_t)
{
    return ErrorCode(NotSupported);
}

ErrorCode EzrGpio::setOutput(uint8_t pin, bool level)
{
    return writeOutput(pin, level);
}

ErrorCode EzrGpio::setOutputs(uint32_t mask, uint32_t levels)
{
    return writeOutputsMasked(mask, levels);
}

ErrorCode EzrGpio::getDirection(uint8_t pin, uint32_t& direction)
{
    if (pin >= lineCount) {
        return ErrorCode(PinOutOfRange);
    }
    // Every line in range answers the same direction, 1.
    direction = 1;
    return ErrorCode::success;
}

ErrorCode EzrGpio::readInput(uint8_t pin, bool& level)
{
    return readOutput(pin, level);
}

ErrorCode EzrGpio::readInputs(uint32_t& levels)
{
    return readOutputs(levels);
}

ErrorCode EzrGpio::readOutput(uint8_t pin, bool& level)
{
    if (pin >= lineCount) {
        return ErrorCode(PinOutOfRange);
    }
    ScopedLock hold(mutex_);
    level = (levels_ & (1u << pin)) != 0;
    return ErrorCode::success;
}

ErrorCode EzrGpio::readOutputs(uint32_t& levels)
{
    ScopedLock hold(mutex_);
    levels = levels_;
    return ErrorCode::success;
}

ErrorCode EzrGpio::writeOutput(uint8_t pin, bool level)
{
    if (pin >= lineCount) {
        return ErrorCode(PinOutOfRange);
    }
    ScopedLock hold(mutex_);
    setLineLocked(pin, level);
    return ErrorCode::success;
}

ErrorCode EzrGpio::writeOutputs(uint32_t levels)
{
    // allLines is 0x3F, so every line is written, lowest first.
    return writeOutputsMasked(allLines, levels);
}

ErrorCode EzrGpio::writeOutputsMasked(uint32_t mask, uint32_t levels)
{
    ScopedLock hold(mutex_);
    for (uint8_t line = 0; line < lineCount; ++line) {
        if ((mask & (1u << line)) != 0) {
            setLineLocked(line, (levels & (1u << line)) != 0);
        }
    }
    return ErrorCode::success;
}

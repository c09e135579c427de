/*
 * Keeps named Log objects in a map keyed by copied names, guarded by one recursive mutex, with the
 * process-wide pool held in a function-local static. getLog looks a name up through findLog and,
 * when it is absent, builds a log through createLog. createLog picks a StdoutLog or a SystemLog on
 * the shared socket. The pool owns logs until removeLog hands them to the caller, and its
 * destructor deletes those still registered.
 */
#include "Log/LogPool.hpp"

#include <syslog.h>

#include "Lock/ScopedLock.hpp"
#include "Log/LogLevel.hpp"
#include "Log/StdoutLog.hpp"
#include "Log/SystemLog.hpp"
#include "System/RootPath.hpp"

LogPool& LogPool::getInstance()
{
    static LogPool pool(resolvePath("/dev/log").c_str());
    return pool;
}

LogPool::LogPool(const char* socketPath)
{
    // A failure leaves the socket unusable; logging then loses every line, as documented.
    (void)socket_.connect(socketPath);
    (void)socket_.setNonBlocking();
}

LogPool::~LogPool()
{
    for (auto& entry : logs_) {
        delete entry.second;
    }
}

Log* LogPool::getLog(const char* name, int facility)
{
    if (name == nullptr) {
        return nullptr;
    }
    // The mutex is recursive because findLog and createLog lock it again. Holding it across lookup
    // and creation means two threads asking for one new name get the same log.
    ScopedLock hold(mutex_);
    if (Log* existing = findLog(name)) {
        return existing;
    }
    Log* created = createLog(name, facility);
    logs_.emplace(name, created);
    return created;
}

Log* LogPool::findLog(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    ScopedLock hold(mutex_);
    const auto found = logs_.find(name);
    return found != logs_.end() ? found->second : nullptr;
}

Log* LogPool::createLog(const char* name, int facility)
{
    if (name == nullptr) {
        return nullptr;
    }
    ScopedLock hold(mutex_);
    if (standardOutput_) {
        return new StdoutLog(name);
    }
    return new SystemLog(&socket_, name, facility);
}

bool LogPool::setLevel(const int& level)
{
    if (level < kLogLevelDebug || level > kLogLevelFatal) {
        return false;
    }
    ScopedLock hold(mutex_);
    SystemLog::setMinimumLevel(level);
    StdoutLog::setMinimumLevel(level);
    return true;
}

// Scans linearly, since the map is keyed by name. A removed SystemLog still writes through the
// pool's socket, so the pool must outlive it.
bool LogPool::removeLog(Log* log)
{
    ScopedLock hold(mutex_);
    for (auto entry = logs_.begin(); entry != logs_.end(); ++entry) {
        if (entry->second == log) {
            logs_.erase(entry);
            return true;
        }
    }
    return false;
}

bool LogPool::removeLog(const char* name)
{
    if (name == nullptr) {
        return false;
    }
    ScopedLock hold(mutex_);
    const auto found = logs_.find(name);
    if (found == logs_.end()) {
        return false;
    }
    logs_.erase(found);
    return true;
}

void LogPool::setStandardOutput(bool on)
{
    ScopedLock hold(mutex_);
    standardOutput_ = on;
}

Log* getCoreLog()
{
    // The static is set once, on the first call; later calls return the same pointer without
    // locking the pool.
    static Log* const core = LogPool::getInstance().getLog("ezr-core", LOG_LOCAL0);
    return core;
}

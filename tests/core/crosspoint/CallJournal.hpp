#pragma once

#include <mutex>
#include <string>
#include <vector>

// The calls of several fakes in the order they were made, one text each ("prepare O1",
// "connect 3 1", ...), so a test can check the order across interfaces.
class CallJournal {
public:
    void add(std::string entry)
    {
        std::lock_guard hold(mutex_);
        entries_.push_back(std::move(entry));
    }

    std::vector<std::string> entries() const
    {
        std::lock_guard hold(mutex_);
        return entries_;
    }

    void clear()
    {
        std::lock_guard hold(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

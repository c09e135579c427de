#pragma once

#include <sys/epoll.h>

#include <cstdint>
#include <map>

class FileDescriptor;

// epoll over registered descriptors (not owned). Not used by the daemon.
class Epoll {
public:
    static constexpr int kMaxEvents = 64;

    // The events of one wait. current() is (descriptor, mask), with a null descriptor for a
    // number no longer registered, or (null, 0) at or past the end.
    class Result {
    public:
        Result(const Epoll& epoll, int count) : epoll_(epoll), count_(count) {}
        int count() const { return count_; }
        bool atEnd() const { return position_ >= count_; }
        FileDescriptor* descriptor() const;
        uint32_t events() const;
        void next() { ++position_; }

    private:
        const Epoll& epoll_;
        int count_;
        int position_ = 0;
    };

    Epoll();
    ~Epoll();
    Epoll(const Epoll&) = delete;
    Epoll& operator=(const Epoll&) = delete;

    bool add(FileDescriptor& descriptor, uint32_t events);
    bool remove(FileDescriptor& descriptor);
    // epoll_wait result count below 0 reads as an empty result.
    Result wait(int timeoutMs);

private:
    int fd_;
    epoll_event events_[kMaxEvents];
    std::map<int, FileDescriptor*> registered_;
};

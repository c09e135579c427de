#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

// A bound Unix datagram socket standing in for the syslog daemon.
class DatagramReceiver {
public:
    explicit DatagramReceiver(const std::string& path);
    ~DatagramReceiver();
    DatagramReceiver(const DatagramReceiver&) = delete;
    DatagramReceiver& operator=(const DatagramReceiver&) = delete;

    bool isBound() const { return bound_; }
    // The next datagram, waiting up to timeoutMs; nothing when none came.
    std::optional<std::string> next(int timeoutMs = 2000);
    void close();

private:
    int fd_ = -1;
    bool bound_ = false;
};

// "Mmm dd hh:mm:ss " in local time, formatted here without strftime.
std::string syslogTimestamp(time_t when);

// The process id as the ident shows it: "name[pid]: ".
std::string identPrefix(const std::string& name);

// Whether got is exactly priority + the time stamp of a second in [before, after] + rest.
testing::AssertionResult isSyslogLine(const std::string& got, time_t before, time_t after,
                                      const std::string& priority, const std::string& rest);

#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "TempRoot.hpp"

// What else than the expected file can stand at a daemon path below a TempRoot: each call makes
// one shape at path (a daemon path), creating its directories.
struct FileShapes {
    static constexpr off_t gibibyte = off_t(1) << 30;

    TempRoot& root;

    void text(const std::string& path, const std::string& contents) const { root.writeFile(path, contents); }
    // No writer ever opens it: a blocking open for reading waits for good.
    void fifo(const std::string& path) const
    {
        root.makeParent(path);
        ASSERT_EQ(::mkfifo(root.hostPath(path).c_str(), 0644), 0) << std::strerror(errno);
    }
    void directory(const std::string& path) const { ASSERT_EQ(::mkdir(hostPathOf(path).c_str(), 0755), 0); }
    // Costs no disk: nothing but its size is written.
    void sparse(const std::string& path, off_t size = gibibyte) const
    {
        const int fd = ::open(hostPathOf(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(::ftruncate(fd, size), 0) << std::strerror(errno);
        ASSERT_EQ(::close(fd), 0);
    }
    void link(const std::string& path, const std::string& target) const
    {
        ASSERT_EQ(::symlink(target.c_str(), hostPathOf(path).c_str()), 0) << std::strerror(errno);
    }
    void socket(const std::string& path) const
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string host = hostPathOf(path);
        ASSERT_LT(host.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, host.c_str(), host.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        ::close(fd);
    }
    // What stands at path now: "missing", "FIFO", "directory", "socket", "device", "1 GiB file"
    // (a sparse file left as it was) or "file \"<text>\"" (its text when short, else its length).
    std::string shapeOf(const std::string& path) const
    {
        struct stat status {};
        if (::stat(root.hostPath(path).c_str(), &status) != 0) {
            return "missing";
        }
        if (S_ISFIFO(status.st_mode)) {
            return "FIFO";
        }
        if (S_ISDIR(status.st_mode)) {
            return "directory";
        }
        if (S_ISSOCK(status.st_mode)) {
            return "socket";
        }
        if (!S_ISREG(status.st_mode)) {
            return "device";
        }
        if (status.st_size == gibibyte) {
            return "1 GiB file";
        }
        const std::string text = readText(path);
        return text.size() <= 40 ? "file \"" + text + "\""
                                 : "file of " + std::to_string(text.size()) + " bytes";
    }
    std::string readText(const std::string& path) const
    {
        std::string text;
        const int fd = ::open(root.hostPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            return text;
        }
        char chunk[4096];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0 && text.size() < (1u << 20);) {
            text.append(chunk, static_cast<size_t>(n));
        }
        ::close(fd);
        return text;
    }

private:
    std::string hostPathOf(const std::string& path) const
    {
        root.makeParent(path);
        return root.hostPath(path);
    }
};

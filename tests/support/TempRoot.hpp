#pragma once

#include <string>

// A throw-away directory installed as ZR2S_ROOT for the lifetime of the object, so code under
// test that opens absolute paths (/dev/log, /root/...) stays inside it. Removed afterwards.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& path() const { return path_; }
    // The host path of an absolute daemon path, e.g. hostPath("/root/zr2.db").
    std::string hostPath(const std::string& daemonPath) const { return path_ + daemonPath; }
    // Creates the directories of a daemon path (mkdir -p of its parent).
    void makeParent(const std::string& daemonPath) const;
    // Writes a whole file at a daemon path, creating its directories.
    void writeFile(const std::string& daemonPath, const std::string& contents) const;

private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

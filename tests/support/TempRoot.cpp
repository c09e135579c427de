/*
 * A throwaway daemon root for one test. It creates a unique directory under /tmp, points ZR2S_ROOT
 * at it for the test's lifetime, and restores the earlier value on destruction before deleting the
 * whole tree. The file helpers create missing parent directories and write through the root's host
 * path.
 */
#include "TempRoot.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

TempRoot::TempRoot()
{
    char pattern[] = "/tmp/zr2s-root-XXXXXX";
    // mkdtemp replaces the six X characters in place with unique ones and creates the directory,
    // so pattern then holds the path.
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr) << "mkdtemp failed";
    path_ = made != nullptr ? made : "/tmp";
    if (const char* old = std::getenv("ZR2S_ROOT")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("ZR2S_ROOT", path_.c_str(), 1);
}

TempRoot::~TempRoot()
{
    // The earlier ZR2S_ROOT comes back only when there was one. Otherwise the variable is removed,
    // so later tests do not inherit this root.
    if (hadPrevious_) {
        setenv("ZR2S_ROOT", previous_.c_str(), 1);
    } else {
        unsetenv("ZR2S_ROOT");
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempRoot::makeParent(const std::string& daemonPath) const
{
    std::error_code error;
    // Directories that already exist are not an error. Only a real failure sets error.
    std::filesystem::create_directories(std::filesystem::path(hostPath(daemonPath)).parent_path(), error);
    EXPECT_FALSE(error) << error.message();
}

void TempRoot::writeFile(const std::string& daemonPath, const std::string& contents) const
{
    makeParent(daemonPath);
    // An existing file is truncated, so contents replaces whatever was there before.
    std::ofstream out(hostPath(daemonPath), std::ios::binary);
    out << contents;
    EXPECT_TRUE(out.good()) << "cannot write " << hostPath(daemonPath);
}

/*
 * Maps the daemon's absolute paths under the directory named by ZR2S_ROOT, read anew on every
 * call. A relative path or an unset variable returns the path unchanged.
 */
#include "System/RootPath.hpp"

#include <cstdlib>

std::string rootDirectory()
{
    const char* root = std::getenv("ZR2S_ROOT");
    return root != nullptr ? std::string(root) : std::string();
}

std::string resolvePath(const char* path)
{
    if (path == nullptr) {
        return std::string();
    }
    std::string root = rootDirectory();
    if (path[0] != '/' || root.empty()) {
        return std::string(path);
    }
    // Trims trailing slashes but keeps a lone "/", so root "/tmp/sim/" and path "/dev/x" give
    // "/tmp/sim/dev/x".
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root + path;
}

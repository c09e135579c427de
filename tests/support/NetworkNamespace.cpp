/*
 * Moves a thread into a new network namespace with its loopback up. It tries unshare directly
 * first; without that privilege it goes through a new user namespace whose uid and gid maps make
 * the caller root inside. Each failure becomes a sentence naming every way tried, so tests can
 * skip with a reason. runInFreshNetworkNamespace does this in a forked child, and NamespaceThread
 * does it in a parked thread whose namespace others reach by its /proc path.
 */
#include "NetworkNamespace.hpp"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string failure(const std::string& what)
{
    // Reads errno at once, so it must come straight after the failing call.
    return what + ": " + std::strerror(errno);
}

// Writes text to a file of our own /proc entry; 0, or the errno of the failure.
int writeProcFile(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const ssize_t n = write(fd, text.data(), text.size());
    // A short write sets no errno, so it is reported as EIO.
    const int error = n == static_cast<ssize_t>(text.size()) ? 0 : (n < 0 ? errno : EIO);
    close(fd);
    return error;
}

// Maps uid and gid to root in the user namespace just made; the error, or empty.
std::string mapToRoot(uid_t uid, gid_t gid)
{
    const struct {
        const char* path;
        std::string text;
    } files[] = {
        // An unprivileged gid map is refused until setgroups is; older kernels lack the file.
        {"/proc/self/setgroups", "deny"},
        {"/proc/self/uid_map", "0 " + std::to_string(uid) + " 1"},
        {"/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"},
    };
    for (const auto& file : files) {
        const int error = writeProcFile(file.path, file.text);
        // Written in list order, setgroups first; only a missing setgroups file is passed over.
        if (error != 0 && !(error == ENOENT && std::strcmp(file.path, "/proc/self/setgroups") == 0)) {
            return std::string("writing ") + file.path + ": " + std::strerror(error);
        }
    }
    return std::string();
}

// A fresh namespace has its loopback down.
std::string bringLoopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return failure("bringing lo up: socket");
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string error;
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        error = failure("bringing lo up: SIOCGIFFLAGS");
    } else {
        // The current flags are read and IFF_UP is added, so the other flags stay as they were.
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) {
            error = failure("bringing lo up: SIOCSIFFLAGS");
        }
    }
    close(fd);
    return error;
}

std::string userNamespaceRefusal(int error)
{
    std::string text = std::string("unshare(CLONE_NEWUSER|CLONE_NEWNET): ") + std::strerror(error);
    if (error == EINVAL) {
        text += " (a new user namespace needs a single-threaded process)";
    } else if (error == ENOSPC) {
        text += " (user namespaces are limited here: /proc/sys/user/max_user_namespaces)";
    }
    return text;
}

} // namespace

NamespaceEntry enterFreshNetworkNamespace()
{
    NamespaceEntry entry;
    std::string refusedAsRoot;
    if (unshare(CLONE_NEWNET) != 0) {
        refusedAsRoot = failure("unshare(CLONE_NEWNET)");
        // Read before the user namespace is made, because in there they do not map until uid_map
        // is written.
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            // errno is kept before building strings, which may change it.
            const int error = errno;
            entry.error = refusedAsRoot + "; " + userNamespaceRefusal(error);
            return entry;
        }
        entry.asUser = true;
        entry.error = mapToRoot(uid, gid);
    }
    if (entry.error.empty()) {
        entry.error = bringLoopbackUp();
    }
    entry.entered = entry.error.empty();
    if (!entry.entered && entry.asUser) {
        // When the direct way worked, refusedAsRoot is empty and the error stands on its own.
        entry.error = refusedAsRoot + "; in a new user namespace: " + entry.error;
    }
    return entry;
}

ChildOutcome runInFreshNetworkNamespace(const std::function<int()>& body, int timeoutMs)
{
    // The lambda enters the namespace in the child and returns empty when it got in, or else the
    // reason, which ends up in the outcome's error.
    return runInChildProcess(body, timeoutMs, [] {
        const NamespaceEntry entry = enterFreshNetworkNamespace();
        return entry ? std::string() : "cannot make a network namespace: " + entry.error;
    });
}

std::string currentNetworkNamespace()
{
    char link[64] = {};
    // readlink adds no NUL, so n gives the length; a failure gives an empty string.
    const ssize_t n = readlink("/proc/thread-self/ns/net", link, sizeof(link) - 1);
    return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
}

NamespaceThread::NamespaceThread()
{
    // The thread itself enters the namespace, since unshare moves only the calling thread.
    thread_ = std::thread([this] {
        const NamespaceEntry entry = enterFreshNetworkNamespace();
        std::unique_lock<std::mutex> hold(mutex_);
        ok_ = entry.entered;
        error_ = entry.error;
        if (ok_) {
            // Made here, so that its socket belongs to the new namespace.
            server_ = std::make_unique<LoopbackServer>();
            name_ = currentNetworkNamespace();
            ok_ = server_->port != 0;
            if (!ok_) {
                error_ = "no loopback server in the new namespace";
            }
        }
        // Names this thread's task, so the path can be used for setns only while the thread is
        // waiting below.
        path_ = "/proc/" + std::to_string(getpid()) + "/task/" + std::to_string(gettid()) + "/ns/net";
        ready_ = true;
        changed_.notify_all();
        changed_.wait(hold, [this] { return quit_; });
    });
    std::unique_lock<std::mutex> hold(mutex_);
    // Waits until the thread has filled every field, so the getters never see them half set.
    changed_.wait(hold, [this] { return ready_; });
}

NamespaceThread::~NamespaceThread()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Set under the lock so the parked thread cannot miss it between its check and its wait.
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

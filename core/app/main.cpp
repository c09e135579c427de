#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "System/DeviceFactory.hpp"
#include "System/RootPath.hpp"
#include "app/Application.hpp"
#include "boardlink/QxPbMessageTable.hpp"

namespace {

// Writes where the program crashed and ends it.
void onCrash(int signal)
{
    void* frames[10];
    const int count = backtrace(frames, 10);
    std::fprintf(stderr, "Error: signal %d:\n", signal);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    _exit(1);
}

} // namespace

int main()
{
    QxPbMessageTable::prepareDescriptors();
    installDeviceFactory();
    // Relative names (the settings file, the firmware loaders' temporary files) live in /root.
    if (chdir(resolvePath("/root").c_str()) != 0) {
        std::perror("chdir /root");
    }
    std::signal(SIGSEGV, onCrash);
    std::signal(SIGPIPE, SIG_IGN);
    Application& application = Application::instance();
    const int booted = application.init();
    if (booted == 0) {
        application.run();
    }
    application.shutdown();
    // Whoever started the daemon (a service manager, a script, a test) sees a failed boot.
    return booted == 0 ? 0 : 1;
}

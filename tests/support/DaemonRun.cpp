/*
 * Runs one benchmark cycle on a throwaway root. It makes a temporary directory, points ZR2S_ROOT
 * at it and starts the daemon. It waits for the ready text, hands over to measure, stops the
 * daemon with 'q' and deletes the directory; each failure is printed and yields false.
 */
#include "DaemonRun.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SimDaemon.hpp"

bool runOnFreshRoot(const std::string& program, const std::string& tag,
                    const std::vector<std::pair<std::string, std::string>>& environment,
                    const std::string& ready,
                    const std::function<bool(SimDaemon&, const std::string&)>& measure)
{
    std::string rootTemplate = "/tmp/" + tag + ".XXXXXX";
    // mkdtemp fills the XXXXXX in place, so root points into rootTemplate's buffer and is valid
    // only as long as that buffer is.
    const char* root = mkdtemp(rootTemplate.data());
    if (root == nullptr) {
        std::printf("mkdtemp: %s\n", std::strerror(errno));
        return false;
    }
    if (setenv("ZR2S_ROOT", root, 1) != 0) {
        std::printf("setenv: %s\n", std::strerror(errno));
        return false;
    }
    bool ok = false;
    {
        // Scoped so the daemon object is gone before its root is removed.
        SimDaemon daemon(program);
        if (!daemon.start(environment) || !daemon.waitFor(ready, 120000)) {
            // A short wait only to learn an exit status for the message; a negative status is left
            // out of it.
            const int status = daemon.waitExit(1000);
            std::printf("%s did not come up%s:\n%s\n", program.c_str(),
                        status >= 0 ? (" (exit status " + std::to_string(status) + ")").c_str() : "",
                        daemon.output.c_str());
        } else {
            ok = measure(daemon, root);
            // measure's result stands only if 'q' also ends the daemon with status 0 within five
            // minutes.
            if (!daemon.press('q') || daemon.waitExit(300000) != 0) {
                std::printf("'q' did not end %s cleanly; its last lines:\n%s\n", program.c_str(),
                            daemon.output.substr(daemon.output.size() > 600 ? daemon.output.size() - 600 : 0)
                                .c_str());
                ok = false;
            }
        }
    }
    const std::string cleanup = std::string("rm -rf ") + root;
    if (std::system(cleanup.c_str()) != 0) {
        std::printf("could not remove %s\n", root);
    }
    return ok;
}

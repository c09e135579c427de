#pragma once

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempRoot.hpp"

// A systemctl under the root that logs its arguments to /calls.log, one line per call, and
// exits with the number in /exit-status (0 when absent); is-active answers by /active-<unit>.
// Beside it a passwd that logs its arguments to /passwd.log and its standard input to
// /passwd.stdin, and exits with the number in /passwd-exit (0 when absent).
struct ServiceStub {
    explicit ServiceStub(TempRoot& root) : root_(root)
    {
        root_.writeFile("/usr/bin/systemctl",
                        "#!/bin/sh\n"
                        "printf '%s\\n' \"$*\" >> \"$ZR2S_ROOT/calls.log\"\n"
                        "if [ \"$1\" = is-active ]; then for u; do unit=\"$u\"; done;"
                        " [ -f \"$ZR2S_ROOT/active-$unit\" ] && exit 0; exit 3; fi\n"
                        "[ -f \"$ZR2S_ROOT/exit-status\" ] && exit \"$(cat \"$ZR2S_ROOT/exit-status\")\"\n"
                        "exit 0\n");
        ::chmod(root_.hostPath("/usr/bin/systemctl").c_str(), 0755);
        root_.writeFile("/usr/bin/passwd",
                        "#!/bin/sh\n"
                        "printf '%s\\n' \"$(basename \"$0\") $*\" >> \"$ZR2S_ROOT/passwd.log\"\n"
                        "cat >> \"$ZR2S_ROOT/passwd.stdin\"\n"
                        "[ -f \"$ZR2S_ROOT/passwd-exit\" ] && exit \"$(cat \"$ZR2S_ROOT/passwd-exit\")\"\n"
                        "exit 0\n");
        ::chmod(root_.hostPath("/usr/bin/passwd").c_str(), 0755);
    }

    void setExitStatus(int status) { root_.writeFile("/exit-status", std::to_string(status)); }
    void setActive(const std::string& unit, bool active)
    {
        if (active) {
            root_.writeFile("/active-" + unit, "");
        } else {
            std::remove(root_.hostPath("/active-" + unit).c_str());
        }
    }
    // The calls since the last take.
    std::vector<std::string> take()
    {
        std::vector<std::string> calls;
        std::ifstream in(root_.hostPath("/calls.log"));
        for (std::string line; std::getline(in, line);) {
            calls.push_back(line);
        }
        std::remove(root_.hostPath("/calls.log").c_str());
        return calls;
    }
    std::string read(const std::string& path) const
    {
        std::ifstream in(root_.hostPath(path), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    TempRoot& root_;
};

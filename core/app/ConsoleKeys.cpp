#include "app/ConsoleKeys.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Canonical mode and echo off on a terminal for the lifetime of the object; nothing on a pipe.
class QuietTerminal {
public:
    QuietTerminal() : terminal_(tcgetattr(STDIN_FILENO, &saved_) == 0)
    {
        if (terminal_) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            // Failing leaves the line mode on: keys then arrive after Enter, which still works.
            (void)tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        }
    }
    ~QuietTerminal()
    {
        if (terminal_) {
            (void)tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        }
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

private:
    termios saved_{};
    bool terminal_;
};

} // namespace

bool ConsoleKeys::isKeyPressed()
{
    const QuietTerminal quiet;
    const int flags = fcntl(STDIN_FILENO, F_GETFL, 0);
    // Without the non-blocking flag the read below would stall the main loop.
    if (flags < 0 || fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK) != 0) {
        return false;
    }
    const int key = std::getchar();
    (void)fcntl(STDIN_FILENO, F_SETFL, flags);
    if (key == EOF) {
        std::clearerr(stdin);
        return false;
    }
    std::ungetc(key, stdin);
    return true;
}

int ConsoleKeys::readKey()
{
    const QuietTerminal quiet;
    return std::getchar();
}

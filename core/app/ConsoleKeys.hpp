#pragma once

// Single keys from the daemon's console (standard input), taken without waiting for a line end
// and without echo. Standard input may be a pipe (a test driving the daemon) as well as a
// terminal; the terminal settings are changed only for the read and put back after it.
class ConsoleKeys {
public:
    // Whether a key waits; the key stays unread. False when nothing can be read.
    static bool isKeyPressed();
    // The next key (blocks until there is one), or EOF.
    static int readKey();
};

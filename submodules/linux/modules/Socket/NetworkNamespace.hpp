#pragma once

// Moves the calling thread into the network namespace at path (opened read-only, resolved under
// ZR2S_ROOT); the thread stays there. Entered, or which step failed (errno as the call left it).
enum class NamespaceEntry {
    Entered,
    NotOpened, // the path could not be opened
    Refused,   // setns refused the descriptor (not a namespace, no permission)
};

NamespaceEntry enterNetworkNamespace(const char* path);

#pragma once

// When the daemon was built, "Mmm dd yyyy hh:mm:ss"; the file behind it is written by every build.
const char* coreCompileTime();

#pragma once

// Ends the menu program at once with status 0 (the panel's Delete key, and Alt in an editing
// item). Buffered output is flushed; nothing else runs, so no half-torn-down widget is touched.
[[noreturn]] void endProgramNow();

#pragma once

#include <string>

// A whole copy of from into to, made as a whole-file write (a temporary file beside to, synced
// and renamed over it): to holds either what it held or the whole copy. A FIFO or socket at to is
// replaced as a missing file is made; a directory or a device there is left as it is and the copy
// fails. False on any failure, and when from is no regular file (a FIFO is never waited on). The
// paths are used as they are.
bool copyFileSynced(const std::string& from, const std::string& to);

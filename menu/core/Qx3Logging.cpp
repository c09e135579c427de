/*
 * Defines the two logging categories declared in the header.
 */
#include "core/Qx3Logging.hpp"

Q_LOGGING_CATEGORY(qx3Wire, "zr2s.qx3.wire", QtWarningMsg)
Q_LOGGING_CATEGORY(menuState, "zr2s.menu.state", QtWarningMsg)

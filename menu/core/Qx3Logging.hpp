#pragma once

#include <QLoggingCategory>

// Off by default (warnings only); enable with QT_LOGGING_RULES="zr2s.qx3.wire.debug=true".
// The lines the QX3 client sends and reads.
Q_DECLARE_LOGGING_CATEGORY(qx3Wire)
// The device-state managers' signals and the frame identification.
Q_DECLARE_LOGGING_CATEGORY(menuState)

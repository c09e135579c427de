/*
 * Creates one process-wide QCoreApplication on first need and drives its event loop in waits of at
 * most 20 ms, either until a condition holds or for a fixed time.
 */
#include "QtEventLoop.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <cstdlib>

void ensureQtApplication()
{
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "zr2s-test";
    static char* argv[] = {name, nullptr};
    // The statics live for the whole program; the application is never deleted.
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    static_cast<void>(application);
}

bool pumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            // The condition is checked once more at the deadline, so a change made by the last
            // events still counts.
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(std::min<qint64>(deadline.remainingTime(), 20)));
    }
    return true;
}

void pumpFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents,
                                        static_cast<int>(std::min<qint64>(deadline.remainingTime(), 20)));
    }
}

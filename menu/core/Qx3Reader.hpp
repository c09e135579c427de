#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <cstddef>
#include <functional>

// The line framing of what the daemon sends: lines ended by CR LF, taken as bytes. A line is
// complete when its CR LF has arrived; empty lines are dropped. Text that has no CR LF yet is
// held up to maxPendingBytes; beyond that it is dropped, and so is everything up to the next
// CR LF (one warning per such line), so a peer that never ends a line cannot grow the buffer.
class Qx3Reader {
public:
    static constexpr qsizetype maxPendingBytes = 1024 * 1024;
    // A complete line without its CR LF; valid only during the call.
    using LineHandler = std::function<void(QByteArrayView line)>;

    // Takes one read and hands every line it completed to onLine, in order. The bytes after the
    // first NUL of the read are dropped.
    void append(const char* data, size_t length, const LineHandler& onLine);
    // The same, the lines returned.
    QList<QByteArray> append(const char* data, size_t length);
    // Forgets the incomplete line (a new connection starts clean).
    void clear();
    qsizetype pendingBytes() const { return pending_.size(); }

private:
    QByteArray pending_;
    // An over-long line is being skipped up to its CR LF.
    bool skipping_ = false;
    // The last byte of a skipped read was CR: a LF at the start of the next ends the skip.
    bool skippedCr_ = false;
    // clear() ran while the lines of a read were being handed out.
    bool cleared_ = false;
};

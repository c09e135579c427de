/*
 * Splits a byte stream into CR LF lines, carrying the unfinished tail in pending_ between reads.
 * Each read is cut at its first NUL. If an over-long line is being skipped, the read is trimmed
 * past the CR LF that ends it. The rest is appended and each complete line is handed out.
 * skipping_ and skippedCr_ carry a skip across reads, and cleared_ lets a handler's clear() stop
 * the loop.
 */
#include "core/Qx3Reader.hpp"

#include <QDebug>
#include <cstring>

void Qx3Reader::append(const char* data, size_t length, const LineHandler& onLine)
{
    const void* nul = length > 0 ? std::memchr(data, 0, length) : nullptr;
    if (nul != nullptr) {
        length = static_cast<size_t>(static_cast<const char*>(nul) - data);
    }
    QByteArrayView text(data, static_cast<qsizetype>(length));
    if (text.isEmpty()) {
        return;
    }
    if (skipping_) {
        qsizetype skipEnd = -1;
        // A CR ending the previous skipped read, followed by an LF here, ends the skip after one
        // byte.
        if (skippedCr_ && text.front() == '\n') {
            skipEnd = 1;
        } else {
            const qsizetype crlf = text.indexOf(QByteArrayView("\r\n"));
            skipEnd = crlf < 0 ? -1 : crlf + 2;
        }
        if (skipEnd < 0) {
            // No CR LF in this read: all of it is skipped, remembering only whether it ends in a
            // CR.
            skippedCr_ = text.back() == '\r';
            return;
        }
        skipping_ = false;
        skippedCr_ = false;
        text = text.sliced(skipEnd);
    }
    // A CR LF split between the held text and this read is found by starting one byte back.
    const qsizetype searchFrom = pending_.isEmpty() ? 0 : pending_.size() - 1;
    pending_.append(text);
    // The handlers may clear the reader (a connection lost meanwhile): the lines are read from
    // a buffer of this call's own.
    QByteArray buffer;
    // After the swap pending_ is empty; anything put into it during the handlers is appended
    // behind the unread tail below.
    buffer.swap(pending_);
    cleared_ = false;
    qsizetype start = 0;
    for (qsizetype end = buffer.indexOf("\r\n", searchFrom); end >= 0 && !cleared_;
         end = buffer.indexOf("\r\n", start)) {
        // Consecutive CR LFs give empty lines, which are passed over.
        if (end > start) {
            onLine(QByteArrayView(buffer).sliced(start, end - start));
        }
        start = end + 2;
    }
    // After clear() the rest of this read belongs to the old connection and is dropped.
    if (cleared_) {
        buffer.clear();
    } else {
        buffer.remove(0, start);
    }
    buffer.append(pending_);
    pending_.swap(buffer);
    // For example, 1 MiB plus one byte with no CR LF is dropped whole, and a trailing CR is kept
    // in skippedCr_ so that an LF at the start of the next read ends the skip.
    if (pending_.size() > maxPendingBytes) {
        qWarning("QX3 line longer than %lld bytes dropped", static_cast<long long>(maxPendingBytes));
        skippedCr_ = pending_.endsWith('\r');
        pending_.clear();
        skipping_ = true;
    }
}

QList<QByteArray> Qx3Reader::append(const char* data, size_t length)
{
    QList<QByteArray> lines;
    append(data, length, [&lines](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines;
}

void Qx3Reader::clear()
{
    cleared_ = true;
    pending_.clear();
    skipping_ = false;
    skippedCr_ = false;
}

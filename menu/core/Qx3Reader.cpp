#include "core/Qx3Reader.hpp"

#include <QDebug>
#include <cstring>

namespace {

// Splits complete text (ending in CR LF) into its non-empty lines.
void splitLines(const QByteArray& text, qsizetype end, QList<QByteArray>& lines)
{
    qsizetype start = 0;
    while (start < end) {
        const qsizetype lineEnd = text.indexOf("\r\n", start);
        if (lineEnd < 0 || lineEnd >= end) {
            break;
        }
        if (lineEnd > start) {
            lines.append(text.mid(start, lineEnd - start));
        }
        start = lineEnd + 2;
    }
}

} // namespace

QList<QByteArray> Qx3Reader::append(const char* data, size_t length)
{
    QList<QByteArray> lines;
    const void* nul = length > 0 ? std::memchr(data, 0, length) : nullptr;
    if (nul != nullptr) {
        length = static_cast<size_t>(static_cast<const char*>(nul) - data);
    }
    if (length == 0) {
        return lines;
    }
    QByteArray text(data, static_cast<qsizetype>(length));
    if (skipping_) {
        qsizetype skipEnd = -1;
        if (skippedCr_ && text.startsWith('\n')) {
            skipEnd = 1;
        } else {
            const qsizetype crlf = text.indexOf("\r\n");
            skipEnd = crlf < 0 ? -1 : crlf + 2;
        }
        if (skipEnd < 0) {
            skippedCr_ = text.endsWith('\r');
            return lines;
        }
        skipping_ = false;
        skippedCr_ = false;
        text.remove(0, skipEnd);
    }
    pending_.append(text);
    const qsizetype last = pending_.lastIndexOf("\r\n");
    if (last >= 0) {
        const qsizetype end = last + 2;
        splitLines(pending_, end, lines);
        pending_.remove(0, end);
    }
    if (pending_.size() > maxPendingBytes) {
        qWarning("QX3 line longer than %lld bytes dropped", static_cast<long long>(maxPendingBytes));
        skippedCr_ = pending_.endsWith('\r');
        pending_.clear();
        skipping_ = true;
    }
    return lines;
}

void Qx3Reader::clear()
{
    pending_.clear();
    skipping_ = false;
    skippedCr_ = false;
}

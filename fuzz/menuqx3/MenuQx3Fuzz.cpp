// What the daemon sends the front panel's QX3 client, as the client reads it. The first byte
// gives the number of reads, the next bytes their lengths; the rest is cut into those reads
// and handed to the client, whose tables hold sinks that send, close, open and delete other
// sinks from inside their calls. Checks: no crash, the receive buffer stays bounded.
#include <QCoreApplication>
#include <array>
#include <cassert>
#include <cstdint>
#include <memory>

#include "core/Qx3Manager.hpp"
#include "core/Qx3Sink.hpp"

namespace {

const char* const nodes[] = {"/A", "/SYS/CECU/LCD", "/", "/MEDIA/PRESET", "/MEDIA/XP/VIDEO"};

class ActingSink : public Qx3Sink {
public:
    ActingSink(Qx3Manager* manager, std::array<std::unique_ptr<ActingSink>, 4>& all, unsigned index)
        : Qx3Sink(manager), all_(all), index_(index)
    {
    }
    void onNode(const QString& line) override { act(line.size()); }
    void onValue(const QString& key, const QString& value) override { act(key.size() + value.size()); }
    void onChange(const QString& key, const QString& value) override { act(key.size() * 3 + value.size()); }
    void onNodeAdded(const QString& parent, const QString& child) override
    {
        act(parent.size() + child.size());
    }
    void onNodeRemoved(const QString& parent, const QString&) override { act(parent.size() + 7); }

private:
    void act(qsizetype seed)
    {
        if (++calls_ > 64) {
            return; // bounded work per sink
        }
        const unsigned choice = static_cast<unsigned>(seed) % 5;
        const char* node = nodes[static_cast<unsigned>(seed) % std::size(nodes)];
        switch (choice) {
        case 0:
            get(QString::fromLatin1(node) + QStringLiteral(".x"));
            break;
        case 1:
            close(QString::fromLatin1(node));
            break;
        case 2:
            sendOpen(QString::fromLatin1(node));
            break;
        case 3: {
            // Another sink goes; a fresh one takes its place and opens a node.
            const unsigned other = (index_ + 1 + static_cast<unsigned>(seed) % 3) % all_.size();
            Qx3Manager& client = qx3();
            all_[other] = std::make_unique<ActingSink>(&client, all_, other);
            all_[other]->sendOpen(QString::fromLatin1(node));
            break;
        }
        default:
            break;
        }
    }

    std::array<std::unique_ptr<ActingSink>, 4>& all_;
    unsigned index_;
    int calls_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    // The client's debug and warning lines would only slow the run down.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    Qx3Manager client;
    client.setLineWriter([](const QByteArray& line) { return static_cast<qint64>(line.size()); });
    std::array<std::unique_ptr<ActingSink>, 4> sinks;
    for (unsigned i = 0; i < sinks.size(); ++i) {
        sinks[i] = std::make_unique<ActingSink>(&client, sinks, i);
    }
    for (unsigned i = 0; i < sinks.size(); ++i) {
        sinks[i]->sendOpen(QString::fromLatin1(nodes[i]));
        sinks[i]->get(QStringLiteral("/A.b"));
    }
    const size_t reads = std::min<size_t>(data[0], size - 1);
    size_t at = 1 + reads;
    const size_t end = size;
    for (size_t i = 0; i < reads && at <= end; ++i) {
        const size_t length = std::min<size_t>(data[1 + i], end - at);
        client.processData(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    if (at < end) {
        client.processData(reinterpret_cast<const char*>(data + at), end - at);
    }
    // Sinks go before the client.
    for (auto& sink : sinks) {
        sink.reset();
    }
    return 0;
}

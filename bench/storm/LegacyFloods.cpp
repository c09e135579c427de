// Floods of valid commands on the QX2, SIS-compatible and debug ports, each sent as soon as the
// one before was answered.

#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>

#include "Qx3LineClient.hpp"
#include "StormPatterns.hpp"

namespace {

constexpr uint16_t kQx2Port = 10001;
constexpr uint16_t kSisPort = 23;
constexpr uint16_t kDebugPort = 6666;
constexpr int kAnswerMs = 10000;

// What one answer told: its text, or nothing when the connection was lost or nothing came.
using ReadAnswer = std::function<bool(Qx3LineClient&, std::string&)>;

// The next line that is not a push of the crosspoint's change to every client.
ReadAnswer lineSkipping(const std::string& push)
{
    return [push](Qx3LineClient& client, std::string& answer) {
        do {
            if (!client.readLine(answer, kAnswerMs)) {
                return false;
            }
        } while (answer.rfind(push, 0) == 0);
        return true;
    };
}

// One debug item: the text up to its ')', which no line end follows.
bool debugItem(Qx3LineClient& client, std::string& answer)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
    for (;;) {
        const size_t close = client.unread().find(')');
        if (close != std::string::npos) {
            answer = client.unread().substr(0, close + 1);
            client.unread().erase(0, close + 1);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count();
        pollfd wait{client.fd(), POLLIN, 0};
        if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0) {
            return false;
        }
        const size_t before = client.unread().size();
        if (!client.readAvailable() || client.unread().size() == before) {
            return false;
        }
    }
}

// A client of port that sends request(n) for n = 0, 1, ... as soon as the one before was
// answered; an answer that begins with one of the refusal texts counts as refused. A lost
// connection is counted as refused and made again.
void spawnFlood(StormLoad& load, uint16_t port, std::function<std::string(uint64_t)> request,
                ReadAnswer readAnswer, std::vector<std::string> refusals)
{
    load.spawn([&load, port, request = std::move(request), readAnswer = std::move(readAnswer),
                refusals = std::move(refusals)] {
        std::unique_ptr<Qx3LineClient> client;
        std::string answer;
        for (uint64_t n = 0; load.running(); ++n) {
            if (!client) {
                client = std::make_unique<Qx3LineClient>(port);
                if (!client->connected()) {
                    load.refused("a connection to port " + std::to_string(port) + " was refused");
                    client.reset();
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    continue;
                }
            }
            const std::string text = request(n);
            if (!client->send(text) || !readAnswer(*client, answer)) {
                load.refused(text + " lost its connection");
                client.reset();
                continue;
            }
            bool refused = false;
            for (const std::string& refusal : refusals) {
                refused = refused || answer.rfind(refusal, 0) == 0;
            }
            if (refused) {
                load.refused(text + " answered " + answer);
            } else {
                load.answered();
            }
        }
    });
}

} // namespace

std::string startQx2Flood(StormLoad& load)
{
    // Four clients switch and ask in turn: {a@b}, then {?b}.
    const unsigned ports = load.ports();
    for (int client = 0; client < 4; ++client) {
        spawnFlood(load, kQx2Port,
                   [ports, client](uint64_t n) {
                       const unsigned output = static_cast<unsigned>((n / 2) % ports) + 1;
                       const unsigned input = static_cast<unsigned>((n / 2 / ports + client) % ports) + 1;
                       std::string text = "{";
                       if (n % 2 == 0) {
                           text.append(std::to_string(input)).append("@");
                       } else {
                           text.append("?");
                       }
                       return text.append(std::to_string(output)).append("}");
                   },
                   lineSkipping("(ALL "), {"(ERR"});
    }
    return "";
}

std::string startSisFlood(StormLoad& load)
{
    // Four clients tie and ask in turn: a*b!, then Vb&.
    const unsigned ports = load.ports();
    for (int client = 0; client < 4; ++client) {
        spawnFlood(load, kSisPort,
                   [ports, client](uint64_t n) {
                       const unsigned output = static_cast<unsigned>((n / 2) % ports) + 1;
                       const unsigned input = static_cast<unsigned>((n / 2 / ports + client) % ports) + 1;
                       std::string text = n % 2 == 0 ? std::to_string(input) + "*" : std::string("V");
                       return text.append(std::to_string(output)).append(n % 2 == 0 ? "!" : "&");
                   },
                   lineSkipping("RECONFIG"), {"E"});
    }
    return "";
}

std::string startDebugFlood(StormLoad& load)
{
    // The port takes one client: register reads of the switching board's first chip and pings.
    spawnFlood(load, kDebugPort, [](uint64_t n) { return n % 2 == 0 ? "{!RD(0,0,0,0,16)}" : "{PING}"; },
               debugItem, {"(ERR", "(RD=NACK)"});
    return "";
}

// A full-frame preset load over QX3 against the switchMulti of the same state, in the same
// run: the QX3 line parsed and executed by the command processor on the router room of a
// 48x48 frame, whose video layer drives no chips and waits no switch delay. Both requests
// alternate between two states, so every iteration really switches every output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "BenchRoom.hpp"
#include "nodes/NodeStructure.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx3/QX3CommandProcessor.hpp"
#include "protocols/qx3/Qx3ProtocolMessage.hpp"
#include "rooms/PresetNode.hpp"

namespace {

constexpr uint16_t kPorts = 48;

class Client : public ProtocolClient {
public:
    Client() : ProtocolClient(ProtocolType::Qx3) {}
    void sendResponse() override { getResponse().clear(); }
};

// "I<input>;" for every output.
std::string everyOutputFrom(int input)
{
    char item[16];
    std::snprintf(item, sizeof item, "I%d;", input);
    std::string list;
    for (int output = 0; output < kPorts; ++output) {
        list.append(item);
    }
    return list;
}

// Two presets, A with every output on input 2 and B with every output on input 3. One per run:
// the crosspoint manager is process-wide, and the autoselect benchmarks build and tear down
// rooms of their own in between, so a room kept to the process's exit would outlive its layer.
struct Fixture {
    Fixture() : room(kPorts, "/dev/shm")
    {
        if (!room.ok()) {
            return;
        }
        NodeStructure::getInstance().setRootNode(&room.root());
        room.video().switchMulti(String(everyOutputFrom(2).c_str()), true);
        room.room().getPresetNode()->createPreset("A", {"VIDEO"});
        room.video().switchMulti(String(everyOutputFrom(3).c_str()), true);
        room.room().getPresetNode()->createPreset("B", {"VIDEO"});
    }
    ~Fixture() { NodeStructure::getInstance().setRootNode(nullptr); }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    BenchRoom room;
    Client client;
    QX3CommandProcessor processor;
};

void run(benchmark::State& state, const std::string& first, const std::string& second, const char* ok)
{
    Fixture f;
    if (!f.room.ok()) {
        state.SkipWithError("the room could not be built");
        return;
    }
    bool odd = false;
    for (auto _ : state) {
        const std::string& line = odd ? second : first;
        odd = !odd;
        Qx3ProtocolMessage message(line.c_str(), &f.client);
        f.processor.executeMessage(&message);
        if (std::strstr(message.Response::getText(), ok) == nullptr) {
            state.SkipWithError((std::string("unexpected answer: ") + message.Response::getText()).c_str());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPorts);
}

void BM_PresetLoadOverQx3(benchmark::State& state)
{
    run(state, "CALL /MEDIA/PRESET/A:load()\r\n", "CALL /MEDIA/PRESET/B:load()\r\n", "=Ok");
}
BENCHMARK(BM_PresetLoadOverQx3);

void BM_SwitchMultiOverQx3(benchmark::State& state)
{
    const auto line = [](int input) {
        std::string text("CALL /MEDIA/XP/VIDEO:switchMulti(");
        text.append(everyOutputFrom(input));
        text.append(")\r\n");
        return text;
    };
    run(state, line(2), line(3), "=OK");
}
BENCHMARK(BM_SwitchMultiOverQx3);

} // namespace

// The protocol-side cost of one QX3 request without sockets or the coordinator: the message
// made from the line, parsed, run on the tree and answered, as the worker "QX3-0" does it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "nodes/NodeStructure.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx3/QX3CommandProcessor.hpp"
#include "protocols/qx3/Qx3CommandBuffer.hpp"
#include "protocols/qx3/Qx3ProtocolMessage.hpp"

namespace {

// /MEDIA/XP/VIDEO with 16 properties, as a room's crosspoint node has about that many.
struct Tree {
    Tree()
    {
        root.addChild(media);
        media->addChild(xp);
        xp->addChild(video);
        video->addProperty(source);
        video->addProperty(std::make_shared<PropertyText>("Status", "1,2,3,4,5,6,7,8 (all connected)", 2047));
        for (int i = 0; i < 14; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "Setting%d", i);
            video->addProperty(std::make_shared<PropertyInteger>(name, i));
        }
        NodeStructure::getInstance().setRootNode(&root);
    }
    Qx3Node root{""};
    std::shared_ptr<Qx3Node> media = std::make_shared<Qx3Node>("MEDIA");
    std::shared_ptr<Qx3Node> xp = std::make_shared<Qx3Node>("XP");
    std::shared_ptr<Qx3Node> video = std::make_shared<Qx3Node>("VIDEO");
    std::shared_ptr<PropertyInteger> source = std::make_shared<PropertyInteger>("Source", 0);
};

Tree& tree()
{
    static Tree instance;
    return instance;
}

// The connection the requests come from; nothing is written to it.
class Client : public ProtocolClient {
public:
    Client() : ProtocolClient(ProtocolType::Qx3) {}
    void sendResponse() override { getResponse().clear(); }
};

Client& client()
{
    static Client instance;
    return instance;
}

// One request as the coordinator and the worker handle it: the message is made on the heap
// and freed after its answer.
void runLine(benchmark::State& state, QX3CommandProcessor& processor, const char* line, const char* expected)
{
    size_t answerBytes = 0;
    for (auto _ : state) {
        auto* message = new Qx3ProtocolMessage(line, &client());
        processor.executeMessage(message);
        answerBytes += std::strlen(message->Response::getText());
        benchmark::DoNotOptimize(message->Response::getText());
        delete message;
    }
    Qx3ProtocolMessage check(line, &client());
    processor.executeMessage(&check);
    if (std::strcmp(check.Response::getText(), expected) != 0) {
        state.SkipWithError((std::string("unexpected answer: ") + check.Response::getText()).c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(answerBytes));
}

void BM_GetProperty(benchmark::State& state)
{
    tree();
    QX3CommandProcessor processor;
    runLine(state, processor, "GET /MEDIA/XP/VIDEO.Status\r\n",
            "pw /MEDIA/XP/VIDEO.Status=1,2,3,4,5,6,7,8 \\(all connected\\)\r\n");
}
BENCHMARK(BM_GetProperty);

void BM_SetProperty(benchmark::State& state)
{
    tree();
    QX3CommandProcessor processor;
    runLine(state, processor, "SET /MEDIA/XP/VIDEO.Source=7\r\n", "pw /MEDIA/XP/VIDEO.Source=7\r\n");
}
BENCHMARK(BM_SetProperty);

void BM_GetSignedProperty(benchmark::State& state)
{
    tree();
    QX3CommandProcessor processor;
    runLine(state, processor, "00F1#GET /MEDIA/XP/VIDEO.Source\r\n",
            "{00F1\r\npw /MEDIA/XP/VIDEO.Source=7\r\n}\r\n");
}
BENCHMARK(BM_GetSignedProperty);

// Every property of the node: the listing path, 16 lines.
void BM_GetAllProperties(benchmark::State& state)
{
    tree();
    QX3CommandProcessor processor;
    size_t lines = 0;
    for (auto _ : state) {
        auto* message = new Qx3ProtocolMessage("GET /MEDIA/XP/VIDEO.*\r\n", &client());
        processor.executeMessage(message);
        benchmark::DoNotOptimize(message->Response::getText());
        lines += 16;
        delete message;
    }
    state.SetItemsProcessed(static_cast<int64_t>(lines));
}
BENCHMARK(BM_GetAllProperties);

// Cutting a read of 64 pipelined requests into lines.
void BM_FramerPipelinedLines(benchmark::State& state)
{
    class Count : public CommandHandlerInterface {
    public:
        void handleCommand(const String& command) override { benchmark::DoNotOptimize(command.c_str()); }
    } handler;
    Qx3CommandBuffer framer(&handler);
    std::string chunk;
    for (int i = 0; i < 64; ++i) {
        chunk += "GET /MEDIA/XP/VIDEO.Source\r\n";
    }
    for (auto _ : state) {
        framer.append(chunk.c_str());
    }
    state.SetItemsProcessed(state.iterations() * 64);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(chunk.size()));
}
BENCHMARK(BM_FramerPipelinedLines);

} // namespace

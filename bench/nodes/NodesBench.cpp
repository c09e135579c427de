// Hot paths of every protocol request: resolving a path, reading a property as text, and a
// SET of an integer whose change runs one listener.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "nodes/NodeStructure.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/Qx3Node.hpp"

namespace {

constexpr int fanout = 4;
constexpr int depth = 6; // 4 + 16 + ... + 4096 = 5,460 nodes below the root

// Counts the changes of the property it listens to.
class Listener : public Property {
public:
    Listener() : Property("listener") {}
    void notify() override { benchmark::DoNotOptimize(++count); }
    Qx3ErrorCode setFromString(const char*, uint32_t) override { return Qx3Error::success; }
    Qx3ErrorCode toString(char* buffer, uint32_t size) override
    {
        copyBounded(buffer, size, "");
        return Qx3Error::success;
    }
    long count = 0;
};

struct Tree {
    Tree()
    {
        build(root, 1);
        NodeStructure::getInstance().setRootNode(&root);
        // The leaf of the last branch carries the properties.
        deepest = NodeStructure::getInstance().getNode(path);
        auto level = std::make_shared<PropertyInteger>("Level", 0);
        deepest->addProperty(level);
        level->addListener(&listener);
        integer = level;
    }
    ~Tree()
    {
        integer->removeListener(&listener);
        NodeStructure::getInstance().resetRoot();
    }

    void build(Qx3Node& parent, int level)
    {
        for (int i = 0; i < fanout; ++i) {
            std::string name = "NODE";
            name += std::to_string(i);
            auto child = std::make_shared<Qx3Node>(name.c_str());
            parent.addChild(child);
            ++nodes;
            if (level < depth) {
                build(*child, level + 1);
            }
        }
    }

    Qx3Node root{""};
    int nodes = 0;
    const std::string pathText = "/NODE3/NODE2/NODE1/NODE0/NODE3/NODE2";
    NodePath path{pathText.c_str()};
    std::shared_ptr<Qx3Node> deepest;
    std::shared_ptr<PropertyInteger> integer;
    Listener listener;
};

Tree& tree()
{
    static Tree instance;
    return instance;
}

void resolveParsedPath(benchmark::State& state)
{
    Tree& t = tree();
    for (auto _ : state) {
        benchmark::DoNotOptimize(NodeStructure::getInstance().getNode(t.path));
    }
    state.counters["nodes"] = t.nodes;
}
BENCHMARK(resolveParsedPath);

void parseAndResolvePath(benchmark::State& state)
{
    Tree& t = tree();
    for (auto _ : state) {
        NodePath path(t.pathText.c_str());
        benchmark::DoNotOptimize(NodeStructure::getInstance().getNode(path));
    }
}
BENCHMARK(parseAndResolvePath);

// QX3 GET of one property: resolve, snapshot (name, text form, flags) into a fresh list.
void getPropertyAsText(benchmark::State& state)
{
    Tree& t = tree();
    for (auto _ : state) {
        PropertySnapshotList list;
        NodeStructure::getInstance().getPropertySnapshot(t.path, "Level", list);
        benchmark::DoNotOptimize(list.at(0));
    }
}
BENCHMARK(getPropertyAsText);

// QX3 SET of an integer that changes every time, with one listener and the write-back.
void setIntegerWithListener(benchmark::State& state)
{
    Tree& t = tree();
    int n = 0;
    for (auto _ : state) {
        char value[Property::textBufferSize];
        value[0] = static_cast<char>('0' + (n++ & 1));
        value[1] = '\0';
        benchmark::DoNotOptimize(
            NodeStructure::getInstance().setProperty(t.path, "Level", value, 1, sizeof value));
    }
    state.counters["notified"] = static_cast<double>(t.listener.count);
}
BENCHMARK(setIntegerWithListener);

} // namespace

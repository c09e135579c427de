/*
 * Builds a fixed node tree of texts, typed properties and lambda methods under an unnamed root,
 * and installs it as the NodeStructure root for the object's lifetime. root_ owns the whole tree
 * through shared pointers, while NodeStructure only gets the raw root pointer, so the tree must
 * outlive every request served while it is installed. The destructor detaches the tree and resets
 * the static disabled-node count for the next test.
 */
#include "SystemTree.hpp"

#include <cstdio>

#include "nodes/NodeStructure.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyFloat.hpp"

namespace {

// The count passed to PropertyEnum with this table, 2, must match its number of entries.
const PropertyEnum::Entry kModes[] = {{0, "Auto"}, {1, "Manual"}};

using testtree::addNode;
using testtree::addText;
using testtree::answer;

} // namespace

SystemTree::SystemTree() : root_(std::make_shared<Qx3Node>(""))
{
    auto a = addNode(*root_, "A");
    a->setDescription("Node A");
    b_ = addText(*a, "B", "1");
    b_->setDescription("The B value");
    auto readOnly = std::make_shared<PropertyInteger>("RO", 5);
    readOnly->setReadOnly(true);
    a->addProperty(readOnly);
    a->addProperty(std::make_shared<PropertyBool>("On"));
    a->addProperty(std::make_shared<PropertyFloat>("Gain"));
    a->addProperty(std::make_shared<PropertyEnum>("Mode", kModes, 2));
    a->addProperty(std::make_shared<PropertyLimitedInteger>("Level", 0, 10));
    // Falls back to an empty x when no argument arrives, so a call without one answers "[]".
    a->addMethod(std::make_shared<LambdaMethod>("m", 1, "[x] Echoes x.",
                                                [](ArgumentList& arguments, char* result, uint32_t size) {
                                                    std::string text = "[";
                                                    text += arguments.count() > 0 ? arguments.at(0) : "";
                                                    text += "]";
                                                    return answer(result, size, text);
                                                }));
    a->addMethod(std::make_shared<LambdaMethod>("two", 2, "[x,y] Joins x and y.",
                                                [](ArgumentList& arguments, char* result, uint32_t size) {
                                                    std::string text = arguments.at(0);
                                                    text += "+";
                                                    text += arguments.at(1);
                                                    return answer(result, size, text);
                                                }));
    addNode(*a, "C");

    auto media = addNode(*root_, "MEDIA");
    auto xp = addNode(*media, "XP");
    addText(*xp, "Name", "Crosspoint");
    addText(*xp, "Kind", "matrix");
    auto video = addNode(*xp, "VIDEO");
    addText(*video, "SourcePortStatus", "I1", true);
    addText(*video, "DestinationConnectionList", "O1:I1", true);
    video->addProperty(std::make_shared<PropertyInteger>("Source", 0));
    video->addMethod(std::make_shared<LambdaMethod>(
        "connect", 2, "[in,out] Connects.",
        [](ArgumentList&, char* result, uint32_t size) { return answer(result, size, "OK"); }));
    auto preset = addNode(*media, "PRESET");
    addText(*preset, "Name", "Presets");
    addNode(*preset, "P1");
    auto secret = addNode(*media, "SECRET", true);
    addText(*secret, "Name", "Hidden");
    addNode(*secret, "S1");

    auto text = addNode(*root_, "TEXT");
    addText(*text, "Esc", escText);
    raw_ = addText(*text, "Raw", rawText);
    text->addProperty(std::make_shared<PropertyString>("Long", ""));
    text->addMethod(std::make_shared<LambdaMethod>(
        "lines", 0, "Answers lines.",
        [](ArgumentList&, char* result, uint32_t size) { return answer(result, size, callLines); }));

    addNode(*root_, "EMPTY");
    auto big = addNode(*root_, "BIG");
    // Names run from P00 to P39, which fit the 8-byte buffer; values cycle through the letters, so
    // i = 27 fills P27 with 'b'. The 40 values of 1900 characters come to 76000 bytes before any
    // framing.
    for (int i = 0; i < bigProperties; ++i) {
        char name[8];
        std::snprintf(name, sizeof(name), "P%02d", i);
        addText(*big, name, std::string(bigValueLength, static_cast<char>('a' + i % 26)).c_str());
    }
    // Its description "sync" is the text inside kSyncAnswer, the answer the wire helpers wait for
    // after each request.
    addNode(*root_, "SYNC")->setDescription("sync");
    // Installed only after every node is added, so no request can meet a half-built tree.
    NodeStructure::getInstance().setRootNode(root_.get());
}

// Detaches the tree before root_ is released after this body, so NodeStructure holds no pointer to
// freed nodes.
SystemTree::~SystemTree()
{
    NodeStructure::getInstance().resetRoot();
    Qx3Node::nodesDisabled = 0;
}

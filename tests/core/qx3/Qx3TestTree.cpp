/*
 * Builds a small QX3 node tree and makes its root the NodeStructure root for as long as the object
 * lives. Tests reach the interesting nodes, properties and the method m through the stored
 * pointers. removeB, removeC, removePresetName and makeMTakeTwoArguments change the tree for
 * single cases after construction. The destructor clears the root and the nodesDisabled flag,
 * undoing what a case may have set.
 */
#include "Qx3TestTree.hpp"

#include <cstdio>

#include "TestMain.hpp"
#include "nodes/NodeStructure.hpp"
#include "protocols/qx3/Qx3ProtocolSupport.hpp"

namespace {

// Evaluated during static initialization, so Qx3ProtocolSupport::install is handed to
// TestMain::atStart before any test runs. The bool is kept only for that side effect.
[[maybe_unused]] const bool installed = TestMain::atStart(&Qx3ProtocolSupport::install);

using testtree::addNode;
using testtree::addText;
using testtree::answer;

} // namespace

Qx3TestTree::Qx3TestTree() : root_(std::make_shared<Qx3Node>(""))
{
    a_ = addNode(*root_, "A");
    a_->setDescription("Node A");
    b_ = addText(*a_, "B", "1");
    b_->setDescription("The B value");
    auto ro = std::make_shared<PropertyInteger>("RO", 5);
    ro->setReadOnly(true);
    a_->addProperty(ro);
    m_ = std::make_shared<LambdaMethod>(
        "m", 1, "[x] Echoes x.", [this](ArgumentList& arguments, char* result, uint32_t size) {
            ++callsOfM_;
            lastArgument_ = arguments.count() > 0 ? arguments.at(0) : "<none>";
            return answer(result, size, "[" + lastArgument_ + "]");
        });
    a_->addMethod(m_);
    c_ = addNode(*a_, "C");

    auto media = addNode(*root_, "MEDIA");
    xp_ = addNode(*media, "XP");
    addText(*xp_, "Name", "Crosspoint");
    auto video = addNode(*xp_, "VIDEO");
    addText(*video, "SourcePortStatus", "none", true);
    source_ = std::make_shared<PropertyInteger>("Source", 0);
    video->addProperty(source_);
    video->addMethod(std::make_shared<LambdaMethod>(
        "switch", 2, "[in,out] Switches.",
        [](ArgumentList&, char* result, uint32_t size) { return answer(result, size, "OK"); }));
    preset_ = addNode(*media, "PRESET");
    presetName_ = addText(*preset_, "Name", "Presets");
    addNode(*preset_, "P1");
    // The last argument true marks SECRET, and DEBUG below, as entries listed only after SERVICE
    // ShowHidden=1.
    auto secret = addNode(*media, "SECRET", true);
    addText(*secret, "Name", "Hidden");
    addNode(*secret, "S1");

    auto text = addNode(*root_, "TEXT");
    addText(*text, "Esc", escText);
    addText(*text, "Raw", rawText);
    // Starts empty, so the size and overlong-line tests can check that a refused SET leaves it as
    // "".
    long_ = std::make_shared<PropertyString>("Long", "");
    text->addProperty(long_);
    text->addMethod(std::make_shared<LambdaMethod>(
        "lines", 0, "Answers lines.",
        [](ArgumentList&, char* result, uint32_t size) { return answer(result, size, callLines); }));

    addNode(*root_, "DEBUG", true);
    // root_ keeps ownership; NodeStructure gets only a raw pointer, which the destructor resets
    // before root_ is released.
    NodeStructure::getInstance().setRootNode(root_.get());
}

Qx3TestTree::~Qx3TestTree()
{
    NodeStructure::getInstance().resetRoot();
    Qx3Node::nodesDisabled = 0;
}

void Qx3TestTree::removeB()
{
    a_->removeProperty(b_);
}

void Qx3TestTree::removeC()
{
    a_->removeChild(c_);
}

void Qx3TestTree::removePresetName()
{
    preset_->removeProperty(presetName_);
}

// Replaces m with a two-argument method of the same name, and m_ then points at the new one. A
// CALL /A:m() passes one empty argument, so it is answered with E005.
void Qx3TestTree::makeMTakeTwoArguments()
{
    a_->removeMethod(m_);
    m_ = std::make_shared<LambdaMethod>("m", 2, "[x,y] Two.", [](ArgumentList&, char* result, uint32_t size) {
        return answer(result, size, "two");
    });
    a_->addMethod(m_);
}

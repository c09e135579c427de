#pragma once

#include <memory>
#include <string>

#include "TestNodeTree.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyString.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"

// The tree the QX3 tests run on, installed as the NodeStructure root for the lifetime of the
// object (and nodes enabled again afterwards):
//
//   /A            "Node A"; B text "1" (writable, "The B value"), RO integer 5 (read-only),
//                 m(x) answers "[x]" ("[x] Echoes x."); child C
//   /MEDIA        children XP and PRESET, hidden SECRET
//     /XP         Name "Crosspoint"; child VIDEO: SourcePortStatus text "none" (read-only),
//                 Source integer 0, switch(in,out) answers "OK"
//     /PRESET     Name "Presets"; child P1
//     /SECRET     hidden; Name "Hidden"; child S1
//   /TEXT         Esc text with every escaped character, Raw text with non-ASCII bytes,
//                 Long unbounded string; lines() answers text with line ends and a '}'
//   /DEBUG        hidden, no children
class Qx3TestTree {
public:
    static constexpr const char* escText = "a(b)\\c\t{x}#%\r\n";
    static constexpr const char* rawText = "caf\xC3\xA9\x01!";
    static constexpr const char* callLines = "one\r\n}\r\ntwo";

    Qx3TestTree();
    ~Qx3TestTree();
    Qx3TestTree(const Qx3TestTree&) = delete;
    Qx3TestTree& operator=(const Qx3TestTree&) = delete;

    Qx3Node& root() { return *root_; }
    Qx3Node& a() { return *a_; }
    Qx3Node& c() { return *c_; }
    Qx3Node& xp() { return *xp_; }
    Qx3Node& preset() { return *preset_; }
    PropertyText& b() { return *b_; }
    PropertyInteger& source() { return *source_; }
    PropertyString& longText() { return *long_; }
    // What the last m(x) was called with.
    const std::string& lastArgument() const { return lastArgument_; }
    int callsOfM() const { return callsOfM_; }

    // Variations some cases need.
    void removeB();
    void removeC();
    void removePresetName();
    void makeMTakeTwoArguments();

private:
    std::shared_ptr<Qx3Node> root_;
    std::shared_ptr<Qx3Node> a_;
    std::shared_ptr<Qx3Node> c_;
    std::shared_ptr<Qx3Node> xp_;
    std::shared_ptr<Qx3Node> preset_;
    std::shared_ptr<PropertyText> b_;
    std::shared_ptr<PropertyInteger> source_;
    std::shared_ptr<PropertyString> long_;
    std::shared_ptr<PropertyText> presetName_;
    std::shared_ptr<LambdaMethod> m_;
    std::string lastArgument_;
    int callsOfM_ = 0;
};

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TestNodeTree.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyString.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"

// The device tree the end-to-end tests drive, installed as the NodeStructure root while the
// object lives:
//
//   /A         "Node A": B text "1" ("The B value"), RO integer 5 (read-only), On bool,
//              Gain float, Mode enum Auto/Manual, Level integer 0..10; m(x) answers "[x]"
//              ("[x] Echoes x."), two(x,y) answers "x+y"; child C
//   /MEDIA     children XP, PRESET and the hidden SECRET
//     /XP      Name "Crosspoint", Kind "matrix"; child VIDEO: SourcePortStatus "I1" and
//              DestinationConnectionList "O1:I1" (both read-only), Source integer 0,
//              connect(in,out) answers "OK"
//     /PRESET  Name "Presets"; child P1
//     /SECRET  hidden; Name "Hidden"; child S1
//   /TEXT      Esc (every escaped character), Raw (non-ASCII bytes), Long string;
//              lines() answers text with line ends and a '}'
//   /EMPTY     no children
//   /BIG       40 text properties of 1900 characters: a listing of more than 64 KiB
//   /SYNC      "sync": what the test clients ask to know that an answer is complete
class SystemTree {
public:
    static constexpr const char* escText = "a(b)\\c\t{x}#%\r\n";
    static constexpr const char* rawText = "caf\xC3\xA9\x01!";
    static constexpr const char* callLines = "one\r\n}\r\ntwo";
    static constexpr int bigProperties = 40;
    static constexpr size_t bigValueLength = 1900;

    SystemTree();
    ~SystemTree();
    SystemTree(const SystemTree&) = delete;
    SystemTree& operator=(const SystemTree&) = delete;

    PropertyText& b() { return *b_; }
    PropertyText& raw() { return *raw_; }

private:
    std::shared_ptr<Qx3Node> root_;
    std::shared_ptr<PropertyText> b_;
    std::shared_ptr<PropertyText> raw_;
};

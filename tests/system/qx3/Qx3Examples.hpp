#pragma once

#include <string>
#include <vector>

// One request line (as sent, line end included) and the whole answer the protocol defines
// for it on the test tree.
struct Qx3Example {
    std::string name;
    std::string request;
    std::string answer;
};

// Every example line of the QX3 protocol's framing, execution, answers and parser, in an
// order that runs on one connection of a fresh server: rows that change the tree put it back.
std::vector<Qx3Example> qx3Examples();

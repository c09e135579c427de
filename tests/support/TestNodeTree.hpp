#pragma once

// Header-only: the tests that include it link core_nodes themselves.

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "nodes/Method.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"

// Building blocks of the node trees the QX3 tests run on.

// A method whose body is a lambda.
class LambdaMethod : public Method {
public:
    using Body = std::function<Qx3ErrorCode(ArgumentList&, char*, uint32_t)>;

    LambdaMethod(const char* name, uint32_t parameterCount, const char* description, Body body)
        : Method(name), parameterCount_(parameterCount), description_(description), body_(std::move(body))
    {
    }
    uint32_t getParameterCount() override { return parameterCount_; }
    const char* getDescription() override { return description_.c_str(); }
    Qx3ErrorCode execute(ArgumentList& arguments, char* result, uint32_t resultSize) override
    {
        return body_(arguments, result, resultSize);
    }

private:
    uint32_t parameterCount_;
    std::string description_;
    Body body_;
};

namespace testtree {

inline std::shared_ptr<Qx3Node> addNode(Qx3Node& parent, const char* name, bool hidden = false)
{
    auto node = std::make_shared<Qx3Node>(name);
    node->setHidden(hidden);
    parent.addChild(node);
    return node;
}

// A text property of up to 2047 characters.
inline std::shared_ptr<PropertyText> addText(Qx3Node& node, const char* name, const char* value,
                                             bool readOnly = false)
{
    auto property = std::make_shared<PropertyText>(name, value, 2047);
    property->setReadOnly(readOnly);
    node.addProperty(property);
    return property;
}

// A method's successful result.
inline Qx3ErrorCode answer(char* result, uint32_t size, const std::string& text)
{
    std::snprintf(result, size, "%s", text.c_str());
    return Qx3Error::success;
}

} // namespace testtree

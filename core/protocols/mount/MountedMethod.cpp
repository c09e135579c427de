/*
 * Exposes one remote method of a mounted node as a local method; help text and calls are both
 * forwarded to the node under the stored path.
 */
#include "protocols/mount/MountedMethod.hpp"

#include "nodes/Qx3Node.hpp"

MountedMethod::MountedMethod(Qx3Node* node, const char* path)
    : Method("MOUNTED_METHOD"), node_(node), path_(path != nullptr ? path : "")
{
}

const char* MountedMethod::getDescription()
{
    // The help text is rebuilt into a member on each call, so the returned pointer stays valid
    // until the next call.
    node_->describe(2, path_.c_str(), description_);
    return description_.c_str();
}

Qx3ErrorCode MountedMethod::execute(ArgumentList& arguments, char* result, uint32_t resultSize)
{
    String text;
    // Arguments "1" and "x" become "1,x"; with no arguments the remote call gets an empty text.
    for (uint32_t i = 0; i < arguments.count(); ++i) {
        if (i > 0) {
            text.append(',');
        }
        text += arguments.at(i);
    }
    return node_->callMethod(path_.c_str(), text.c_str(), result, resultSize);
}

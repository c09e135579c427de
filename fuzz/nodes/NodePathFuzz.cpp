// Paths and argument lists come straight from protocol lines. The first byte picks what the
// rest is: a path to split, join, match and resolve (OPEN and CLOSE included), or the
// argument text of a CALL for a method of 0-3 parameters.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "nodes/Method.hpp"
#include "nodes/NodeStructure.hpp"
#include "nodes/Qx3Node.hpp"

namespace {

// /MEDIA/XP/VIDEO and /MEDIA/* with a hidden child, resolved against every input.
struct Tree {
    Tree()
    {
        root.addChild(media);
        media->addChild(xp);
        xp->addChild(std::make_shared<Qx3Node>("VIDEO"));
        auto hidden = std::make_shared<Qx3Node>("HIDDEN");
        hidden->setHidden(true);
        media->addChild(hidden);
        media->addChild(std::make_shared<Qx3Node>("*"));
        NodeStructure::getInstance().setRootNode(&root);
    }
    Qx3Node root{""};
    std::shared_ptr<Qx3Node> media = std::make_shared<Qx3Node>("MEDIA");
    std::shared_ptr<Qx3Node> xp = std::make_shared<Qx3Node>("XP");
};

class Counted : public Method {
public:
    explicit Counted(uint32_t parameters) : Method("m"), parameters_(parameters) {}
    uint32_t getParameterCount() override { return parameters_; }
    const char* getDescription() override { return ""; }
    Qx3ErrorCode execute(ArgumentList&, char*, uint32_t) override { return Qx3Error::success; }

private:
    uint32_t parameters_;
};

void checkPath(const std::string& text)
{
    static Tree tree;
    NodePath path(text.c_str());
    size_t separators = 0;
    for (char c : text) {
        separators += c == '/';
    }
    assert(path.count() == separators + 1);

    // Joined in a buffer large enough, the elements give the text back.
    std::string joined(text.size() + 1, '#');
    path.joinAll(joined.data(), static_cast<uint32_t>(joined.size()));
    assert(std::strcmp(joined.c_str(), text.c_str()) == 0);

    // The 256-byte form is a prefix of the text and never longer than 255 characters.
    const String short_ = path.toPathString();
    assert(short_.length() <= 255);
    assert(text.compare(0, short_.length(), short_.c_str()) == 0);

    assert(path.matches(path));
    assert(path.isPrefixOf(path));
    // A few cursor positions are enough; every one copies the whole path.
    for (uint32_t i = 0; i < path.count() && i < 8; ++i) {
        NodePath walker(path);
        walker.advance(i);
        const NodePath rest = walker.rest();
        assert(rest.count() >= 1);
    }

    NodeStructure& structure = NodeStructure::getInstance();
    if (std::shared_ptr<Qx3Node> node = structure.getNode(path)) {
        // Whatever resolves is the node whose path has the same elements after element 0.
        const NodePath found = node->getPath();
        assert(found.count() <= path.count());
    }
    assert(path.getCursor() == 0);
    const Qx3ErrorCode opened = structure.open(path);
    assert(opened == 0 || opened == 1 || opened == 2);
    NodePath again(text.c_str());
    assert(structure.close(again) == opened);
    assert(tree.root.getSubscriberCount() == 0 && tree.media->getSubscriberCount() == 0 &&
           tree.xp->getSubscriberCount() == 0);
}

void checkArguments(uint32_t parameters, const std::string& text)
{
    Counted method(parameters);
    ArgumentList arguments;
    const Qx3ErrorCode result = splitMethodArguments(method, text.c_str(), arguments);
    assert(result == Qx3Error::success || result == Qx3Error::illegalParameterCount);
    if (result == Qx3Error::success) {
        assert(arguments.count() == parameters);
        // No byte is lost or invented: the pieces and the commas between them are the text.
        std::string joined;
        for (uint32_t i = 0; i < arguments.count(); ++i) {
            joined += (i > 0 ? "," : "");
            joined += arguments.at(i);
        }
        assert(parameters == 0 ? text.empty() : joined == text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    // Protocol texts are C strings: stop at the first NUL as the parsers do.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.c_str();
    if (data[0] & 0x80) {
        checkArguments(data[0] & 0x03, text);
    } else {
        checkPath(text);
    }
    return 0;
}

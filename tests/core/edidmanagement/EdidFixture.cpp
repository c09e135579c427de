/*
 * Provides the helpers and fixture plumbing the EDID management tests share: byte and text views
 * of EDID handles and properties, a board writer that records what it is sent, a settings database
 * with both EDID models published as globals, and a fixture that hangs an EdidManagement under a
 * root node. EdidDatabase opens in its constructor and unpublishes the globals before its models
 * are destroyed. EdidManagementFixture::restart drops the management, restarts the database and
 * then makes a new management, so the new one loads from the same settings file.
 */
#include "EdidFixture.hpp"

#include <cstdio>
#include <cstring>

#include "edid/FactoryEdidSynthesis.hpp"
#include "edid/FactoryEdidTable.hpp"
#include "nodes/NodePath.hpp"

Bytes slotBytes(const EdidHandle& edid)
{
    // Copies the whole kEdidBufferSize buffer rather than only the blocks in use, so comparisons
    // also catch changes in later blocks.
    return Bytes(edid.bytes(), edid.bytes() + kEdidBufferSize);
}

OwnedEdid::OwnedEdid(const Bytes& data)
{
    // Copies at most kEdidBufferSize bytes. A shorter input leaves the rest of bytes_ at its zero
    // initialiser, and a longer one is cut. The copy comes before edidInit so the handle is set up
    // over the final contents.
    std::memcpy(bytes_, data.data(), data.size() < kEdidBufferSize ? data.size() : kEdidBufferSize);
    edidInit(edid_, bytes_);
}

Bytes builtInEdid(uint32_t builtInIndex)
{
    OwnedEdid edid;
    // Synthesises into a zeroed buffer, so any bytes the synthesis leaves untouched compare as
    // zero in slotBytes.
    synthesizeFactoryEdid(FactoryEdidParams("QXR", 1), edid.edid(), builtInIndex);
    return slotBytes(edid.edid());
}

Bytes builtInDisplayIdBlock()
{
    // Scans the product's factory list in order and takes the first entry whose caps report
    // DisplayID. The block is copied into the returned Bytes while edid is still in scope.
    for (uint32_t i = 0; i < productFactoryEdidCount; ++i) {
        if (capsHasDisplayId(factoryEdidCaps(productFactoryEdids[i]))) {
            OwnedEdid edid(builtInEdid(productFactoryEdids[i]));
            const uint8_t* block = edidDisplayIdBlock(edid.edid());
            return Bytes(block, block + kEdidBlockSize);
        }
    }
    // Empty when no product entry carries a DisplayID; callers assert the size before using it.
    return {};
}

std::string hexOf(const Bytes& bytes)
{
    std::string text;
    char pair[3];
    for (uint8_t byte : bytes) {
        // pair holds two digits plus the terminator, and %02X gives upper case, so 0x0A becomes
        // "0A".
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

std::string propertyText(Qx3Node& node, const char* name)
{
    Property* property = node.findProperty(name);
    if (property == nullptr) {
        // A distinct marker, so a missing property never equals an empty text value.
        return "<absent>";
    }
    // Zero-filled, so the result ends at a null even if toString writes nothing; the size bounds
    // what toString may write.
    char text[4096] = {};
    property->toString(text, sizeof text);
    return text;
}

ErrorCode RecordingWriter::write(uint32_t index, const EdidHandle& edid)
{
    // Refused indexes get the failure code and leave no entry in writes, so writes lists only
    // accepted board writes.
    if (failing.count(index) != 0) {
        return failure;
    }
    writes.emplace_back(index, slotBytes(edid));
    return ErrorCode::success;
}

EdidDatabase::EdidDatabase()
{
    open();
}

EdidDatabase::~EdidDatabase()
{
    close();
}

void EdidDatabase::open()
{
    // The models are made fresh on each open and published only after both inits pass. An ASSERT
    // failure returns from open early, leaving the globals unchanged.
    edids = std::make_unique<EdidDatabaseModel>();
    displayIds = std::make_unique<DisplayIdDatabaseModel>();
    ASSERT_EQ(edids->init(*store.database), 0);
    ASSERT_EQ(displayIds->init(*store.database), 0);
    EdidDatabaseModel::setGlobal(edids.get());
    DisplayIdDatabaseModel::setGlobal(displayIds.get());
}

void EdidDatabase::close()
{
    // Unpublishes the globals before resetting the models so no global pointer outlives its model.
    EdidDatabaseModel::setGlobal(nullptr);
    DisplayIdDatabaseModel::setGlobal(nullptr);
    edids.reset();
    displayIds.reset();
}

void EdidDatabase::restart()
{
    close();
    // The models are closed before the store restarts and are reopened on it afterwards.
    store.restart();
    open();
}

ErrorCode EdidManagementFixture::make(uint32_t inputs, uint32_t outputs)
{
    root = std::make_shared<Qx3Node>("");
    management = std::make_shared<EdidManagement>(100, outputs, inputs, productFactoryEdids,
                                                  productFactoryEdidCount, EdidManagement::defaultEdid);
    management->setLog(&log);
    root->addChild(management);
    // The init result is returned rather than asserted, so tests can examine failed inits.
    return management->init(true);
}

void EdidManagementFixture::drop()
{
    // Guarded so drop also works when make never ran or drop already ran.
    if (root && management) {
        root->removeChild(management);
    }
    management.reset();
    root.reset();
}

ErrorCode EdidManagementFixture::restart(uint32_t inputs, uint32_t outputs)
{
    drop();
    database.restart();
    return make(inputs, outputs);
}

Qx3ErrorCode EdidManagementFixture::call(const char* method, const char* argument)
{
    // The method's text result is discarded; only the code is returned.
    char result[64] = {};
    return management->callMethod(method, argument, result, sizeof result);
}

Qx3Node* EdidManagementFixture::node(const std::string& path)
{
    NodePath nodePath(path.c_str());
    return root->findNode(nodePath);
}

Qx3ErrorCode EdidManagementFixture::callOn(const std::string& path, const char* method, const char* argument)
{
    Qx3Node* target = node(path);
    if (target == nullptr) {
        // An unknown path gives notExists without calling anything.
        return Qx3Error::notExists;
    }
    char result[64] = {};
    return target->callMethod(method, argument, result, sizeof result);
}

std::string EdidManagementFixture::storedStatus()
{
    const auto rows = database.rows("SELECT value FROM props WHERE prop='EdidStatus';");
    return rows.empty() ? "<none>" : rows.front();
}

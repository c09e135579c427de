#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "RecordingLog.hpp"
#include "SettingsStore.hpp"
#include "TempRoot.hpp"
#include "edid/EdidDatabaseModels.hpp"
#include "edid/EdidManagement.hpp"
#include "edid/EdidStorageInterfaces.hpp"
#include "nodes/Qx3Node.hpp"

using Bytes = std::vector<uint8_t>;

// 384 bytes of a handle.
Bytes slotBytes(const EdidHandle& edid);
// The first 384 bytes of data in a handle of its own (zeros after a shorter one).
class OwnedEdid {
public:
    explicit OwnedEdid(const Bytes& data = {});
    EdidHandle& edid() { return edid_; }
    uint8_t* bytes() { return bytes_; }

private:
    uint8_t bytes_[kEdidBufferSize] = {};
    EdidHandle edid_;
};

// A built-in EDID as the factory slots hold it.
Bytes builtInEdid(uint32_t builtInIndex);
// The DisplayID block (tag 0x70) of the first built-in EDID of the product list carrying one.
Bytes builtInDisplayIdBlock();
// Upper-case hex of bytes, as binary properties print them.
std::string hexOf(const Bytes& bytes);
// A property's text form.
std::string propertyText(Qx3Node& node, const char* name);

// The input boards as the management sees them: every write recorded; indexes in failing refused
// with failure.
class RecordingWriter : public EdidStorageWriteInterface {
public:
    ErrorCode write(uint32_t index, const EdidHandle& edid) override;
    void addWriteCallback(EdidStorageWriteCallbackInterface*) override {}

    std::vector<std::pair<uint32_t, Bytes>> writes;
    std::set<uint32_t> failing;
    ErrorCode failure{1};
};

// The settings store with both EDID models published, below a TempRoot.
class EdidDatabase {
public:
    EdidDatabase();
    ~EdidDatabase();
    void open();
    void close();
    void restart();
    std::vector<std::string> rows(const char* sql) { return store.rows(sql); }

    TempRoot root;
    SettingsStore store{root};
    std::unique_ptr<EdidDatabaseModel> edids;
    std::unique_ptr<DisplayIdDatabaseModel> displayIds;
};

// An EDID management under a root node, on the settings store, logging into log.
class EdidManagementFixture : public testing::Test {
protected:
    void TearDown() override { drop(); }

    // Builds and initialises one with the frame's counts; the init's result.
    ErrorCode make(uint32_t inputs = 8, uint32_t outputs = 8);
    void drop();
    // A new daemon on the same settings file.
    ErrorCode restart(uint32_t inputs = 8, uint32_t outputs = 8);
    Qx3ErrorCode call(const char* method, const char* argument);
    Qx3ErrorCode callOn(const std::string& path, const char* method, const char* argument);
    std::string status() { return propertyText(*management, "EdidStatus"); }
    std::string storedStatus();
    Qx3Node* node(const std::string& path);

    EdidDatabase database;
    RecordingLog log;
    std::shared_ptr<Qx3Node> root;
    std::shared_ptr<EdidManagement> management;
};

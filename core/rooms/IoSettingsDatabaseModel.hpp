#pragma once

#include <cstdint>
#include <functional>

#include "Lock/Lock.hpp"
#include "nodes/Database.hpp"

// The table `iosettings`: one value per physical port, layer, node path and property. Made and
// prepared at every start; nothing in the running system writes or reads a row yet.
class IoSettingsDatabaseModel : public Database::Model {
public:
    static const char* const schema;
    using Visitor = std::function<void(const char* node, const char* property, const char* value)>;

    static void setGlobal(IoSettingsDatabaseModel* model);
    static IoSettingsDatabaseModel* getGlobal();

    IoSettingsDatabaseModel() = default;
    ~IoSettingsDatabaseModel() override = default;

    const char* getSchema() override;
    int prepareStatements(Database& database) override;

    // As IoNamesDatabaseModel::getValue.
    virtual int getValue(uint32_t port, uint8_t layer, const char* node, const char* property, char* buffer,
                         uint32_t size);
    virtual int setValue(uint32_t port, uint8_t layer, const char* node, const char* property,
                         const char* value);
    // One visitor call per row; 0 or -1.
    virtual int listValues(uint32_t port, uint8_t layer, const Visitor& visitor);
    // Rows of the ports first .. first + count - 1.
    virtual int listValuesInRange(uint32_t first, uint32_t count, const Visitor& visitor);
    virtual int deleteValue(uint32_t port, uint8_t layer, const char* node, const char* property);
    virtual int deleteValues(uint32_t port, uint8_t layer);

private:
    int visit(Database::Statement& statement, const Visitor& visitor);

    Mutex mutex_;
    Database::Statement select_;
    Database::Statement insert_;
    Database::Statement selectPort_;
    Database::Statement selectRange_;
    Database::Statement deletePort_;
    Database::Statement delete_;
};

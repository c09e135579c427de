#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "RecordingLog.hpp"
#include "TempRoot.hpp"
#include "nodes/Database.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyDatabaseModel.hpp"

// The settings store as the boot makes it, on /root/zr2.db below a TempRoot: one Database,
// the global PropertyDatabaseModel, and a recording log for failed saves. restart() drops
// both and opens the same file again, as a new daemon would.
class SettingsStore {
public:
    explicit SettingsStore(const TempRoot& root) : root_(root)
    {
        root_.makeParent(Database::settingsFile);
        PropertyPersistence::setLog(&log);
        open();
    }

    ~SettingsStore()
    {
        close();
        PropertyPersistence::setLog(nullptr);
    }

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    void restart()
    {
        close();
        open();
    }

    std::string hostFile() const { return root_.hostPath(Database::settingsFile); }

    // Every row of a query, columns joined by '|'; NULL reads "NULL".
    std::vector<std::string> rows(const char* sql)
    {
        std::vector<std::string> result;
        char* error = nullptr;
        const int status = database->exec(
            sql,
            [](void* target, int columns, char** values, char**) {
                std::string row;
                for (int i = 0; i < columns; ++i) {
                    row += (i > 0 ? "|" : "");
                    row += values[i] != nullptr ? values[i] : "NULL";
                }
                static_cast<std::vector<std::string>*>(target)->push_back(row);
                return 0;
            },
            &result, &error);
        EXPECT_EQ(status, 0) << sql << ": " << (error != nullptr ? error : "");
        sqlite3_free(error);
        return result;
    }

    RecordingLog log;
    std::unique_ptr<Database> database;
    std::unique_ptr<PropertyDatabaseModel> model;

private:
    void open()
    {
        database = std::make_unique<Database>();
        model = std::make_unique<PropertyDatabaseModel>();
        ASSERT_EQ(database->open(Database::settingsFile, false, nullptr, false), 0);
        ASSERT_EQ(model->init(*database), 0);
        PropertyDatabaseModel::setGlobal(model.get());
    }

    void close()
    {
        PropertyDatabaseModel::setGlobal(nullptr);
        model.reset();
        database.reset();
    }

    const TempRoot& root_;
};

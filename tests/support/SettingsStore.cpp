/*
 * A test fixture that opens the settings database file below a TempRoot and installs its model as
 * the global PropertyDatabaseModel. The same file can be closed and reopened to simulate a daemon
 * restart. rows() runs raw SQL against it so tests can check what was persisted.
 */
#include "SettingsStore.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "nodes/PropertyDatabaseContainer.hpp"

SettingsStore::SettingsStore(const TempRoot& root) : SettingsStore(root, log)
{
}

SettingsStore::SettingsStore(const TempRoot& root, Log& saveLog) : root_(root)
{
    root_.makeParent(Database::settingsFile);
    // The save log is installed before opening, so failures during the model's init are already
    // recorded.
    PropertyPersistence::setLog(&saveLog);
    open();
}

SettingsStore::~SettingsStore()
{
    close();
    PropertyPersistence::setLog(nullptr);
}

void SettingsStore::open()
{
    database = std::make_unique<Database>();
    model = std::make_unique<PropertyDatabaseModel>();
    // ASSERT_EQ returns from open() on failure, so a database that fails to open is never given to
    // the model and no global is set.
    ASSERT_EQ(database->open(Database::settingsFile, false, nullptr, false), 0);
    ASSERT_EQ(model->init(*database), 0);
    PropertyDatabaseModel::setGlobal(model.get());
}

void SettingsStore::close()
{
    // The global is cleared first, so nothing reaches the model while it and its database are
    // being destroyed.
    PropertyDatabaseModel::setGlobal(nullptr);
    model.reset();
    database.reset();
}

void SettingsStore::restart()
{
    close();
    open();
}

std::vector<std::string> SettingsStore::rows(const char* sql)
{
    std::vector<std::string> result;
    char* error = nullptr;
    const int status = database->exec(
        sql,
        [](void* target, int columns, char** values, char**) {
            std::string row;
            for (int i = 0; i < columns; ++i) {
                row += (i > 0 ? "|" : "");
                // A row holding 1 and NULL reads "1|NULL".
                row += values[i] != nullptr ? values[i] : "NULL";
            }
            static_cast<std::vector<std::string>*>(target)->push_back(row);
            return 0;
        },
        &result, &error);
    EXPECT_EQ(status, 0) << sql << ": " << (error != nullptr ? error : "");
    // The error text is freed whether or not one was set; sqlite3_free does nothing when given a
    // null pointer.
    sqlite3_free(error);
    return result;
}

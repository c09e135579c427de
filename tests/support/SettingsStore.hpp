#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Log/Log.hpp"
#include "RecordingLog.hpp"
#include "TempRoot.hpp"
#include "nodes/Database.hpp"
#include "nodes/PropertyDatabaseModel.hpp"

// The settings store as the boot makes it, on /root/zr2.db below a TempRoot: one Database and
// the global PropertyDatabaseModel, opened at once, with failed saves logged to `log` or to the
// given one. restart() drops both and opens the same file again, as a new daemon would.
class SettingsStore {
public:
    explicit SettingsStore(const TempRoot& root);
    SettingsStore(const TempRoot& root, Log& saveLog);
    ~SettingsStore();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    void open();
    void close();
    void restart();

    std::string hostFile() const { return root_.hostPath(Database::settingsFile); }

    // Every row of a query, columns joined by '|'; NULL reads "NULL".
    std::vector<std::string> rows(const char* sql);

    RecordingLog log;
    std::unique_ptr<Database> database;
    std::unique_ptr<PropertyDatabaseModel> model;

private:
    const TempRoot& root_;
};

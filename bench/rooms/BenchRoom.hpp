/*
 * Builds a throwaway router room for benchmarks: a unique directory below base holds the settings
 * file, the database and its two models are made global, and CrosspointManagement sets up a
 * chipless video layer and the room nodes under root_. Every early return leaves room_ null, so
 * ok() is false unless the room node was reached. The destructor clears the globals, destroys the
 * layer and deletes the directory, so two live rooms would share and tear down the same
 * process-wide state.
 */
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "nodes/Database.hpp"
#include "nodes/PropertyDatabaseModel.hpp"
#include "nodes/Qx3Node.hpp"
#include "rooms/CrosspointManagement.hpp"
#include "rooms/IoNamesDatabaseModel.hpp"
#include "rooms/RoomNameNode.hpp"
#include "rooms/XPNode.hpp"

// The router room as the boot builds it, with a video layer of n x n ports that drives no
// chips, every output fed by input 1, the switch delay at 0, and the settings file in a fresh
// directory below base (a disk directory or tmpfs). Removed afterwards.
class BenchRoom {
public:
    BenchRoom(uint16_t ports, const char* base)
    {
        char pattern[256];
        // A base long enough to cut off the XXXXXX suffix makes mkdtemp fail, and the room stays
        // not ok.
        std::snprintf(pattern, sizeof pattern, "%s/zr2s-bench-XXXXXX", base);
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        // Set only once the directory exists, so the destructor deletes nothing when mkdtemp
        // failed.
        directory_ = pattern;
        const std::string rootDirectory = directory_ + "/root";
        if (mkdir(rootDirectory.c_str(), 0755) != 0) {
            return;
        }
        // Overwrites ZR2S_ROOT for the whole process, before the settings file is opened.
        setenv("ZR2S_ROOT", directory_.c_str(), 1);
        if (database_.open(Database::settingsFile, false, nullptr, false) != 0 ||
            properties_.init(database_) != 0 || names_.init(database_) != 0) {
            return;
        }
        PropertyDatabaseModel::setGlobal(&properties_);
        IoNamesDatabaseModel::setGlobal(&names_);
        management_ = std::make_unique<CrosspointManagement>(&database_, nullptr);
        management_->init(ports, ports, nullptr, std::make_unique<NoHdcpManager>(), nullptr);
        management_->enableLayer(LayerType_video);
        management_->initLayers(false);
        PhysicalCrosspointManager::instance()
            .getPhysicalCrosspoint(LayerType_video)
            ->loadStartupState(PhysicalCrosspoint::StartupFirstSource);
        if (!management_->createRoomNodeStructure(&root_)) {
            return;
        }
        room_ = dynamic_cast<RoomNameNode*>(management_->getRoomNode("MEDIA"));
        std::string zero = "0";
        // A delay of "0" through the room's debug settings keeps benchmark switches from waiting.
        room_->getXpNode()->getDebugSettings()->setProperty("XpSwitchDelayMs", zero.data(), 1, 0);
    }

    ~BenchRoom()
    {
        // Management is released first, before the layer it used is destroyed and the global
        // models are cleared.
        management_.reset();
        PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
        manager.destroyLayer(LayerType_video);
        PhysicalCrosspointManager::setLayerEnabled(LayerType_video, false);
        IoNamesDatabaseModel::setGlobal(nullptr);
        PropertyDatabaseModel::setGlobal(nullptr);
        if (!directory_.empty()) {
            const std::string command = "rm -rf '" + directory_ + "'";
            // A failed removal is only reported, since this runs in a destructor.
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "could not remove %s\n", directory_.c_str());
            }
        }
    }

    // A copy would clear the globals and delete the same directory a second time.
    BenchRoom(const BenchRoom&) = delete;
    BenchRoom& operator=(const BenchRoom&) = delete;

    bool ok() const { return room_ != nullptr; }
    RoomNameNode& room() { return *room_; }
    Qx3Node& root() { return root_; }
    LogicalCrosspoint& video() { return *room_->getLogicalCrosspoint(LayerType_video); }

private:
    std::string directory_;
    Database database_;
    PropertyDatabaseModel properties_;
    IoNamesDatabaseModel names_;
    Qx3Node root_{""};
    std::unique_ptr<CrosspointManagement> management_;
    RoomNameNode* room_ = nullptr;
};

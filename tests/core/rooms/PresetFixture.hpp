/*
 * Provides the shared fixture for the preset and salvo tests and a property model whose writes can
 * be made to fail. FailingPropertyModel passes each set or delete to the base model unless the
 * matching predicate is set and returns true for that property name, in which case it answers -1.
 * A test installs it with PropertyDatabaseModel::setGlobal, and TearDown puts the store's model
 * back. PresetFixture starts the room with only the video layer and switches every output to input
 * 1. Its helpers call node methods, read and set properties, and collect a node's stored
 * prop=value rows from the nodes and props tables.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "RoomsFixture.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/PhysicalPort.hpp"
#include "nodes/PropertyDatabaseModel.hpp"
#include "rooms/PresetConfigProperty.hpp"
#include "rooms/PresetNameNode.hpp"
#include "rooms/PresetNode.hpp"

// A property model on the same database whose writes fail where the test says so.
class FailingPropertyModel : public PropertyDatabaseModel {
public:
    int setValue(int32_t nodeId, const char* prop, const char* value) override
    {
        // An empty std::function counts as no failure, so the model behaves like the base until a
        // test assigns a predicate.
        return failSet && failSet(prop) ? -1 : PropertyDatabaseModel::setValue(nodeId, prop, value);
    }
    int deleteValue(int32_t nodeId, const char* prop) override
    {
        return failDelete && failDelete(prop) ? -1 : PropertyDatabaseModel::deleteValue(nodeId, prop);
    }

    std::function<bool(const char*)> failSet;
    std::function<bool(const char*)> failDelete;
};

// The router room's video layer on an 8x8 frame, every output fed by input 1, and the PRESET
// and SALVO nodes reached as a client reaches them.
class PresetFixture : public RoomsFixture {
protected:
    void SetUp() override
    {
        RoomsFixture::SetUp();
        createLayers({LayerType_video});
        restartRoom();
        ASSERT_EQ(0u, video->switchAll(String("I1")));
        // failing is initialised on the store's database here but becomes the global model only
        // when a test installs it.
        ASSERT_EQ(0, failing.init(*store.database));
    }

    void TearDown() override
    {
        // Restoring the store's model here covers a test that stops on an assertion before
        // restoring it itself.
        PropertyDatabaseModel::setGlobal(store.model.get());
        RoomsFixture::TearDown();
    }

    void restartRoom()
    {
        room = start();
        ASSERT_NE(nullptr, room);
        video = room->getLogicalCrosspoint(LayerType_video);
        ASSERT_NE(nullptr, video);
        // noSwitchDelay is applied after every start because each start yields a new room.
        noSwitchDelay(*room);
    }

    struct Answer {
        Qx3ErrorCode code;
        std::string text;
        bool operator==(const Answer& other) const { return code == other.code && text == other.text; }
    };

    static Answer call(Qx3Node* node, const char* method, const std::string& argument)
    {
        // A null node answers notExists without calling anything; a method that writes no text
        // leaves result empty.
        char result[256] = "";
        if (node == nullptr) {
            return {Qx3Error::notExists, "<no node>"};
        }
        const Qx3ErrorCode code = node->callMethod(method, argument.c_str(), result, sizeof result);
        return {code, result};
    }

    Qx3Node* presets() { return room->getPresetNode(); }
    Qx3Node* salvos() { return room->getSalvoNode(); }
    Qx3Node* preset(const char* name) { return room->getPresetNode()->getChild(name).get(); }
    Qx3Node* salvo(const char* name) { return room->getSalvoNode()->getChild(name).get(); }

    static std::string get(Qx3Node* node, const char* property)
    {
        Property* found = node != nullptr ? node->findProperty(property) : nullptr;
        char buffer[Property::textBufferSize] = "<none>";
        if (found != nullptr) {
            found->toString(buffer, sizeof buffer);
        }
        return buffer;
    }

    static Qx3ErrorCode set(Qx3Node* node, const char* property, std::string value)
    {
        return node->setProperty(property, value.data(), static_cast<uint32_t>(value.size()), 0);
    }

    // The stored texts of a preset or salvo: "prop=value", in name order.
    std::vector<std::string> stored(const std::string& parent, const std::string& name)
    {
        // props rows are joined to their node by id, the node is picked by parent path and name,
        // and ORDER BY prop gives a stable order.
        const std::string sql =
            "SELECT p.prop || '=' || p.value FROM props p JOIN nodes n ON p.nodeid = n.id "
            "WHERE n.parent = '" +
            parent + "' AND n.name = '" + name + "' ORDER BY p.prop";
        return store.rows(sql.c_str());
    }

    std::string destinations() { return PresetNameNode::buildDestinationText(*video); }

    RoomNameNode* room = nullptr;
    LogicalCrosspoint* video = nullptr;
    FailingPropertyModel failing;
};

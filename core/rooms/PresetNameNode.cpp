/*
 * Keeps one preset or salvo of a room: for every layer bit in layerMask_, a Source and a
 * Destination PresetText sized from the room's logical crosspoint for that layer. init fills the
 * texts from the database, from the live crosspoint state, or from another node. save records the
 * live state again, load applies the texts to the crosspoints, and addLayer and deleteLayer change
 * the layer set. Every recording holds the text locks and the crosspoint lock around one database
 * transaction, committed once for all its layers. Methods are added once; save is offered only to
 * presets.
 */
#include "rooms/PresetNameNode.hpp"

#include <cstdio>
#include <cstring>

#include "Lock/ScopedLock.hpp"
#include "crosspoint/CrosspointLog.hpp"
#include "crosspoint/Layer.hpp"
#include "crosspoint/LayerType.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "crosspoint/PhysicalPort.hpp"
#include "nodes/Database.hpp"
#include "rooms/CrosspointManagement.hpp"
#include "rooms/PresetConfigProperty.hpp"
#include "rooms/RoomNameNode.hpp"

namespace {

// A source item is one mute letter, and a destination item holds the mute letter and its source
// names.
constexpr uint8_t kSourceItemLength = 1;
constexpr uint8_t kDestinationItemLength = 5;

// Writes only into a non-null, non-empty buffer; snprintf cuts a longer text to fit.
void answer(char* result, uint32_t resultSize, const char* text)
{
    if (result != nullptr && resultSize > 0) {
        std::snprintf(result, resultSize, "%s", text);
    }
}

// The layer type of an upper-case layer name, exact and case-sensitive; -1 for none.
int layerOfName(const char* name)
{
    for (uint32_t layer = 0; layer < kLayerTypeCount && name != nullptr; ++layer) {
        if (std::strcmp(name, layerTypeName(static_cast<LayerType>(layer))) == 0) {
            return static_cast<int>(layer);
        }
    }
    return -1;
}

// A missing argument becomes "", so layerOfName never receives null.
const char* firstArgument(ArgumentList& arguments)
{
    const char* text = arguments.at(0);
    return text != nullptr ? text : "";
}

// For example, a layer's display name followed by "Source" names its source text.
std::string textName(uint8_t layer, const char* role)
{
    return std::string(layerTypeDisplayName(static_cast<LayerType>(layer))) + role;
}

} // namespace

// Bit n of layerMask selects layer type n; the loops read only bits below RoomConfig::layerCount.
PresetNameNode::PresetNameNode(const char* name, uint32_t layerMask, RoomConfig* room)
    : Qx3Node(name), room_(room), layerMask_(layerMask)
{
}

// Texts are only detached from the node here; their database rows are not erased.
PresetNameNode::~PresetNameNode()
{
    for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
        removeTexts(layer);
    }
    if (methodsAdded_) {
        removeMethod(&load_);
        removeMethod(&save_);
        removeMethod(&addLayer_);
        removeMethod(&deleteLayer_);
    }
}

// Any node not directly under a node named PRESET counts as a salvo, including one with no parent
// yet.
bool PresetNameNode::isSalvo() const
{
    const Qx3Node* parent = getParent();
    return parent == nullptr || std::strcmp(parent->getName(), "PRESET") != 0;
}

PresetText* PresetNameNode::getSource(uint8_t layer) const
{
    return layer < RoomConfig::layerCount ? sources_[layer].get() : nullptr;
}

PresetText* PresetNameNode::getDestination(uint8_t layer) const
{
    return layer < RoomConfig::layerCount ? destinations_[layer].get() : nullptr;
}

// Null when the room, its room node or that layer's crosspoint is missing; callers then pass the
// layer over.
LogicalCrosspoint* PresetNameNode::crosspoint(uint8_t layer) const
{
    RoomNameNode* roomNode = room_ != nullptr ? room_->getRoomNameNode() : nullptr;
    return roomNode != nullptr ? roomNode->getLogicalCrosspoint(layer) : nullptr;
}

// Locks follow layer order, source before destination, and are released when held is destroyed.
void PresetNameNode::lockTexts(std::vector<std::unique_ptr<ScopedLock>>& held)
{
    for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
        for (PresetText* text : {sources_[layer].get(), destinations_[layer].get()}) {
            if (text != nullptr) {
                held.push_back(std::make_unique<ScopedLock>(text->getLock()));
            }
        }
    }
}

// The item counts come from the crosspoint's source and destination port counts at creation time.
void PresetNameNode::createTexts(uint8_t layer)
{
    LogicalCrosspoint* layerCrosspoint = crosspoint(layer);
    if (layerCrosspoint == nullptr) {
        return;
    }
    // Each one only when missing: a failed deleteLayer may have taken the Source text alone.
    if (!sources_[layer]) {
        sources_[layer] = std::make_shared<PresetText>(
            textName(layer, "Source").c_str(), layerCrosspoint->getSourcePortCount(), kSourceItemLength);
        addProperty(sources_[layer]);
    }
    if (!destinations_[layer]) {
        destinations_[layer] =
            std::make_shared<PresetText>(textName(layer, "Destination").c_str(),
                                         layerCrosspoint->getDestinationPortCount(), kDestinationItemLength);
        addProperty(destinations_[layer]);
    }
}

// Detaches the layer's texts from the node without erasing their stored rows, unlike deleteLayer.
void PresetNameNode::removeTexts(uint8_t layer)
{
    for (std::shared_ptr<PresetText>* text : {&sources_[layer], &destinations_[layer]}) {
        if (*text) {
            removeProperty(*text);
            text->reset();
        }
    }
}

// One item per source port, with "m;" when its physical port is muted as a source and "u;"
// otherwise, including unassigned ports. For example, three sources with the second muted give
// "u;m;u;".
std::string PresetNameNode::buildSourceText(LogicalCrosspoint& crosspoint)
{
    ScopedLock hold(PhysicalCrosspointManager::crosspointLock);
    std::string text;
    for (const LogicalPort* port : crosspoint.getSourcePorts()) {
        const PhysicalPort* physical = port->getPhysicalPort();
        text += physical != nullptr && physical->isMuted(PortRole::Source) ? "m;" : "u;";
    }
    return text;
}

// Each destination gives its mute letter, the comma-separated names of the logical ports feeding
// it, or "0" when none do, then ";". A feeding physical port with no logical port in this
// crosspoint is written as EE. For example, an unmuted destination fed by I2 and I5, followed by a
// muted unfed one, gives "uI2,I5;m0;". Each destination's sources are read under the layer
// crosspoint's own mutex.
std::string PresetNameNode::buildDestinationText(LogicalCrosspoint& crosspoint)
{
    ScopedLock hold(PhysicalCrosspointManager::crosspointLock);
    PhysicalCrosspoint* physicalCrosspoint =
        crosspoint.getLayer() != nullptr ? crosspoint.getLayer()->getCrosspoint() : nullptr;
    std::string text;
    for (const LogicalPort* port : crosspoint.getDestinationPorts()) {
        const PhysicalPort* physical = port->getPhysicalPort();
        text += physical != nullptr && physical->isMuted(PortRole::Destination) ? "m" : "u";
        std::string sources;
        if (physical != nullptr && physicalCrosspoint != nullptr) {
            ScopedLock layerHold(physicalCrosspoint->getMutex());
            for (const PhysicalPort* source : physicalCrosspoint->sourcesOf(physical)) {
                const LogicalPort* named = crosspoint.findPortByPhysicalId(source->getId());
                if (!sources.empty()) {
                    sources += ",";
                }
                sources += named != nullptr ? named->getName() : "EE";
            }
        }
        text += sources.empty() ? "0" : sources;
        text += ";";
    }
    return text;
}

// A layer without a crosspoint counts as recorded, while missing texts give notExists. Given texts
// are stored as they are, and otherwise the live state is built. A failed source store returns
// before the destination is touched.
Qx3ErrorCode PresetNameNode::recordLayer(uint8_t layer, const std::string* source,
                                         const std::string* destination)
{
    LogicalCrosspoint* layerCrosspoint = crosspoint(layer);
    if (layerCrosspoint == nullptr) {
        return Qx3Error::success;
    }
    if (!sources_[layer] || !destinations_[layer]) {
        return Qx3Error::notExists;
    }
    const std::string sourceText = source != nullptr ? *source : buildSourceText(*layerCrosspoint);
    const Qx3ErrorCode stored = sources_[layer]->store(sourceText.c_str());
    if (stored != Qx3Error::success) {
        return stored;
    }
    const std::string destinationText =
        destination != nullptr ? *destination : buildDestinationText(*layerCrosspoint);
    return destinations_[layer]->store(destinationText.c_str());
}

// In FromDatabase mode every selected layer with a crosspoint gets texts loaded from the database.
// Load failures are only logged, so the mode always answers 1. The other modes record into a
// database transaction and answer 0 when no copy source or database exists, or when recording or
// the commit fails.
int PresetNameNode::init(int mode, PresetNameNode* source)
{
    ScopedLock own(lock_);
    setDescription(isSalvo() ? "A salvo for this room" : "A preset for this room");
    if (!methodsAdded_) {
        methodsAdded_ = true;
        load_.setDescription("[] Applies the saved data on the crosspoint");
        save_.setDescription("[] Saves the actual crosspoint state to the preset.");
        addLayer_.setDescription("[<layer_id>] Adds a layer to the preset.");
        deleteLayer_.setDescription("[<layer_id>] Removes the layer from the preset.");
        addMethod(&load_);
        if (!isSalvo()) {
            addMethod(&save_);
        }
        addMethod(&addLayer_);
        addMethod(&deleteLayer_);
    }
    if (mode == FromDatabase) {
        for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
            if ((layerMask_ & (1u << layer)) == 0 || crosspoint(layer) == nullptr) {
                continue;
            }
            createTexts(layer);
            for (PresetText* text : {sources_[layer].get(), destinations_[layer].get()}) {
                if (text->load() != Qx3Error::success) {
                    crosspointLog(3, 0, "Failed to load back preset property from db (%s)(%s)",
                                  text->getName(), getName());
                }
            }
        }
        return 1;
    }
    if (mode == Copy && source == nullptr) {
        return 0;
    }
    Database* database = CrosspointManagement::getDatabase();
    if (database == nullptr) {
        return 0;
    }
    // The texts are made, and a copy's texts read, before any lock of the recording is taken.
    const uint32_t wanted = mode == Copy ? source->getLayerMask() : layerMask_;
    std::string copiedSources[RoomConfig::layerCount];
    std::string copiedDestinations[RoomConfig::layerCount];
    for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
        if ((wanted & (1u << layer)) == 0 || crosspoint(layer) == nullptr) {
            continue;
        }
        layerMask_ |= 1u << layer;
        createTexts(layer);
        if (mode == Copy) {
            copiedSources[layer] =
                source->getSource(layer) != nullptr ? source->getSource(layer)->text() : "";
            copiedDestinations[layer] =
                source->getDestination(layer) != nullptr ? source->getDestination(layer)->text() : "";
        }
    }
    std::vector<std::unique_ptr<ScopedLock>> texts;
    lockTexts(texts);
    ScopedLock hold(PhysicalCrosspointManager::crosspointLock);
    Database::Transaction transaction(*database);
    // Every layer holding texts is recorded, including layers the node had before this call.
    for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
        if (!sources_[layer]) {
            continue;
        }
        const Qx3ErrorCode recorded =
            mode == Copy ? recordLayer(layer, &copiedSources[layer], &copiedDestinations[layer])
                         : recordLayer(layer, nullptr, nullptr);
        // A text the list refuses keeps its empty items; only rows that could not be written fail.
        if (recorded == Qx3Error::internalError) {
            return 0;
        }
    }
    // A commit result of 0 is success.
    return transaction.commit() == 0 ? 1 : 0;
}

// No node lock is taken here. Layers with missing texts or failed applies do not stop the others.
// The returned code is the last failure, so with two failing layers only the higher-numbered
// layer's code is seen. Salvos use applySalvo and presets use applyPreset.
Qx3ErrorCode PresetNameNode::load()
{
    Qx3ErrorCode last = Qx3Error::success;
    const bool salvo = isSalvo();
    for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
        LogicalCrosspoint* layerCrosspoint = crosspoint(layer);
        if ((layerMask_ & (1u << layer)) == 0 || layerCrosspoint == nullptr) {
            continue;
        }
        if (!sources_[layer] || !destinations_[layer]) {
            last = Qx3Error::notExists;
            continue;
        }
        const String sourceText(sources_[layer]->text().c_str());
        const String destinationText(destinations_[layer]->text().c_str());
        const Qx3ErrorCode applied = salvo ? layerCrosspoint->applySalvo(sourceText, destinationText)
                                           : layerCrosspoint->applyPreset(sourceText, destinationText, true);
        if (applied != Qx3Error::success) {
            last = applied;
        }
    }
    return last;
}

// Recording stops at the first failing layer, and that code is returned without committing; a
// failed commit turns success into internalError.
Qx3ErrorCode PresetNameNode::save()
{
    ScopedLock own(lock_);
    Database* database = CrosspointManagement::getDatabase();
    if (database == nullptr) {
        return Qx3Error::internalError;
    }
    std::vector<std::unique_ptr<ScopedLock>> texts;
    lockTexts(texts);
    ScopedLock hold(PhysicalCrosspointManager::crosspointLock);
    Database::Transaction transaction(*database);
    Qx3ErrorCode result = Qx3Error::success;
    for (uint8_t layer = 0; layer < RoomConfig::layerCount && result == Qx3Error::success; ++layer) {
        if ((layerMask_ & (1u << layer)) != 0) {
            result = recordLayer(layer, nullptr, nullptr);
        }
    }
    if (result == Qx3Error::success && transaction.commit() != 0) {
        result = Qx3Error::internalError;
    }
    // On a failure the rollback keeps the rows stored before, while the properties keep the
    // texts set up to the failure.
    return result;
}

// The checks run in a fixed order: unknown name, layer already recorded, layer type disabled
// globally, layer missing from the room, then no database. Recording results other than
// internalError still count as stored if the commit works.
Qx3ErrorCode PresetNameNode::addLayer(const char* layerName)
{
    const int found = layerOfName(layerName);
    if (found < 0) {
        return Qx3Error::invalidValue;
    }
    const auto layer = static_cast<uint8_t>(found);
    ScopedLock own(lock_);
    if ((layerMask_ & (1u << layer)) != 0) {
        return Qx3Error::alreadyExists;
    }
    if (!PhysicalCrosspointManager::isLayerEnabled(static_cast<LayerType>(layer))) {
        return Qx3Error::accessDenied;
    }
    if (room_ == nullptr || !room_->isLayerEnabled(layer) || crosspoint(layer) == nullptr) {
        return Qx3Error::notExists;
    }
    Database* database = CrosspointManagement::getDatabase();
    if (database == nullptr) {
        return Qx3Error::internalError;
    }
    layerMask_ |= 1u << layer;
    createTexts(layer);
    // This scope releases the text locks and the transaction before removeTexts can drop the texts
    // below.
    bool stored = false;
    {
        std::vector<std::unique_ptr<ScopedLock>> texts;
        lockTexts(texts);
        ScopedLock hold(PhysicalCrosspointManager::crosspointLock);
        Database::Transaction transaction(*database);
        const Qx3ErrorCode recorded = recordLayer(layer, nullptr, nullptr);
        stored = recorded != Qx3Error::internalError && transaction.commit() == 0;
    }
    if (stored) {
        return Qx3Error::success;
    }
    // On failure the bit and the new texts are taken back, so the node matches its state before
    // the call.
    layerMask_ &= ~(1u << layer);
    removeTexts(layer);
    return Qx3Error::internalError;
}

// checked turns true only once the name is known and the layer is recorded. The bit is cleared
// even when a later step fails. The source text is erased before the destination, and a failing
// erase returns with no commit.
Qx3ErrorCode PresetNameNode::deleteLayer(const char* layerName, bool& checked)
{
    checked = false;
    const int found = layerOfName(layerName);
    if (found < 0) {
        return Qx3Error::invalidValue;
    }
    const auto layer = static_cast<uint8_t>(found);
    ScopedLock own(lock_);
    if ((layerMask_ & (1u << layer)) == 0) {
        return Qx3Error::notExists;
    }
    checked = true;
    // Out of the set whatever follows; texts still stored bring it back at the next start.
    layerMask_ &= ~(1u << layer);
    Database* database = CrosspointManagement::getDatabase();
    if (database == nullptr) {
        return Qx3Error::internalError;
    }
    Database::Transaction transaction(*database);
    for (std::shared_ptr<PresetText>* text : {&sources_[layer], &destinations_[layer]}) {
        if (!*text) {
            return Qx3Error::notExists;
        }
        const Qx3ErrorCode erased = (*text)->erase();
        if (erased != Qx3Error::success) {
            return erased;
        }
        removeProperty(*text);
        text->reset();
    }
    return transaction.commit() == 0 ? Qx3Error::success : Qx3Error::internalError;
}

// Only success writes "Ok"; on failure result is left as it was.
Qx3ErrorCode PresetNameNode::loadMethod(ArgumentList&, char* result, uint32_t resultSize)
{
    const Qx3ErrorCode loaded = load();
    if (loaded == Qx3Error::success) {
        answer(result, resultSize, "Ok");
    }
    return loaded;
}

Qx3ErrorCode PresetNameNode::saveMethod(ArgumentList&, char* result, uint32_t resultSize)
{
    const Qx3ErrorCode saved = save();
    answer(result, resultSize, saved == Qx3Error::success ? "Ok" : "Could not save preset!");
    return saved;
}

// Only success and internalError write an answer; other refusals return their code and leave
// result as it was.
Qx3ErrorCode PresetNameNode::addLayerMethod(ArgumentList& arguments, char* result, uint32_t resultSize)
{
    const Qx3ErrorCode added = addLayer(firstArgument(arguments));
    if (added == Qx3Error::success) {
        answer(result, resultSize, "Ok");
    } else if (added == Qx3Error::internalError) {
        answer(result, resultSize, "Failed to add layer to preset!");
    }
    return added;
}

// The failure message is written only when the layer was found in the set, meaning the removal
// itself failed.
Qx3ErrorCode PresetNameNode::deleteLayerMethod(ArgumentList& arguments, char* result, uint32_t resultSize)
{
    bool checked = false;
    const Qx3ErrorCode deleted = deleteLayer(firstArgument(arguments), checked);
    if (deleted == Qx3Error::success) {
        answer(result, resultSize, "Ok");
    } else if (checked) {
        answer(result, resultSize, "Failed to remove layer from preset!");
    }
    return deleted;
}

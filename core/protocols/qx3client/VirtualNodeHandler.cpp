/*
 * Discovers the virtual nodes of a remote tree and translates paths through them. step() runs a
 * state machine: step_ 0 sends the get-virtual command, step_ 1 waits for it and reads the path
 * list into entries_, and from step_ 2 on each entry takes four steps: send open, wait, send the
 * property-and-method query, wait and read. The handler owns every command from sendCommand until
 * it deletes it, and dropCommands deletes whatever is still outstanding on reset or destruction.
 * The entries and their children then serve translate and the lookup methods.
 */
#include "protocols/qx3client/VirtualNodeHandler.hpp"

#include <cstring>

#include "protocols/qx3client/AsyncBoardCommand.hpp"
#include "protocols/qx3client/Qx3ResponseParser.hpp"

namespace {

// step_ maps to an entry as index = (step_ - 2) / 4 and phase = (step_ - 2) % 4; step_ 7, for
// example, is entry 1 in phase 1, waiting for its open command.
constexpr uint32_t firstEntryStep = 2;
constexpr uint32_t stepsPerEntry = 4;

} // namespace

VirtualNodeHandler::VirtualNodeHandler(VirtualNodeConnectionInterface* connection, Qx3ResponseParser* parser)
    : connection_(connection), parser_(parser)
{
}

VirtualNodeHandler::~VirtualNodeHandler()
{
    dropCommands();
}

void VirtualNodeHandler::dropCommands()
{
    // Pointers are nulled after deleting, so a second call or a later step never deletes a command
    // twice.
    delete getVirtualCommand_;
    delete openCommand_;
    delete propertyQuery_;
    getVirtualCommand_ = nullptr;
    openCommand_ = nullptr;
    propertyQuery_ = nullptr;
}

void VirtualNodeHandler::reset()
{
    dropCommands();
    step_ = 0;
    hasVirtualNodes_ = false;
    entries_.clear();
}

int VirtualNodeHandler::step()
{
    // When sendCommand returns null, step_ stays put and the next call sends again; the same holds
    // for the sends in phases 0 and 2.
    if (step_ == 0) {
        getVirtualCommand_ =
            connection_->sendCommand(Qx3ClientKind::getVirtual, nullptr, "", "", getVirtualTag);
        if (getVirtualCommand_ != nullptr) {
            step_ = 1;
        }
        return 0;
    }
    if (step_ == 1) {
        if (getVirtualCommand_ == nullptr || !getVirtualCommand_->isDone()) {
            return 0;
        }
        return readVirtualList();
    }
    const uint32_t index = (step_ - firstEntryStep) / stepsPerEntry;
    // Once past the last entry, every further call keeps answering 1.
    if (index >= entries_.size()) {
        return 1;
    }
    Entry& entry = entries_[index];
    switch ((step_ - firstEntryStep) % stepsPerEntry) {
    case 0:
        openCommand_ = connection_->sendCommand(Qx3ClientKind::open, &entry.path, "", "", 0);
        if (openCommand_ != nullptr) {
            ++step_;
        }
        return 0;
    case 1:
        if (openCommand_ == nullptr || !openCommand_->isDone()) {
            return 0;
        }
        // The open command's result is not read; only its completion lets the query go out.
        delete openCommand_;
        openCommand_ = nullptr;
        ++step_;
        return 0;
    case 2:
        propertyQuery_ =
            connection_->sendCommand(Qx3ClientKind::getPropertiesAndMethods, &entry.path, "", "", 0);
        if (propertyQuery_ != nullptr) {
            ++step_;
        }
        return 0;
    default:
        if (propertyQuery_ == nullptr || !propertyQuery_->isDone()) {
            return 0;
        }
        readEntryProperties(entry);
        delete propertyQuery_;
        propertyQuery_ = nullptr;
        ++step_;
        // Answers 1 right after the last entry is read: with two entries step_ reaches 10, and (10
        // - 2) / 4 = 2 is not below 2.
        return (step_ - firstEntryStep) / stepsPerEntry >= entries_.size() ? 1 : 0;
    }
}

// When the command failed, entries_ and hasVirtualNodes_ keep their old contents, yet step_ still
// moves on to the first entry. hasVirtualNodes_ counts every listed line, while entries_ takes
// only lines that carried a path.
int VirtualNodeHandler::readVirtualList()
{
    if (getVirtualCommand_->getResult() == Qx3Error::success) {
        entries_.clear();
        StringList paths;
        parser_->parsePathList(getVirtualCommand_->getResponseLines(), paths);
        hasVirtualNodes_ = paths.count() > 0;
        for (uint32_t i = 0; i < paths.count(); ++i) {
            if (paths.at(i)[0] != '\0') {
                Entry entry;
                entry.path.parse(paths.at(i), '/');
                entries_.push_back(std::move(entry));
            }
        }
    }
    delete getVirtualCommand_;
    getVirtualCommand_ = nullptr;
    step_ = firstEntryStep;
    return entries_.empty() ? 1 : 0;
}

// Both the command and the device's answer must report success, or the entry gets no children.
// Only virtual records become children: virtualPath is the entry path plus the record name, and
// realPath is the record value split at '/'.
void VirtualNodeHandler::readEntryProperties(Entry& entry)
{
    if (propertyQuery_->getResult() != Qx3Error::success ||
        propertyQuery_->getAnswer().result != Qx3Error::success) {
        return;
    }
    PropertySnapshotList properties;
    MethodNameList methods;
    parser_->parsePropertyAndMethodList(propertyQuery_->getResponseLines(), properties, methods, true);
    for (uint32_t i = 0; i < properties.count(); ++i) {
        const PropertySnapshot* record = properties.at(i);
        if (record->isVirtual == 0) {
            continue;
        }
        Child child;
        child.name = record->name;
        child.virtualPath = entry.path;
        child.virtualPath.append(record->name);
        child.realPath.parse(record->value, '/');
        entry.children.push_back(std::move(child));
    }
}

const VirtualNodeHandler::Entry* VirtualNodeHandler::findEntry(const NodePath& path) const
{
    for (const Entry& entry : entries_) {
        if (entry.path.equals(path)) {
            return &entry;
        }
    }
    return nullptr;
}

// Entries are tested in order against the path as already rewritten, so later entries and children
// see the result of earlier rewrites. A child matches only if its virtualPath prefixes the path
// and its text is not longer. For example, path elements v, c, p with virtualPath v, c and
// realPath r, x become r, x, p.
int VirtualNodeHandler::translate(NodePath& path)
{
    path.resetCursor();
    for (const Entry& entry : entries_) {
        if (!entry.path.isPrefixOf(path)) {
            continue;
        }
        if (entry.path.equals(path)) {
            return 1;
        }
        for (const Child& child : entry.children) {
            if (!child.virtualPath.isPrefixOf(path) ||
                child.virtualPath.toPathString().length() > path.toPathString().length()) {
                continue;
            }
            // A realPath of one empty element marks a child with no real path mapped.
            if (child.realPath.count() == 1 && child.realPath.isEmptyAt(0)) {
                return 0;
            }
            const uint32_t length = child.virtualPath.count();
            const bool deeper = path.count() > length;
            // A path exactly as long as the child's virtualPath is rewritten only when its last
            // element is not "*".
            const bool same = path.count() == length && std::strcmp(path.at(length - 1), "*") != 0;
            if (deeper || same) {
                path.removeFirstN(length);
                path.prependRange(child.realPath, 0, child.realPath.count());
            }
        }
    }
    return 1;
}

// Only the first entry equal to parent is searched; an unknown parent or child name changes
// nothing.
void VirtualNodeHandler::handleVirtualNodeParentChange(const NodePath& parent, const char* childName,
                                                       const char* realPath)
{
    for (Entry& entry : entries_) {
        if (!entry.path.equals(parent)) {
            continue;
        }
        for (Child& child : entry.children) {
            if (std::strcmp(child.name.c_str(), childName) == 0) {
                child.realPath.parse(realPath, '/');
            }
        }
        return;
    }
}

bool VirtualNodeHandler::hasVirtualChild(const NodePath& path, const char* name) const
{
    const Entry* entry = findEntry(path);
    if (entry == nullptr) {
        return false;
    }
    for (const Child& child : entry->children) {
        if (std::strcmp(child.name.c_str(), name) == 0) {
            return true;
        }
    }
    return false;
}

// -1 tells "no virtual node" apart from a virtual node with 0 children.
int VirtualNodeHandler::virtualChildCount(const NodePath& path) const
{
    const Entry* entry = findEntry(path);
    return entry == nullptr ? -1 : static_cast<int>(entry->children.size());
}

int VirtualNodeHandler::listVirtualChildren(const NodePath& path, StringList& names) const
{
    const Entry* entry = findEntry(path);
    if (entry == nullptr) {
        return 1;
    }
    for (const Child& child : entry->children) {
        names.append(child.name.c_str());
    }
    return 0;
}

// The start-up connections of a new crosspoint and the state file that carries its connections,
// mutes and locks across a restart of the daemon.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "Lock/ScopedLock.hpp"
#include "System/RootPath.hpp"
#include "crosspoint/CrosspointLog.hpp"
#include "crosspoint/CrosspointStateImage.hpp"
#include "crosspoint/Layer.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PortMuteInterface.hpp"

namespace {

// The daemon's working directory is /root, where the file is ./ramfs/xp.<type>.dat.
constexpr const char* kStateDirectory = "/root/ramfs";

// mkdir -p of a host path.
bool makeDirectories(const std::string& path)
{
    // Builds each prefix of the path in turn, skipping the leading slash: "/root/ramfs" makes
    // "/root", then the whole path, and returns true after the last one. A directory that already
    // exists counts as made.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

} // namespace

// Only a failed state-file load answers false. Any mode not listed leaves the crosspoint without
// connections and still answers true. The state-file mode passes an empty path, which selects the
// default file.
bool PhysicalCrosspoint::loadStartupState(int mode)
{
    switch (mode) {
    case StartupSameNumbered:
        connectStartupSources(true);
        return true;
    case StartupFirstSource:
        connectStartupSources(false);
        return true;
    case StartupStateFile:
        if (!loadState("")) {
            crosspointLog(3, getLayer()->getType(), "Failed to load startup crosspoint state!");
            return false;
        }
        return true;
    default:
        return true;
    }
}

// Checked connects, not reported: the rooms are built later and read the ports.
void PhysicalCrosspoint::connectStartupSources(bool sameNumbered)
{
    // Connects the output matrix first, then the input matrix. In same-numbered mode each
    // destination takes the port whose id differs only in kPortIdInputBit; a destination without
    // that counterpart stays unconnected. Otherwise every destination takes the same first port.
    // The connects run between beginUpdate and endUpdate, followed by the layer's apply and
    // finishExecution, in the same order as restoreState.
    beginUpdate();
    for (Matrix* matrix : {outputMatrix_.get(), inputMatrix_.get()}) {
        if (matrix == nullptr || matrix->size() == 0) {
            continue;
        }
        // The other direction's port 1 (sub-index 0).
        PhysicalPort* first = getPortById(matrix->at(0)->getId() ^ kPortIdInputBit);
        for (uint16_t index = 0; index < matrix->size(); ++index) {
            PhysicalPort* destination = matrix->at(index);
            PhysicalPort* source = sameNumbered ? getPortById(destination->getId() ^ kPortIdInputBit) : first;
            if (source != nullptr) {
                connect(source, destination, false);
            }
        }
    }
    getLayer()->apply();
    finishExecution();
    endUpdate();
}

std::string PhysicalCrosspoint::getStateFilePath() const
{
    // For layer type 2 this gives "/root/ramfs/xp.2.dat". snprintf cuts a result longer than 63
    // characters.
    char path[64];
    std::snprintf(path, sizeof(path), "%s/xp.%u.dat", kStateDirectory,
                  static_cast<unsigned>(getLayer()->getType()));
    return path;
}

// Passing open=false closes the file and always answers false. An already open file answers true
// and ignores path. When the first open fails, a retry after creating the directories happens only
// for the default path; a failed explicit path answers false at once.
bool PhysicalCrosspoint::openStateFile(bool open, const char* path)
{
    if (!open) {
        stateFile_.close();
        return false;
    }
    if (stateFile_.isOpen()) {
        return true;
    }
    const bool useDefault = path == nullptr || path[0] == '\0';
    const std::string target = useDefault ? getStateFilePath() : std::string(path);
    // Read-write without truncation, created when missing, close-on-exec.
    if (stateFile_.open(target.c_str(), File::ReadWrite) == 0) {
        return true;
    }
    if (!useDefault || !makeDirectories(resolvePath(kStateDirectory))) {
        return false;
    }
    return stateFile_.open(target.c_str(), File::ReadWrite) == 0;
}

// The number of source slots stored per id is the low byte of the layer's maximum sources per
// destination.
uint8_t PhysicalCrosspoint::stateSourcesPerId() const
{
    return static_cast<uint8_t>(getLayer()->getMaxSrcToDst() & 0xFF);
}

// Ids 0 to 8191 are stored when the layer has sub-ports, and 0 to 511 otherwise. captureState,
// loadState and restoreState all walk this range.
uint16_t PhysicalCrosspoint::stateIdSpace() const
{
    return getLayer()->getSubportCount() > 0 ? 8192 : 512;
}

// A VCP port counts as a source whenever the layer has VCP ports. An unknown direction is never a
// source.
bool PhysicalCrosspoint::isSourceDirection(PortDirection direction) const
{
    const Layer* layer = getLayer();
    switch (direction) {
    case PortDirection::Output:
        return layer->outputsAreSources();
    case PortDirection::Input:
        return layer->inputsAreSources();
    case PortDirection::Vcp:
        return layer->hasVcpPorts();
    }
    return false;
}

// Nothing is written while the state is clean. The mutex is held from opening the file through
// writing it, and dirty_ is cleared only after every range was written and synced.
void PhysicalCrosspoint::saveState(const char* path)
{
    if (!dirty_) {
        return;
    }
    ScopedLock hold(mutex_);
    if (!openStateFile(true, path) || !writeState(captureState())) {
        // Still dirty: the next call writes the whole state again.
        crosspointLog(3, getLayer()->getType(), "Failed to save crosspoint configuration!");
        return;
    }
    dirty_ = false;
}

// Stores at most slots sources per destination, so with 1 slot and 3 sources only sources[0]
// reaches the file. The source flags come from the first source alone. Ids without a port get a
// filler slot only at multiples of 256.
CrosspointStateImage PhysicalCrosspoint::captureState() const
{
    const uint8_t slots = stateSourcesPerId();
    CrosspointStateImage image(slots, stateIdSpace());
    for (uint32_t id = 0; id < image.getIdSpace(); ++id) {
        const PhysicalPort* port = getPortById(static_cast<PortId>(id));
        if (port == nullptr) {
            // Filler the reader never looks at; kept so that files stay byte-identical.
            if ((id & 0xFF) == 0) {
                image.setSlot(id, 0, static_cast<PortId>(id ^ kPortIdInputBit));
            }
            continue;
        }
        const PortList& sources = sourcesOf(port);
        const size_t used = std::min<size_t>(slots, sources.size());
        for (size_t slot = 0; slot < used; ++slot) {
            image.setSlot(id, static_cast<uint32_t>(slot), sources[slot]->getId());
        }
        uint8_t flags = 0;
        if (!sources.empty()) {
            flags |= sources.front()->isLocked(PortRole::Source) ? CrosspointStateImage::SourceLocked : 0;
            flags |= sources.front()->isMuted(PortRole::Source) ? CrosspointStateImage::SourceMuted : 0;
        }
        flags |= port->isLocked(PortRole::Destination) ? CrosspointStateImage::DestinationLocked : 0;
        flags |= port->isMuted(PortRole::Destination) ? CrosspointStateImage::DestinationMuted : 0;
        image.setFlags(id, flags);
    }
    return image;
}

// Encodes the whole image but writes only its written ranges. Each range must seek to exactly its
// offset and write its full length, or the save fails at that range.
bool PhysicalCrosspoint::writeState(const CrosspointStateImage& image)
{
    const std::vector<uint8_t> bytes = image.encode();
    for (const CrosspointStateImage::Range& range : image.writtenRanges()) {
        if (stateFile_.seek(static_cast<off_t>(range.offset)) != static_cast<off_t>(range.offset) ||
            stateFile_.writeAll(bytes.data() + range.offset, range.length) !=
                static_cast<int>(range.length)) {
            return false;
        }
    }
    // A file that cannot be synchronised has nothing buffered to lose.
    return stateFile_.sync() == 0 || errno == EINVAL || errno == EROFS;
}

// The buffer is sized for the full file. A shorter read is trimmed to the bytes read, and decode
// decides whether that is acceptable. restoreState runs only after a successful decode, with the
// mutex still held.
bool PhysicalCrosspoint::loadState(const char* path)
{
    ScopedLock hold(mutex_);
    if (!openStateFile(true, path)) {
        return false;
    }
    CrosspointStateImage image(stateSourcesPerId(), stateIdSpace());
    std::vector<uint8_t> bytes(image.fileSize());
    if (stateFile_.seek(0) != 0) {
        return false;
    }
    const int length = stateFile_.readAll(bytes.data(), bytes.size());
    if (length < 0) {
        return false;
    }
    bytes.resize(static_cast<size_t>(length));
    if (!image.decode(bytes)) {
        return false;
    }
    restoreState(image);
    // The file holds this state already.
    dirty_ = false;
    return true;
}

// Unchecked connects (locked ports come back locked and connected), not reported. A slot whose
// source cannot feed a destination on this layer is ignored with its source flags: no
// operation could have made it, so it is damage.
void PhysicalCrosspoint::restoreState(const CrosspointStateImage& image)
{
    // Destination flags are set for every port in the id space, even one without a matrix for its
    // direction. A source named by several destinations ends with the source flags of the highest
    // id that names it. connectPorts skips the lock checks, so restored locks never block their
    // own connections.
    beginUpdate();
    for (uint32_t id = 0; id < image.getIdSpace(); ++id) {
        PhysicalPort* destination = getPortById(static_cast<PortId>(id));
        if (destination == nullptr) {
            continue;
        }
        const uint8_t flags = image.getFlags(id);
        destination->setMuted((flags & CrosspointStateImage::DestinationMuted) != 0, PortRole::Destination);
        destination->setLocked((flags & CrosspointStateImage::DestinationLocked) != 0, PortRole::Destination);
        if (portMute_ != nullptr && destination->isMuted(PortRole::Destination)) {
            portMute_->muteDestination(destination->getDirection(), destination->getNumber(), true);
        }
        if (getMatrix(destination->getDirection()) == nullptr) {
            continue;
        }
        for (uint32_t slot = 0; slot < image.getSourcesPerId(); ++slot) {
            PhysicalPort* source = getPortById(image.getSlot(id, slot));
            if (source == nullptr || !isSourceDirection(source->getDirection())) {
                continue;
            }
            source->setMuted((flags & CrosspointStateImage::SourceMuted) != 0, PortRole::Source);
            source->setLocked((flags & CrosspointStateImage::SourceLocked) != 0, PortRole::Source);
            if (portMute_ != nullptr && source->isMuted(PortRole::Source)) {
                portMute_->muteSource(source->getDirection(), source->getNumber(), true);
            }
            connectPorts(source, destination, false);
        }
    }
    getLayer()->apply();
    finishExecution();
    endUpdate();
}

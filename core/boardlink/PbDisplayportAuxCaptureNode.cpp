/*
 * Records DisplayPort AUX packets into files and shows the latest packet and a packet count as
 * node properties. AuxRecordFile picks a file name not yet on disk from the local time, then
 * appends packets until its size limit. The node guards that file and its recording flag with
 * mutex_, since recordStart and recordStop come from method calls while update comes with each
 * captured packet. recordStart opens the file before telling the transmitter to start, and
 * recordStop tells it to stop before closing the file.
 */
#include "boardlink/PbDisplayportAuxCaptureNode.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Lock/ScopedLock.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "System/RootPath.hpp"
#include "nodes/PropertyBinary.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyText.hpp"

namespace {

// Suffixes tried after the plain name: _1 through _1000, then open gives up with EEXIST.
constexpr uint32_t maxNameTries = 1000;

bool exists(const std::string& path)
{
    std::error_code error;
    // An error while checking counts as not existing, so that name is tried and any failure
    // surfaces from the open itself.
    return std::filesystem::exists(resolvePath(path.c_str()), error);
}

} // namespace

// The directory is joined to the prefix with no separator, so it must end in one for files to land
// inside it.
AuxRecordFile::AuxRecordFile(const char* directory, const char* prefix, Log* log, uint64_t limit)
    : directory_(directory != nullptr ? directory : ""), prefix_(prefix != nullptr ? prefix : ""), log_(log),
      limit_(limit)
{
}

int AuxRecordFile::open(time_t now)
{
    // An already open file keeps its path and byte count.
    if (file_.isOpen()) {
        return 0;
    }
    tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return EINVAL;
    }
    char stamp[32] = {};
    // The stamp takes 15 characters, well within the 32-byte buffer.
    if (std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local) == 0) {
        return EINVAL;
    }
    const std::string base = directory_ + prefix_ + stamp;
    std::string path = base + ".bin";
    // Example: if the plain name and _1 exist, the loop settles on _2.
    for (uint32_t n = 1; exists(path); ++n) {
        if (n > maxNameTries) {
            return EEXIST;
        }
        path = base + "_" + std::to_string(n) + ".bin";
    }
    if (file_.open(path.c_str(), File::ReadWrite) != 0) {
        // EIO is returned when errno was left at 0, so a failure never returns 0.
        const int error = errno != 0 ? errno : EIO;
        return error;
    }
    // Path and counters are reset only once the new file is open.
    path_ = path;
    written_ = 0;
    full_ = false;
    return 0;
}

void AuxRecordFile::write(const uint8_t* bytes, uint32_t length)
{
    if (!file_.isOpen() || full_) {
        return;
    }
    // Example: with limit 100 and 90 written, a 20-byte packet sets full_ and is not written.
    // Every later packet is skipped too, even a smaller one, and the message is logged only once.
    if (written_ + length > limit_) {
        full_ = true;
        if (log_ != nullptr) {
            log_->log(2, "IO", 0, "DP AUX recording %s reached %llu bytes; further packets are not written.",
                      path_.c_str(), static_cast<unsigned long long>(limit_));
        }
        return;
    }
    // A failed write counts whole: the limit bounds what the file may have taken.
    file_.writeAll(bytes, length);
    written_ += length;
}

void AuxRecordFile::close()
{
    // Later writes return early until the next open, which also clears full_.
    file_.close();
}

Qx3ErrorCode PbDisplayportAuxCaptureNode::RecordStartMethod::execute(ArgumentList&, char*, uint32_t)
{
    // Arguments and result buffer are not used by either method.
    return node_->recordStart();
}

Qx3ErrorCode PbDisplayportAuxCaptureNode::RecordStopMethod::execute(ArgumentList&, char*, uint32_t)
{
    return node_->recordStop();
}

PbDisplayportAuxCaptureNode::PbDisplayportAuxCaptureNode(
    const char* name, PbDisplayportAuxCaptureCommandTransmitter* transmitter, const char* recordDirectory,
    const char* filePrefix, Log* log, Clock clock)
    : Qx3Node(name), aux_(std::make_shared<PropertyBinary>("Aux")),
      receivedPackets_(std::make_shared<PropertyInteger>("ReceivedPackets", 0)),
      recordStatus_(std::make_shared<PropertyText>("RecordStatus", "Stop", 64)),
      recordStart_(std::make_shared<RecordStartMethod>(this)),
      recordStop_(std::make_shared<RecordStopMethod>(this)), transmitter_(transmitter),
      clock_(clock ? std::move(clock) : Clock([] { return std::time(nullptr); })),
      file_(recordDirectory, filePrefix, log != nullptr ? log : getCoreLog())
{
    aux_->setReadOnly(true);
    recordStatus_->setReadOnly(true);
    addProperty(aux_);
    addProperty(receivedPackets_);
    addProperty(recordStatus_);
    addMethod(recordStart_);
    addMethod(recordStop_);
}

PbDisplayportAuxCaptureNode::~PbDisplayportAuxCaptureNode()
{
    // Taken so a packet write in progress on the I/O thread finishes before the file closes.
    ScopedLock hold(mutex_);
    file_.close();
}

Qx3ErrorCode PbDisplayportAuxCaptureNode::recordStart()
{
    {
        ScopedLock hold(mutex_);
        // On failure neither recording_ nor the transmitter is touched.
        if (file_.open(clock_()) != 0) {
            return Qx3Error::internalError;
        }
        recording_ = true;
        // The counter restarts with each recording; the property shows the new count only from the
        // next packet.
        packets_ = 0;
    }
    if (transmitter_ != nullptr) {
        transmitter_->sendCommand(PbDisplayportAuxCaptureCommandTransmitter::startRecording);
    }
    recordStatus_->setValue("Recording");
    return Qx3Error::success;
}

Qx3ErrorCode PbDisplayportAuxCaptureNode::recordStop()
{
    // Packets arriving before the lock below is taken are still written to the file.
    if (transmitter_ != nullptr) {
        transmitter_->sendCommand(PbDisplayportAuxCaptureCommandTransmitter::stopRecording);
    }
    recordStatus_->setValue("Stop");
    ScopedLock hold(mutex_);
    recording_ = false;
    file_.close();
    return Qx3Error::success;
}

std::string PbDisplayportAuxCaptureNode::recordPath()
{
    ScopedLock hold(mutex_);
    return file_.isOpen() ? file_.path() : std::string();
}

void PbDisplayportAuxCaptureNode::update(const DisplayportAuxCaptureDataInterface& packet)
{
    aux_->setValue(packet.auxData(), packet.auxDataLength());
    uint32_t shown = 0;
    {
        ScopedLock hold(mutex_);
        // Counted whether or not recording; the property is set outside the lock.
        shown = ++packets_;
        if (recording_) {
            file_.write(packet.auxData(), packet.auxDataLength());
        }
    }
    receivedPackets_->setValue(static_cast<int32_t>(shown));
}

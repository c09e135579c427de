#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "FileDescriptor/File.hpp"
#include "Lock/Lock.hpp"
#include "PbDisplayportAuxCapture/Controller/Linux/PbDisplayportAuxCapture.hpp"
#include "nodes/Method.hpp"
#include "nodes/Qx3Node.hpp"

class Log;
class PropertyBinary;
class PropertyInteger;
class PropertyText;

// One recording of captured AUX packets: <directory><prefix><local time>.bin, the packets'
// bytes back to back. The web server publishes the directory, so a file never grows past
// maxSize, and a second recording in the same second gets "_<n>" instead of writing over the
// first.
class AuxRecordFile {
public:
    static constexpr uint64_t maxSize = 64ull * 1024 * 1024;

    // limit: the most bytes a file takes (maxSize unless a test asks for less).
    AuxRecordFile(const char* directory, const char* prefix, Log* log, uint64_t limit = maxSize);

    // 0 when open (also when it already was); else the errno of the failure.
    int open(time_t now);
    // Whole packets only: a packet that would pass maxSize ends the file's growth.
    void write(const uint8_t* bytes, uint32_t length);
    void close();
    bool isOpen() const { return file_.isOpen(); }
    const std::string& path() const { return path_; }

private:
    std::string directory_;
    std::string prefix_;
    Log* log_;
    File file_;
    std::string path_;
    uint64_t limit_;
    uint64_t written_ = 0;
    bool full_ = false;
};

// A DisplayPort port's node "DPAUX": the last captured packet, the packet counter and the
// recording of the packets into a file.
class PbDisplayportAuxCaptureNode : public Qx3Node, public DisplayportAuxCaptureDataUpdateInterface {
public:
    using Clock = std::function<time_t()>;

    class RecordStartMethod : public Method {
    public:
        explicit RecordStartMethod(PbDisplayportAuxCaptureNode* node) : Method("recordStart"), node_(node) {}
        uint32_t getParameterCount() override { return 1; }
        const char* getDescription() override { return "TODO"; }
        Qx3ErrorCode execute(ArgumentList& arguments, char* result, uint32_t resultSize) override;

    private:
        PbDisplayportAuxCaptureNode* node_;
    };

    class RecordStopMethod : public Method {
    public:
        explicit RecordStopMethod(PbDisplayportAuxCaptureNode* node) : Method("recordStop"), node_(node) {}
        uint32_t getParameterCount() override { return 1; }
        const char* getDescription() override { return "TODO"; }
        Qx3ErrorCode execute(ArgumentList& arguments, char* result, uint32_t resultSize) override;

    private:
        PbDisplayportAuxCaptureNode* node_;
    };

    // transmitter not owned; the texts are copied. log: the core log when null; clock: the
    // wall clock when empty.
    PbDisplayportAuxCaptureNode(const char* name, PbDisplayportAuxCaptureCommandTransmitter* transmitter,
                                const char* recordDirectory, const char* filePrefix, Log* log = nullptr,
                                Clock clock = nullptr);
    ~PbDisplayportAuxCaptureNode() override;

    void update(const DisplayportAuxCaptureDataInterface& packet) override;
    // 0, or 10 when the record file cannot be opened (then nothing is sent).
    Qx3ErrorCode recordStart();
    Qx3ErrorCode recordStop();

    std::string recordPath();

private:
    std::shared_ptr<PropertyBinary> aux_;
    std::shared_ptr<PropertyInteger> receivedPackets_;
    std::shared_ptr<PropertyText> recordStatus_;
    std::shared_ptr<RecordStartMethod> recordStart_;
    std::shared_ptr<RecordStopMethod> recordStop_;
    PbDisplayportAuxCaptureCommandTransmitter* transmitter_;
    Clock clock_;
    // The methods run on protocol workers, update on the I/O thread.
    Mutex mutex_;
    AuxRecordFile file_;
    bool recording_ = false;
    uint32_t packets_ = 0;
};

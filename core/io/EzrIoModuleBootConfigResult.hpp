#pragma once

#include <cstdint>
#include <string>

#include "EzrPbCommon/Controller/Linux/PbBootConfig.hpp"
#include "Lock/Lock.hpp"

class Log;

// What one board reported with its first boot configuration request since the last reset:
// the protocol version and the firmware digests of its chips, plus the update flags that the
// firmware updater sets. Shared by the board's ports; written on the I/O thread, read on the
// main thread, so every access holds the result's mutex and a reader sees one request whole.
class EzrIoModuleBootConfigResult : public BootConfigUpdaterInterface {
public:
    // boardName: "IB1".."OB6", kept across resets. log: the core log when null.
    explicit EzrIoModuleBootConfigResult(const char* boardName, Log* log = nullptr);

    void reset();
    // Takes the first request (isBootConfigRequest true) after a reset; anything else is
    // ignored.
    void update(const BootConfigInterface& message) override;

    bool isReceived() const;
    uint32_t getProtocolVersion() const;
    bool hasProtocolVersion() const;
    PbDigest getStm32Digest() const;
    PbDigest getSii9396Digest() const;
    PbDigest getMcdpDigest() const;
    PbDigest getAsicDigest() const;
    void setSiiUpdateNeeded(bool needed);
    bool isSiiUpdateNeeded() const;
    void setDpUpdateNeeded(bool needed);
    bool isDpUpdateNeeded() const;
    const std::string& boardName() const { return name_; }

private:
    mutable Mutex mutex_;
    bool received_ = false;
    uint32_t protocolVersion_ = 0;
    PbDigest stm32_{};
    PbDigest sii9396_{};
    PbDigest mcdp_{};
    PbDigest asic_{};
    const std::string name_;
    bool siiUpdateNeeded_ = false;
    bool dpUpdateNeeded_ = false;
    Log* log_;
};

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "boardlink/QxPbInterfaces.hpp"

class QxPbFifoOutput;
class TestLoopMessage;
class Timer;

class TestLoopInterface {
public:
    virtual ~TestLoopInterface() = default;
    virtual void clear() = 0;
    virtual void setSequenceNumber(uint32_t number) = 0;
    virtual uint32_t getSequenceNumber() const = 0;
    virtual bool getHadErrorOnReceive() const = 0;
    virtual void setHadErrorOnReceive() = 0;
    virtual void clearHadErrorOnReceive() = 0;
    // length bytes counting up from first, modulo 256.
    virtual void fillData(uint8_t first, uint32_t length) = 0;
    // Every byte is the one before it plus 1 (modulo 256); fewer than two bytes pass.
    virtual bool checkData() const = 0;
};

// The view; checkData's failure prints each break of the pattern on standard output.
class PbTestLoop : public TestLoopInterface {
public:
    explicit PbTestLoop(TestLoopMessage* message) : message_(message) {}
    void clear() override;
    void setSequenceNumber(uint32_t number) override;
    uint32_t getSequenceNumber() const override;
    bool getHadErrorOnReceive() const override;
    void setHadErrorOnReceive() override;
    void clearHadErrorOnReceive() override;
    void fillData(uint8_t first, uint32_t length) override;
    bool checkData() const override;
    // " error at 0x%04X: ...%02X, %02X..." for every break, on one line, ended.
    void printBreaks() const;

private:
    TestLoopMessage* message_;
};

// The link's echo test: one test message at a time, the next at the first tick after its echo
// or after 10 s without one. Everything it reports goes to standard output.
class PbTestLoopHandler : public QxPbMessageReceiveInterface {
public:
    static constexpr uint32_t timeoutMs = 10000;
    // Lines for the numbers one echo skipped, the count on one more line beyond them: the
    // number is the board's, and a line for each could flood the thread of every board.
    static constexpr uint32_t maxSkippedNumberLines = 3;

    // output not owned; clock: the monotonic timer when null.
    PbTestLoopHandler(QxPbFifoOutput* output, const char* label, uint32_t dataLength,
                      const Timer* clock = nullptr);
    ~PbTestLoopHandler() override;

    // Every 20 ms on the I/O thread while the port's test runs.
    void tick();
    bool accept(uint32_t type, google::protobuf::MessageLite** message) override;
    void received(google::protobuf::MessageLite* message, bool parsedOk) override;

    bool isWaiting() const { return waiting_; }
    uint32_t nextSequenceNumber() const { return next_; }

private:
    QxPbFifoOutput* output_;
    std::string label_;
    uint32_t dataLength_;
    std::unique_ptr<TestLoopMessage> message_;
    uint32_t next_ = 0;
    uint32_t awaited_ = 0;
    uint32_t sentAtMs_ = 0;
    bool waiting_ = false;
    const Timer* clock_;
};

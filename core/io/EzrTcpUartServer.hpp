#pragma once

#include <cstdint>
#include <memory>

#include "Lock/Lock.hpp"
#include "TcpServer/TcpClientAcceptor.hpp"
#include "TcpServer/TcpClientHandler.hpp"
#include "TcpServer/TcpServerThread.hpp"
#include "io/EzrIoPortUart.hpp"

class ByteRingBuffer;
class Log;

// The TCP-to-UART bridge: one TCP client on all local addresses exchanges raw bytes with the
// active UART port. Client bytes go to the board in chunks of at most 64, each reserved
// against the board's reported receive room; the board's bytes wait in a 16 KiB ring until the
// server thread hands them to the client. No login: the bytes flow only once a QX3 client set
// a UART to a mode other than Off.
class EzrTcpUartServer : public TcpServerThread {
public:
    static constexpr uint16_t defaultPort = 2232;
    static constexpr uint32_t selectTimeoutMs = 100;
    static constexpr uint32_t chunkSize = 64;
    static constexpr uint32_t sendAttempts = 10;
    static constexpr uint32_t retryDelayMs = 10;

    class TcpUartClientAcceptor : public TcpClientAcceptor {
    public:
        TcpUartClientAcceptor(uint16_t port, Log* log);
        TcpClientHandler* createClientHandler() override;

    private:
        Log* log_;
    };

    class TcpUartClientHandler : public TcpClientHandler, public EzrIoPortUart::PortDataReceiverInterface {
    public:
        static constexpr uint32_t ringLog2Size = 14;
        static constexpr uint32_t ringSize = 1u << ringLog2Size;

        TcpUartClientHandler(TcpStream* stream, Log* log);
        ~TcpUartClientHandler() override;

        void handleIncomingData() override;
        // Hands the client every byte of the ring its socket takes now; what it does not take
        // stays for the next pass. Chunks dropped since the last pass are logged here.
        void poll() override;
        // I/O thread, UART lock held: the whole chunk goes into the ring, or none of it.
        void receive(const unsigned char* data, unsigned length) override;

    private:
        Log* log_;
        uint8_t* buffer_ = nullptr; // ringSize bytes aligned to ringSize, owned
        std::unique_ptr<ByteRingBuffer> ring_;
        Mutex ringLock_;
        uint32_t droppedBytes_ = 0;  // guarded by ringLock_
        uint32_t droppedChunks_ = 0; // guarded by ringLock_
    };

    // log: the core log when null.
    explicit EzrTcpUartServer(uint16_t port = defaultPort, Log* log = nullptr);
    ~EzrTcpUartServer() override;
    EzrTcpUartServer(const EzrTcpUartServer&) = delete;
    EzrTcpUartServer& operator=(const EzrTcpUartServer&) = delete;

    // The port actually listened on (the one the kernel chose for port 0); 0 when not listening.
    uint16_t boundPort() const;

protected:
    void handleSelectError() override {}

private:
    std::unique_ptr<TcpUartClientAcceptor> acceptor_;
};

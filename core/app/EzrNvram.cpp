/*
 * Reads and writes one 32-bit register through /dev/mem. Each access maps the 4096-byte page
 * holding the register's address, uses the word at its offset and unmaps the page again.
 * setSocType chooses the address, and failures go to the log set by setLog or else to the core
 * log. Both settings are atomics, so setting them from another thread does not race an access.
 */
#include "app/EzrNvram.hpp"

#include <atomic>

#include "FileDescriptor/DeviceFile.hpp"
#include "Log/LogPool.hpp"

namespace {

constexpr int logError = 3;
constexpr uint32_t pageSize = 4096;
constexpr uint32_t offsetMask = pageSize - 1;

std::atomic<uint32_t> address{EzrNvram::otherSocAddress};
std::atomic<Log*> failureLog{nullptr};

void logFailure(const char* text)
{
    Log* log = failureLog.load();
    (log != nullptr ? log : getCoreLog())->log(logError, "SW", 0, "%s", text);
}

// The register page mapped for one access; released by release() or, unlogged, on destruction.
class RegisterPage {
public:
    // Logs and answers null when the page cannot be opened or mapped.
    volatile uint32_t* open(uint32_t wordAddress)
    {
        if (memory_.openForMapping("/dev/mem") != 0) {
            logFailure("EzrNvram: Cannot open /dev/mem");
            return nullptr;
        }
        // Example: address 0x1234 maps the page at 0x1000 and uses the word at offset 0x234.
        if (memory_.map(pageSize, static_cast<off_t>(wordAddress & ~offsetMask)) != 0) {
            logFailure("EzrNvram: Cannot create mmap");
            return nullptr;
        }
        auto* page = static_cast<volatile uint8_t*>(memory_.getMapping());
        return reinterpret_cast<volatile uint32_t*>(page + (wordAddress & offsetMask));
    }

    // False (logged) when the mapping cannot be released.
    bool release()
    {
        if (memory_.unmap() != 0) {
            logFailure("EzrNvram: Cannot unmap mmap");
            return false;
        }
        memory_.close();
        return true;
    }

private:
    MappableDeviceFile memory_;
};

} // namespace

void EzrNvram::setSocType(bool isImx6)
{
    address = isImx6 ? imx6Address : otherSocAddress;
}

uint32_t EzrNvram::getAddress()
{
    return address;
}

void EzrNvram::setLog(Log* log)
{
    failureLog = log;
}

uint32_t EzrNvram::read()
{
    RegisterPage page;
    volatile uint32_t* word = page.open(address);
    if (word == nullptr) {
        return readFailed;
    }
    const uint32_t value = *word;
    // A failed unmap discards the value that was read, so the read also answers readFailed.
    return page.release() ? value : readFailed;
}

int EzrNvram::write(uint32_t value)
{
    RegisterPage page;
    volatile uint32_t* word = page.open(address);
    if (word == nullptr) {
        return -1;
    }
    *word = value;
    // Read back through the volatile pointer, so the comparison sees what the register holds
    // rather than the value just stored.
    const bool matches = *word == value;
    if (!matches) {
        logFailure("EzrNvram: written value does not match readback.");
    }
    // The page is released even when the readback differs; the result is 0 only when both the
    // readback and the release succeed.
    return page.release() && matches ? 0 : -1;
}

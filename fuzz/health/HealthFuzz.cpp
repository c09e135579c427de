// The health units take outside bytes in three places: sysfs attribute files (a driver, a
// failing converter or a hand-edited file may hold anything), the measurement texts printed for
// any float a sensor can deliver into buffers of any size, and the buzzer's Morse and pattern
// texts from the control protocols. The first input byte picks one; the rest is its input.
//
// Texts go into heap memory of exactly the size the caller offers, so that AddressSanitizer
// sees a write of one byte past it.
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Gpio/DummyGpio.hpp"
#include "Log/Log.hpp"
#include "hardware/health/AnalogMeasurement.hpp"
#include "hardware/health/AnalogMeasurementAccessInterface.hpp"
#include "hardware/health/BuzzLogic.hpp"
#include "hardware/health/EzrBuzzer.hpp"
#include "hardware/health/SysfsNumber.hpp"

namespace {

class QuietLog : public Log {
public:
    void log(int, const char*, uint32_t, const char*, ...) override {}
};

class Readings : public AnalogMeasurementAccessInterface {
public:
    float readValue(uint32_t) override { return value; }
    uint32_t getChannelCount() override { return 1; }
    float value = 0.0f;
};

// Registers nothing: the fuzzer drives the buzzer's tick itself.
class NoTimers : public TimerService {
public:
    int addTimer(CallbackInterface*, uint32_t) override { return 0; }
    void removeTimer(CallbackInterface*) override {}
};

float floatAt(const uint8_t* data, size_t size, size_t index)
{
    float value = 0.0f;
    if (size >= (index + 1) * sizeof value) {
        std::memcpy(&value, data + index * sizeof value, sizeof value);
    }
    return value;
}

void fuzzSysfs(const uint8_t* data, size_t size)
{
    std::unique_ptr<char[]> bytes(new char[size]);
    std::memcpy(bytes.get(), data, size);
    uint32_t value = 0;
    if (sysfsNumber::parseUnsigned(bytes.get(), size, value)) {
        const std::string again = std::to_string(value);
        uint32_t back = 0;
        assert(sysfsNumber::parseUnsigned(again.c_str(), again.size(), back) && back == value);
        (void)back;
    }
}

void printIntoExactBuffers(Measurement& measurement)
{
    char whole[512];
    const size_t length = measurement.printValue(whole, sizeof whole);
    for (size_t size = 0; size <= length + 1; ++size) {
        std::unique_ptr<char[]> buffer(new char[size == 0 ? 1 : size]);
        const size_t written = measurement.printValue(size == 0 ? nullptr : buffer.get(), size);
        assert(size == 0 || (written < size && buffer[written] == '\0'));
        (void)written;
    }
    char name[64];
    const size_t nameLength = measurement.printName(name, sizeof name);
    for (size_t size = 1; size <= nameLength + 1; ++size) {
        std::unique_ptr<char[]> buffer(new char[size]);
        const size_t written = measurement.printName(buffer.get(), size);
        assert(written < size && buffer[written] == '\0');
        (void)written;
    }
}

void fuzzMeasurement(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    Readings readings;
    const MeasurementKind kind = size > 0 ? static_cast<MeasurementKind>(data[0] % 4) : MeasurementVoltage;
    if (size > 0) {
        ++data;
        --size;
    }
    AnalogMeasurement measurement(kind, &readings, 0, floatAt(data, size, 0), floatAt(data, size, 1),
                                  floatAt(data, size, 2), floatAt(data, size, 3), floatAt(data, size, 4),
                                  floatAt(data, size, 5));
    measurement.setLog(&quiet);
    for (size_t index = 6; (index + 1) * sizeof(float) <= size || index == 6; ++index) {
        readings.value = floatAt(data, size, index);
        measurement.update();
        printIntoExactBuffers(measurement);
    }
}

void fuzzBuzzer(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static NoTimers timers;
    static DummyGpio line;
    const std::string text(reinterpret_cast<const char*>(data), size);
    BuzzLogic logic;
    const std::string morse = logic.morseUnits(text);
    const std::string pattern = BuzzLogic::patternUnits(text);
    assert(morse.find_first_not_of("01") == std::string::npos);
    assert(pattern.size() <= text.size());
    EzrBuzzer buzzer(&line, timers, &quiet);
    const bool fitted = buzzer.play(text, (size & 1) != 0);
    assert(buzzer.queuedUnits() <= EzrBuzzer::maxQueuedUnits);
    assert(fitted || buzzer.queuedUnits() == 0);
    buzzer.playShortBeep();
    while (buzzer.queuedUnits() > 0) {
        buzzer.onTimer();
    }
    (void)fitted;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    switch (data[0] % 3) {
    case 0:
        fuzzSysfs(data + 1, size - 1);
        break;
    case 1:
        fuzzMeasurement(data + 1, size - 1);
        break;
    default:
        fuzzBuzzer(data + 1, size - 1);
        break;
    }
    return 0;
}

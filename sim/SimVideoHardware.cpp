#include "SimVideoHardware.hpp"

#include "SimControl.hpp"

namespace {

// The stand-in the control socket talks to, null while there is none; the mutex also keeps it
// alive while a command uses it.
std::mutex liveMutex;
// Each construction replaces the pointer, so destroying an older instance leaves the newer one
// reachable.
SimVideoHardware* live = nullptr;

} // namespace

SimVideoHardware::SimVideoHardware(uint32_t inputs, uint32_t outputs)
    : inputs_(inputs), outputs_(outputs), pending_(outputs, 0), routing_(outputs, 0), signals_(inputs, 0),
      statesRead_(inputs, 0), enabled_(inputs, 1)
{
    std::lock_guard<std::mutex> guard(liveMutex);
    live = this;
}

SimVideoHardware::~SimVideoHardware()
{
    std::lock_guard<std::mutex> guard(liveMutex);
    if (live == this) {
        live = nullptr;
    }
}

std::unique_ptr<CrosspointHardwareInterface> SimVideoHardware::create(uint32_t inputs, uint32_t outputs)
{
    return std::make_unique<SimVideoHardware>(inputs, outputs);
}

const uint8_t* SimVideoHardware::getInputStates()
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Hands out a copy, so a later setSignal does not change the returned bytes until the next
    // call.
    statesRead_ = signals_;
    return statesRead_.data();
}

uint32_t SimVideoHardware::getInputCount()
{
    return inputs_;
}

uint32_t SimVideoHardware::getOutputCount()
{
    return outputs_;
}

void SimVideoHardware::connect(uint32_t input, uint32_t output)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (output >= 1 && output <= outputs_ && input >= 1 && input <= inputs_) {
        pending_[output - 1] = input;
    }
}

// The input is ignored because an output has only one source.
void SimVideoHardware::disconnect(uint32_t, uint32_t output)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (output >= 1 && output <= outputs_) {
        pending_[output - 1] = 0;
    }
}

void SimVideoHardware::commit()
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Until commit, routingText keeps showing the earlier routing.
    routing_ = pending_;
}

void SimVideoHardware::setInputEnabled(uint32_t input, bool on)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (input >= 1 && input <= inputs_) {
        enabled_[input - 1] = on ? 1 : 0;
    }
}

std::string SimVideoHardware::routingText() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    std::string text;
    for (uint32_t output = 0; output < outputs_; ++output) {
        if (!text.empty()) {
            text += ' ';
        }
        text += 'O' + std::to_string(output + 1) + ':';
        // For routing_ {1, 0, 3} the text is "O1:I1 O2:- O3:I3".
        text += routing_[output] != 0 ? 'I' + std::to_string(routing_[output]) : std::string("-");
    }
    return text;
}

bool SimVideoHardware::setSignal(uint32_t input, bool present)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (input < 1 || input > inputs_) {
        return false;
    }
    signals_[input - 1] = present ? 1 : 0;
    return true;
}

bool SimVideoHardware::isInputEnabled(uint32_t input) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return input >= 1 && input <= inputs_ && enabled_[input - 1] != 0;
}

void SimVideoHardware::registerCommands(SimControl& control)
{
    control.registerCommand("xp", command,
                            "routing | signal <input> 0|1 (the stand-in video crosspoint: O<n>:I<n> per "
                            "output, '-' when unfed; the signal the chips see on an input)");
}

std::string SimVideoHardware::command(const std::vector<std::string>& arguments)
{
    // liveMutex is held for the whole command, so a destructor waits until the command ends; the
    // lock order is liveMutex, then the instance's mutex_.
    std::lock_guard<std::mutex> guard(liveMutex);
    if (live == nullptr) {
        return "ERR no video hardware";
    }
    if (arguments.size() == 1 && arguments[0] == "routing") {
        return "OK " + live->routingText();
    }
    unsigned long input = 0;
    // The parse limit keeps the cast from truncating; input 0 parses but setSignal refuses it.
    if (arguments.size() == 3 && arguments[0] == "signal" &&
        parseControlNumber(arguments[1], UINT32_MAX, input) && (arguments[2] == "0" || arguments[2] == "1")) {
        if (!live->setSignal(static_cast<uint32_t>(input), arguments[2] == "1")) {
            return "ERR no input " + arguments[1];
        }
        return "OK";
    }
    return "ERR usage: xp routing | xp signal <input> 0|1";
}

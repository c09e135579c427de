/*
 * Exposes the buzzer as a node. The stored Enabled property is handed to the buzzer at load and on
 * each change. The morse and pattern methods both go through play, which checks the property and
 * passes the first argument to the buzzer.
 */
#include "hardware/health/EzrBuzzerNode.hpp"

#include "hardware/health/EzrBuzzer.hpp"

EzrBuzzerNode::EzrBuzzerNode(EzrBuzzer* buzzer)
    : Qx3Node("BUZZER"), buzzer_(buzzer),
      enabled_(std::make_shared<PropertyDatabaseContainer<PropertyBool>>("Enabled")),
      morse_(std::make_shared<ObjectMethod<EzrBuzzerNode>>("morse", this, &EzrBuzzerNode::morse, 1)),
      pattern_(std::make_shared<ObjectMethod<EzrBuzzerNode>>("pattern", this, &EzrBuzzerNode::pattern, 1))
{
    enabled_->setDescription("[boolean] Enable/disable buzzer");
    morse_->setDescription("[<string_to_beep>] Alphanumeric string to beep in morse code");
    pattern_->setDescription("[N * { 0 | 1 }] Binary pattern to beep (10 digit/sec)");
    addProperty(enabled_);
    addMethod(morse_);
    addMethod(pattern_);
}

EzrBuzzerNode::~EzrBuzzerNode()
{
    // The methods call back into this object.
    removeMethod(morse_);
    removeMethod(pattern_);
}

EzrBuzzer* EzrBuzzerNode::buzzer() const
{
    // A null buzzer_ is resolved again at every call, so a node built before createInstance
    // reaches the buzzer once it exists; until then the calls do nothing.
    return buzzer_ != nullptr ? buzzer_ : EzrBuzzer::instance();
}

void EzrBuzzerNode::loadSettings()
{
    // Only a missing stored value sets the default; any other load result keeps the value as load
    // left it.
    if (enabled_->load() == Qx3Error::notExists) {
        enabled_->setValue(true);
    }
    if (EzrBuzzer* target = buzzer()) {
        target->setEnabled(enabled_->value());
    }
}

void EzrBuzzerNode::handlePropertyChange(Property* property)
{
    // Only the Enabled property is passed on; other properties are ignored here.
    if (property == enabled_.get()) {
        if (EzrBuzzer* target = buzzer()) {
            target->setEnabled(enabled_->value());
        }
    }
}

Qx3ErrorCode EzrBuzzerNode::play(ArgumentList& arguments, char* result, uint32_t resultSize, bool morse)
{
    // Clears the result first: every path answers with an empty result string.
    if (result != nullptr && resultSize > 0) {
        result[0] = '\0';
    }
    EzrBuzzer* target = buzzer();
    // Without a buzzer yet, the call also succeeds with nothing queued.
    if (!enabled_->value() || target == nullptr) {
        return Qx3Error::success;
    }
    // A missing first argument plays as empty text.
    const char* text = arguments.at(0);
    // Two minutes of sound at most are queued; a longer call is refused whole.
    return target->play(text != nullptr ? text : "", morse) ? Qx3Error::success : Qx3Error::invalidValue;
}

Qx3ErrorCode EzrBuzzerNode::morse(ArgumentList& arguments, char* result, uint32_t resultSize)
{
    return play(arguments, result, resultSize, true);
}

Qx3ErrorCode EzrBuzzerNode::pattern(ArgumentList& arguments, char* result, uint32_t resultSize)
{
    return play(arguments, result, resultSize, false);
}

/*
 * Keeps the process-wide map from full path to property in step as properties are copied,
 * re-pathed and destroyed, and holds each property's two-way vocabulary between protocol values
 * and display texts. The registry key is derived from the path pieces and the port id together.
 * The path setters therefore erase the entry under the old key before changing either and enter
 * the new key afterwards. Destruction and assignment erase an entry only while it still points to
 * this object, so a property registered later on the same path keeps its entry.
 */
#include "core/Qx3Property.hpp"

Qx3PropertyRegistry& propertyRegistry()
{
    // Never destroyed: global properties leave the registry in their destructors, which may run
    // after any function-local static would be gone.
    static Qx3PropertyRegistry* registry = new Qx3PropertyRegistry;
    return *registry;
}

// Every field is copied, but no registry entry is made, so a copy with a path cannot be found by
// that path until its own setPath or setPortId.
Qx3Property::Qx3Property(const Qx3Property& other)
    : pathParts_(other.pathParts_), writePathParts_(other.writePathParts_),
      methodPathParts_(other.methodPathParts_), portId_(other.portId_), fixedPortId_(other.fixedPortId_),
      textToValueMap_(other.textToValueMap_), valueToTextMap_(other.valueToTextMap_), choices_(other.choices_)
{
}

Qx3Property& Qx3Property::operator=(const Qx3Property& other)
{
    if (this != &other) {
        // The old path must not keep pointing here; the copied fields are not registered.
        Qx3PropertyRegistry& registry = propertyRegistry();
        // path() is still the old key here, because it is computed before any field is
        // overwritten.
        const auto entry = registry.find(path());
        // The pointer check spares an entry that another property has since taken over under the
        // same path.
        if (entry != registry.end() && entry->second == this) {
            registry.erase(entry);
        }
        pathParts_ = other.pathParts_;
        writePathParts_ = other.writePathParts_;
        methodPathParts_ = other.methodPathParts_;
        portId_ = other.portId_;
        fixedPortId_ = other.fixedPortId_;
        textToValueMap_ = other.textToValueMap_;
        valueToTextMap_ = other.valueToTextMap_;
        choices_ = other.choices_;
    }
    return *this;
}

Qx3Property::~Qx3Property()
{
    Qx3PropertyRegistry& registry = propertyRegistry();
    // Only an entry still pointing here is erased; a property registered later under this path
    // keeps its own.
    const auto entry = registry.find(path());
    if (entry != registry.end() && entry->second == this) {
        registry.erase(entry);
    }
}

QString Qx3Property::textToValue(const QString& text) const
{
    // QMap::value with a default returns the text itself when no pair exists: with the pair "On"
    // to "1", "On" gives "1" and "Off" stays "Off".
    return textToValueMap_.value(text, text);
}

QString Qx3Property::valueToText(const QString& value) const
{
    return valueToTextMap_.value(value, value);
}

void Qx3Property::unregisterPath()
{
    // Erases by key, whichever property the entry points to; an absent key is a no-op.
    propertyRegistry().erase(path());
}

void Qx3Property::registerPath()
{
    if (hasPath()) {
        // operator[] overwrites an existing entry, which is why the last property registered wins
        // a shared path.
        propertyRegistry()[path()] = this;
    }
}

void Qx3Property::setPath(const QString& piece)
{
    // Must run before the pieces change; afterwards path() would name the new key and the old
    // entry would stay behind.
    unregisterPath();
    pathParts_ = QStringList{piece};
    registerPath();
}

void Qx3Property::setPath(const QString& prefix, const QString& suffix)
{
    unregisterPath();
    pathParts_ = QStringList{prefix, suffix};
    registerPath();
}

void Qx3Property::setPortId(const QString& portId, bool fixed)
{
    // The port id is the join separator: pieces "/PORT" and ".Gain" with port "3" give the key
    // "/PORT3.Gain", so changing it changes the key.
    unregisterPath();
    portId_ = portId;
    fixedPortId_ = fixed;
    registerPath();
}

void Qx3Property::setWritePath(const QString& piece)
{
    writePathParts_ = QStringList{piece};
}

void Qx3Property::setWritePath(const QString& prefix, const QString& suffix)
{
    writePathParts_ = QStringList{prefix, suffix};
}

void Qx3Property::setMethodPath(const QString& piece)
{
    methodPathParts_ = QStringList{piece};
}

void Qx3Property::setMethodPath(const QString& prefix, const QString& suffix)
{
    methodPathParts_ = QStringList{prefix, suffix};
}

void Qx3Property::addValueText(const QString& value, const QString& text)
{
    // Inserting an existing key replaces its pair, so a repeated text maps to the latest value
    // while choices_ lists it twice.
    textToValueMap_.insert(text, value);
    valueToTextMap_.insert(value, text);
    choices_.append(text);
}

void Qx3Property::addChoice(const QString& text)
{
    addValueText(text, text);
}

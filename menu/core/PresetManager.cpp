/*
 * Keeps the daemon's preset names under rootPath and the preset name held by each preset button,
 * and sends the load and create calls. The Qx3Sink callbacks fill this state: the node callbacks
 * maintain the name set, and onValue and onChange route numbered keys into the button list. The
 * button list gets its length only when variantIdentified reads the frame, so button keys that
 * arrive before that are dropped. The same slot then issues the reads and the open on the root. A
 * disconnect empties the name set but keeps the button names.
 */
#include "core/PresetManager.hpp"

#include "core/VariantManager.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

// Created by instance() on first use. destroy() frees it and sets it back to null, so a later
// instance() builds a fresh one.
PresetManager* programInstance = nullptr;

QString root()
{
    return QString::fromLatin1(PresetManager::rootPath);
}

// The number from the key's first to its last decimal digit ("Button12AssignedPreset" gives 12);
// 0 without digits or when it does not fit.
int buttonOfKey(const QString& key)
{
    // The span runs from the first ASCII digit to the last without checking what lies between. For
    // example, "P1x2" yields "1x2", which toInt rejects, so the result is 0.
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype index = 0; index < key.size(); ++index) {
        if (key.at(index).isDigit() && key.at(index).unicode() < 128) {
            if (first < 0) {
                first = index;
            }
            last = index;
        }
    }
    if (first < 0) {
        return 0;
    }
    bool ok = false;
    const int n = key.mid(first, last - first + 1).toInt(&ok);
    return ok ? n : 0;
}

} // namespace

PresetManager& PresetManager::instance()
{
    if (programInstance == nullptr) {
        programInstance = new PresetManager();
    }
    return *programInstance;
}

void PresetManager::destroy()
{
    delete programInstance;
    programInstance = nullptr;
}

PresetManager::PresetManager(Qx3Manager* manager, VariantManager* variant, QObject* parent)
    : QObject(parent), Qx3Sink(manager), variant_(variant != nullptr ? variant : &VariantManager::instance())
{
    QObject::connect(variant_, &VariantManager::variantIdentified, this, &PresetManager::variantIdentified);
}

bool PresetManager::hasPreset(const QString& name) const
{
    return presets_.contains(name);
}

int PresetManager::buttonForPreset(const QString& name) const
{
    for (int n = 1; n <= buttonCount(); ++n) {
        if (buttonNames_.at(n - 1) == name) {
            return n;
        }
    }
    return 0;
}

QString PresetManager::presetForButton(int n) const
{
    return n >= 1 && n <= buttonCount() ? buttonNames_.at(n - 1) : QString();
}

bool PresetManager::isButtonAssigned(int n) const
{
    const QString name = presetForButton(n);
    // After a disconnect the name set is empty, so every button reads as unassigned even though
    // its stored name stays.
    return !name.isEmpty() && presets_.contains(name);
}

void PresetManager::variantIdentified()
{
    const FrameDescriptor* frame = variant_->variant();
    // The count is capped at 255 and is 0 without a frame, so 300 ports give 255 buttons.
    // Shrinking drops the names of the highest buttons, growing adds empty names, and buttons that
    // remain keep their names.
    const int count = frame != nullptr ? static_cast<int>(std::min<uint32_t>(frame->maxPortCount(), 255)) : 0;
    while (buttonNames_.size() > count) {
        buttonNames_.removeLast();
    }
    while (buttonNames_.size() < count) {
        buttonNames_.append(QString());
    }
    get(root() + QStringLiteral(".*"));
    sendOpen(root());
    get(root());
}

void PresetManager::connectionStateChanged(bool connected)
{
    if (connected) {
        return;
    }
    close(root());
    // Each goes while the set still holds them all; a receiver may look the set up.
    const QSet<QString> known = presets_;
    for (const QString& name : known) {
        emit onPresetRemoved(name);
    }
    presets_.clear();
}

void PresetManager::onNode(const QString& nodeLine)
{
    // The name is the text after the last slash, so "/MEDIA/PRESET/Show" gives "Show". Without a
    // slash the whole line is used, and a trailing slash gives an empty name, which is stored as
    // "/".
    QString name = nodeLine.mid(nodeLine.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty()) {
        name = QStringLiteral("/");
    }
    // A name that is already present still emits onPresetAdded; onNodeAdded behaves the same way.
    presets_.insert(name);
    emit onPresetAdded(name);
}

void PresetManager::onNodeAdded(const QString& parent, const QString& child)
{
    static_cast<void>(parent);
    presets_.insert(child);
    emit onPresetAdded(child);
}

void PresetManager::onNodeRemoved(const QString& parent, const QString& child)
{
    static_cast<void>(parent);
    presets_.remove(child);
    emit onPresetRemoved(child);
}

void PresetManager::assignButton(const QString& key, const QString& value)
{
    const int n = buttonOfKey(key);
    // With 8 buttons, "Button12AssignedPreset" is ignored. The signal fires even when the value
    // equals the stored name.
    if (n < 1 || n > buttonCount()) {
        return;
    }
    buttonNames_[n - 1] = value;
    emit onPresetAssignedButtonChange(n, value);
}

void PresetManager::onValue(const QString& key, const QString& value)
{
    assignButton(key, value);
}

void PresetManager::onChange(const QString& key, const QString& value)
{
    assignButton(key, value);
}

void PresetManager::loadPresetByName(const QString& name)
{
    // Produces, for example, "/MEDIA/PRESET/Show:load()", sent with an empty argument.
    call(root() + QLatin1Char('/') + name + QStringLiteral(":load()"), QString());
}

void PresetManager::createPresetByName(const QString& name)
{
    call(root() + QStringLiteral(":create"), name + QStringLiteral(",VIDEO"));
}

void PresetManager::loadPresetByButtonNum(int n)
{
    // A button without a name still sends its CALL; the daemon refuses it.
    if (n < 1 || n > buttonCount()) {
        return;
    }
    loadPresetByName(presetForButton(n));
}

void PresetManager::createPresetByButtonNum(int n)
{
    if (n < 1 || n > buttonCount()) {
        return;
    }
    call(root() + QStringLiteral(":createButtonAssignedPreset"), QStringLiteral("%1,VIDEO").arg(n));
}

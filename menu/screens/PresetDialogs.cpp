/*
 * Holds the three preset dialogs, each a ScreenWarning. The load and save confirmations relabel
 * the warning's buttons "Yes" and "No". setPreset stores the preset the dialog is about and
 * rewrites its text. savePressed then acts on what was stored and closes the dialog. Loading sends
 * a load call on the preset's path. Saving either sends a save call and registers the name with
 * the PresetManager, or creates the preset through the manager, by button number or by name.
 */
#include "screens/PresetDialogs.hpp"

#include "core/PresetManager.hpp"
#include "screens/ItemLabel.hpp"

namespace {
// Relabels the save and back buttons, so "Yes" runs the dialog's savePressed.
void yesNo(Screen* screen)
{
    screen->saveText()->setText(QStringLiteral("Yes"));
    screen->backText()->setText(QStringLiteral("No"));
}

QString createText(const QString& name)
{
    return QStringLiteral("Do you want to create preset\n\"%1\"?").arg(name);
}
} // namespace

ScreenConfirmLoadPreset::ScreenConfirmLoadPreset(QWidget* parent, Qx3Manager* qx3)
    : ScreenWarning(parent, true, true), Qx3Sink(qx3)
{
    setTitle(QStringLiteral("Load preset"));
    yesNo(this);
    // Starts with an empty name, so the text shows empty quotes until a row calls setPreset.
    setPreset(QString());
}

void ScreenConfirmLoadPreset::setPreset(const QString& name)
{
    presetName_ = name;
    setText(QStringLiteral("Do you want to load preset\n\"%1\"?").arg(name));
}

void ScreenConfirmLoadPreset::savePressed()
{
    // Uses the name from the last setPreset call.
    call(QStringLiteral("/MEDIA/PRESET/%1:load").arg(presetName_), QString());
    hideMe();
}

ScreenConfirmSavePreset::ScreenConfirmSavePreset(QWidget* parent, PresetManager* presets, Qx3Manager* qx3)
    : ScreenWarning(parent, true, true), Qx3Sink(qx3), presets_(presets)
{
    yesNo(this);
    setText(createText(QString()));
}

PresetManager& ScreenConfirmSavePreset::presets() const
{
    return presets_ != nullptr ? *presets_ : PresetManager::instance();
}

void ScreenConfirmSavePreset::setPreset(const QString& name, bool exists, int button)
{
    presetName_ = name;
    exists_ = exists;
    buttonNumber_ = button;
    // The dialog has no title of its own: opened from the panel's buttons rather than a list
    // row, it would keep the title of the last row opened.
    const QString asked = name.isEmpty() ? QStringLiteral("Button%1").arg(button) : name;
    setTitle(asked);
    if (exists) {
        setText(QStringLiteral("Do you want to overwrite preset\n\"%1\"?").arg(name));
    } else if (!name.isEmpty()) {
        setText(createText(name));
    } else {
        setText(QStringLiteral("Do you want to create preset\n\"%1\"?").arg(asked));
    }
}

void ScreenConfirmSavePreset::savePressed()
{
    // An existing preset is saved on the frame and registered by name. A new preset on a button
    // (buttonNumber_ not 0) is created through its button number, and the name is not used.
    if (exists_) {
        call(QStringLiteral("/MEDIA/PRESET/%1:save").arg(presetName_), QString());
        presets().createPresetByName(presetName_);
    } else if (buttonNumber_ != 0) {
        presets().createPresetByButtonNum(buttonNumber_);
    } else {
        presets().createPresetByName(presetName_);
    }
    hideMe();
}

ScreenPresetWarning::ScreenPresetWarning(QWidget* parent) : ScreenWarning(parent, false, true)
{
    setTitle(QStringLiteral("WARNING"));
}

void ScreenPresetWarning::setButton(int n)
{
    setText(QStringLiteral("There's no preset assigned for\nButton%1").arg(n));
}

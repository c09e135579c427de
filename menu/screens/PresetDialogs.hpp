#pragma once

#include "core/Qx3Sink.hpp"
#include "screens/ScreenWarning.hpp"

class PresetManager;
class Qx3Manager;

// "Yes" loads the named preset.
class ScreenConfirmLoadPreset : public ScreenWarning, public Qx3Sink {
    Q_OBJECT
public:
    explicit ScreenConfirmLoadPreset(QWidget* parent, Qx3Manager* qx3 = nullptr);

    void setPreset(const QString& name);
    const QString& presetName() const { return presetName_; }
    void savePressed() override;

private:
    QString presetName_;
};

// "Yes" overwrites an existing preset or creates one, by name or on a preset button.
class ScreenConfirmSavePreset : public ScreenWarning, public Qx3Sink {
    Q_OBJECT
public:
    // presets: the process's one when null.
    explicit ScreenConfirmSavePreset(QWidget* parent, PresetManager* presets = nullptr,
                                     Qx3Manager* qx3 = nullptr);

    void setPreset(const QString& name, bool exists, int button);
    const QString& presetName() const { return presetName_; }
    bool exists() const { return exists_; }
    int buttonNumber() const { return buttonNumber_; }
    PresetManager& presets() const;
    void savePressed() override;

private:
    PresetManager* presets_;
    QString presetName_;
    bool exists_ = false;
    int buttonNumber_ = 0;
};

// A preset button that holds no preset.
class ScreenPresetWarning : public ScreenWarning {
    Q_OBJECT
public:
    explicit ScreenPresetWarning(QWidget* parent);
    void setButton(int n);
};

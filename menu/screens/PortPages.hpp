#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <vector>

#include "screens/ScreenData.hpp"

class Qx3Property;
class ScreenInAudio;
class ScreenInVideoSettings;
class ScreenOutAudio;
class ScreenOutVideoSettings;
class ScreenVideoStatus;
class StyledLabel;
class VariantManager;

class ScreenInputPort;
class ScreenOutputPort;

// The list of the frame's inputs or outputs: one row per port with six status glyphs that follow
// the crosspoint's port status while the list is on top. Rows are built once the frame is known.
class ScreenInOutPorts : public ScreenData {
    Q_OBJECT
public:
    static constexpr int glyphSlots = 6;
    // Lit flags in slot order: HDCP, embedded audio, signal, connected, muted, locked.
    using GlyphStates = std::array<bool, glyphSlots>;

    // variant: the process's one when null.
    ScreenInOutPorts(QWidget* parent, bool inputs, Qx3Manager* qx3 = nullptr,
                     VariantManager* variant = nullptr);

    bool listsInputs() const { return inputs_; }
    // Null until the rows are built.
    Qx3Property* statusProperty() const { return statusProperty_; }
    const std::vector<std::vector<StyledLabel*>>& glyphLabels() const { return glyphLabels_; }
    ScreenInputPort* inputPortPage() const { return inputPort_; }
    ScreenOutputPort* outputPortPage() const { return outputPort_; }
    ScreenOutAudio* outputAudioPage() const { return outputAudio_; }

    // What one token of a port status text ("T3F", "M-", ...; without its ";") lights.
    static GlyphStates glyphStatesOf(QStringView token);

    // Re-polishing a glyph whose "active" stays as it was draws the same pixels; true re-polishes
    // every glyph on each status all the same (kept to measure the difference).
    void setRepolishUnchanged(bool all) { repolishUnchanged_ = all; }

    void updateValue(const QString& key, const QString& value) override;

public slots:
    void variantIdentified();

private:
    void showStatus(const QString& text);

    VariantManager* variant_;
    std::vector<std::vector<StyledLabel*>> glyphLabels_;
    Qx3Property* statusProperty_ = nullptr;
    ScreenInputPort* inputPort_ = nullptr;
    ScreenOutputPort* outputPort_ = nullptr;
    ScreenOutAudio* outputAudio_ = nullptr;
    bool inputs_;
    bool repolishUnchanged_ = false;
};

// The entries of one input: status, settings and analog audio, shown by the port's type.
class ScreenInputPort : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenInputPort(QWidget* parent, Qx3Manager* qx3 = nullptr);

    ScreenVideoStatus* statusPage() const { return status_; }
    ScreenInVideoSettings* settingsPage() const { return settings_; }
    ScreenInAudio* audioPage() const { return audio_; }

    void setPortId(const QString& portId) override;
    void updateValue(const QString& key, const QString& value) override;

private:
    ScreenVideoStatus* status_;
    ScreenInVideoSettings* settings_;
    ScreenInAudio* audio_;
};

// The entries of one output: status, settings and, with an audio page, analog audio.
class ScreenOutputPort : public ScreenData {
    Q_OBJECT
public:
    // audio: not owned, may be null (no audio entry then).
    ScreenOutputPort(QWidget* parent, ScreenOutAudio* audio, Qx3Manager* qx3 = nullptr);

    ScreenVideoStatus* statusPage() const { return status_; }
    ScreenOutVideoSettings* settingsPage() const { return settings_; }
    ScreenOutAudio* audioPage() const { return audio_; }

    void setPortId(const QString& portId) override;
    void updateValue(const QString& key, const QString& value) override;

private:
    ScreenVideoStatus* status_;
    ScreenOutVideoSettings* settings_;
    ScreenOutAudio* audio_;
};

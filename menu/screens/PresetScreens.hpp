#pragma once

#include <QVector>

#include "screens/ScreenData.hpp"

class PresetManager;
class StyledLabel;
class VariantManager;

// The "Presets" page: the load and the save list.
class ScreenPreset : public ScreenData {
    Q_OBJECT
public:
    ScreenPreset(QWidget* parent, Screen* loadList, Screen* saveList, Qx3Manager* qx3 = nullptr);
};

// One preset of a list, with a framed badge of its preset button (none for 0).
class DataLinePreset : public DataLine {
    Q_OBJECT
public:
    explicit DataLinePreset(QObject* parent);

    void setup();
    void setButtonNumber(int n);
    int buttonNumber() const { return buttonNumber_; }
    StyledLabel* buttonLabel() const { return buttonLabel_; }

private:
    StyledLabel* buttonLabel_;
    int buttonNumber_ = 0;
};

// A list of presets: presets on buttons first, by button, then the rest by name. Rows are
// reused in place, only captions and badges move.
class ScreenPresetCommon : public ScreenData {
    Q_OBJECT
public:
    // presets: the process's one when null.
    ScreenPresetCommon(QWidget* parent, Screen* confirmation, PresetManager* presets = nullptr,
                       Qx3Manager* qx3 = nullptr);
    // A list that goes while waiting waits no more.
    ~ScreenPresetCommon() override;

    void refresh(bool onTop) override;
    void backPressed() override;

    const QVector<DataLinePreset*>& rows() const { return rows_; }
    // The captions top to bottom, each with its badge number ("Zeta 2", "alpha").
    QStringList listing() const;

signals:
    void onShowChange(bool shown);

public slots:
    void onPresetAdded(const QString& name);
    virtual void onPresetRemoved(const QString& name);
    virtual void onPresetAssignedButtonChange(int n, const QString& name);
    virtual void variantIdentified() = 0;

protected:
    PresetManager& presets() const;
    DataLinePreset* rowByButton(int n) const;
    DataLinePreset* rowByCaption(const QString& caption) const;
    DataLinePreset* addRow(const QString& caption, int n);
    void removeRow(DataLinePreset* row);
    void sortRows();
    // Lowers the process-wide pending count once, the first time the frame is known.
    void finishPending();

private:
    Screen* confirmation_;
    PresetManager* presets_;
    QVector<DataLinePreset*> rows_;
    bool pending_ = false;
};

class ScreenLoadPreset : public ScreenPresetCommon {
    Q_OBJECT
public:
    ScreenLoadPreset(QWidget* parent, Screen* confirmation, PresetManager* presets = nullptr,
                     VariantManager* variant = nullptr, Qx3Manager* qx3 = nullptr);

public slots:
    void variantIdentified() override;
};

// Offers every preset button: a placeholder row "ButtonN" for each one without a preset.
class ScreenSavePreset : public ScreenPresetCommon {
    Q_OBJECT
public:
    ScreenSavePreset(QWidget* parent, Screen* confirmation, PresetManager* presets = nullptr,
                     VariantManager* variant = nullptr, Qx3Manager* qx3 = nullptr);

public slots:
    void onPresetRemoved(const QString& name) override;
    void onPresetAssignedButtonChange(int n, const QString& name) override;
    void variantIdentified() override;

private:
    VariantManager* variant_;
    // The frame's button count; 0 for a frame without preset buttons.
    int frameButtons_ = 0;
};

#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/Qx3Sink.hpp"

class VariantManager;

// The daemon's presets as the menu sees them: the preset names under /MEDIA/PRESET and the name
// assigned to each preset button (source button n is preset button n). Sends the load and
// create calls. GUI thread.
class PresetManager : public QObject, public Qx3Sink {
    Q_OBJECT

public:
    static constexpr const char* rootPath = "/MEDIA/PRESET";

    // The program's one (heap, made on first use) and its end after the event loop.
    static PresetManager& instance();
    static void destroy();

    // For tests: bound to the given client and variant; the process's ones when null.
    explicit PresetManager(Qx3Manager* manager = nullptr, VariantManager* variant = nullptr,
                           QObject* parent = nullptr);

    bool hasPreset(const QString& name) const;
    // The lowest button holding the name; 0 when none does.
    int buttonForPreset(const QString& name) const;
    // Empty for a button the frame does not have.
    QString presetForButton(int n) const;
    bool isButtonAssigned(int n) const;
    int buttonCount() const { return static_cast<int>(buttonNames_.size()); }

    void onNode(const QString& nodeLine) override;
    void onValue(const QString& key, const QString& value) override;
    void onChange(const QString& key, const QString& value) override;
    void onNodeAdded(const QString& parent, const QString& child) override;
    void onNodeRemoved(const QString& parent, const QString& child) override;

signals:
    void onPresetAdded(const QString& name);
    void onPresetRemoved(const QString& name);
    void onPresetAssignedButtonChange(int n, const QString& name);

public slots:
    void connectionStateChanged(bool connected);
    void variantIdentified();
    void loadPresetByButtonNum(int n);
    void createPresetByButtonNum(int n);
    void loadPresetByName(const QString& name);
    void createPresetByName(const QString& name);

private:
    void assignButton(const QString& key, const QString& value);

    VariantManager* variant_;
    QStringList buttonNames_;
    QSet<QString> presets_;
};

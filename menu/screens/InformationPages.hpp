#pragma once

#include "screens/ScreenData.hpp"

class VariantManager;

// The boards' hardware versions: the control unit's three, then one row per board slot of the
// identified frame. Waits for the frame; each identification builds the rows anew.
class ScreenHardwareInfo : public ScreenData {
    Q_OBJECT
public:
    // variant: the process's one when null.
    explicit ScreenHardwareInfo(QWidget* parent, Qx3Manager* qx3 = nullptr,
                                VariantManager* variant = nullptr);
    // A page that goes while still waiting stops holding the menu back.
    ~ScreenHardwareInfo() override;

public slots:
    void variantIdentified();

private:
    void finishPending();

    VariantManager* variant_;
    bool pending_ = true;
};

// The firmware components' versions. A component the device does not have reads "0.0.0b0":
// its row goes for good (row n shows AdditionalFirmwareVersion<n>).
class ScreenFirmwareInfo : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenFirmwareInfo(QWidget* parent, Qx3Manager* qx3 = nullptr);

    void setPortId(const QString& portId) override;
};

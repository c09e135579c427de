#pragma once

#include "screens/ScreenData.hpp"

class ScreenWarning;
class VariantManager;

// The system-settings branch of the main menu. Every page is made once, by the page that links
// to it, with the main window as parent; the editors and dialogs its rows open are the pool's.

class ScreenSystemSettings : public ScreenData {
    Q_OBJECT
public:
    // variant: the process's one when null.
    ScreenSystemSettings(QWidget* parent, Qx3Manager* qx3 = nullptr, VariantManager* variant = nullptr);

    DataLine* powerRedundancyLine() const { return powerLine_; }

public slots:
    // A frame that does not wire the supply units' state lines has no power redundancy row.
    void variantIdentified();

private:
    VariantManager* variant_;
    DataLine* powerLine_;
};

// The network settings: the addresses in use, DHCP, security, and the static addresses, shown
// only while DHCP is off. Save asks the core to apply what the editors wrote.
class ScreenNetwork : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenNetwork(QWidget* parent, Qx3Manager* qx3 = nullptr);

    void updateValue(const QString& key, const QString& value) override;

    DataLine* staticIpLine() const { return staticIpLine_; }
    DataLine* staticSubnetLine() const { return staticSubnetLine_; }
    DataLine* staticGatewayLine() const { return staticGatewayLine_; }
    DataLine* dhcpLine() const { return dhcpLine_; }
    DataLine* securityLine() const { return securityLine_; }
    ScreenWarning* subnetWarning() const { return subnetWarning_; }

    // A dotted quad as a 32-bit address; 0 for any other text.
    static uint32_t addressOf(const QString& text);
    // Whether a shown DHCP text means on ("Enabled", "true", "on"...).
    static bool isOnText(const QString& text);

public slots:
    void savePressed() override;

private:
    QString shownText(const DataLine* row) const;

    DataLine* staticIpLine_ = nullptr;
    DataLine* staticSubnetLine_ = nullptr;
    DataLine* staticGatewayLine_ = nullptr;
    DataLine* dhcpLine_ = nullptr;
    DataLine* securityLine_ = nullptr;
    ScreenWarning* subnetWarning_;
};

class ScreenRs232 : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenRs232(QWidget* parent, Qx3Manager* qx3 = nullptr);
};

class ScreenTimeAndDate : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenTimeAndDate(QWidget* parent, Qx3Manager* qx3 = nullptr);
};

class ScreenDeviceInfo : public ScreenData {
    Q_OBJECT
public:
    // variant: the process's one when null.
    explicit ScreenDeviceInfo(QWidget* parent, Qx3Manager* qx3 = nullptr, VariantManager* variant = nullptr);
};

// The state of both power supply units; the rows are shown but the cursor passes over them.
class ScreenPowerSupplyState : public ScreenData {
    Q_OBJECT
public:
    explicit ScreenPowerSupplyState(QWidget* parent, Qx3Manager* qx3 = nullptr);
};

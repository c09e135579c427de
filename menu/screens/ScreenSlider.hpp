#pragma once

#include <QMap>
#include <array>

#include "core/Qx3Sink.hpp"
#include "screens/Screen.hpp"

class ItemSlider;
class KeptSubscriptions;
class QHBoxLayout;
class Qx3Manager;
class Qx3Property;
class StyledLabel;

// A number on a bar, changed a step at a time: each step is one write, and the bar moves only
// when the device's notification brings the new value. Left by deselecting the bar.
class ScreenSlider : public Screen, public Qx3Sink {
    Q_OBJECT
public:
    explicit ScreenSlider(QWidget* parent, Qx3Manager* qx3 = nullptr);

    void assignProperty(Qx3Property* property) { editedProperty_ = property; }
    // The page row's configuration: icons, range, step, captions, a second value shown beside.
    void setConfig(const QMap<QString, QString>& config);

    ItemSlider* slider() const { return slider_; }
    StyledLabel* smallIcon() const { return smallIcon_; }
    StyledLabel* bigIcon() const { return bigIcon_; }
    StyledLabel* valueLabel() const { return valueLabel_; }
    StyledLabel* secondaryLabel() const { return secondaryLabel_; }
    StyledLabel* axisLabel(int i) const { return axisLabels_[static_cast<size_t>(i)]; }
    const QString& secondaryPath() const { return secondaryPath_; }

    void refresh(bool active) override;
    void onValue(const QString& key, const QString& value) override;
    void onChange(const QString& key, const QString& value) override;

public slots:
    void changed(int delta);

private:
    void route(const QString& key, const QString& value);
    void showValue(const QString& value);
    void showSecondary(const QString& value);

    Qx3Property* editedProperty_ = nullptr;
    ItemSlider* slider_;
    StyledLabel* smallIcon_;
    StyledLabel* bigIcon_;
    StyledLabel* valueLabel_;
    StyledLabel* secondaryLabel_;
    std::array<StyledLabel*, 11> axisLabels_{};
    QString middleCaption_;
    QString secondaryPath_;
    QString secondaryCaption_;
    bool secondaryShown_ = true;
    QHBoxLayout* headerRow_;
    KeptSubscriptions* subscriptions_;
};

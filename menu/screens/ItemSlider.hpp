#pragma once

#include "screens/InterfaceItem.hpp"
#include "screens/MyWidget.hpp"

// A horizontal bar gauge. Keys ask for a step (signalChanged); the value moves only when the
// page sets the one the device answers.
class ItemSlider : public MyWidget, public InterfaceItem {
    Q_OBJECT
    Q_INTERFACES(InterfaceItem)
public:
    ItemSlider(QWidget* parent, int minimum, int maximum, int step);

    void setNormal() override;
    void setHovered() override;
    void setSelected() override;
    void deselect();

    void setValue(const QString& text);
    int value() const { return value_; }
    QString valueText() const { return QString::number(value_); }

    void setMinimum(int minimum) { minimum_ = minimum; }
    void setMaximum(int maximum) { maximum_ = maximum; }
    void setStep(int step) { step_ = step; }
    void setCentred(bool centred) { centred_ = centred; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int step() const { return step_; }
    bool centred() const { return centred_; }
    MyWidget* bar() const { return bar_; }

signals:
    void signalChanged(int step);
    void signalDeselected();

public slots:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setState(const char* state);
    void stepUp();
    void stepDown();

    // Before the first answer the gauge sits at the minimum.
    int value_;
    int minimum_;
    int maximum_;
    int step_;
    bool centred_ = false;
    MyWidget* bar_;
};

#pragma once

#include "core/Qx3Sink.hpp"
#include "screens/Screen.hpp"

class KeptSubscriptions;
class Qx3Manager;

// A screen that shows one centred message under its title.
class ScreenWarning : public Screen {
    Q_OBJECT
public:
    ScreenWarning(QWidget* parent, bool withSave, bool withBack);
    ~ScreenWarning() override;

    void setText(const QString& text);
    StyledLabel* textLabel() const { return textLabel_; }

private:
    StyledLabel* textLabel_;
};

// The status screens over the menu while it connects, reconnects or cannot reach the core: no
// key leaves them; only Delete ends the program.
class ScreenReconnecting : public ScreenWarning {
    Q_OBJECT
public:
    explicit ScreenReconnecting(QWidget* parent);
    void keyPressEvent(QKeyEvent* event) override;
    StyledLabel* iconLabel() const { return iconLabel_; }

private:
    StyledLabel* iconLabel_;
};

class ScreenFail : public ScreenWarning {
    Q_OBJECT
public:
    explicit ScreenFail(QWidget* parent);
    void keyPressEvent(QKeyEvent* event) override;
    StyledLabel* iconLabel() const { return iconLabel_; }

private:
    StyledLabel* iconLabel_;
};

// "Yes" asks the core for its factory defaults and leaves at once.
class ScreenResetToFactoryDefaults : public ScreenWarning, public Qx3Sink {
    Q_OBJECT
public:
    explicit ScreenResetToFactoryDefaults(QWidget* parent, Qx3Manager* qx3 = nullptr);
    void savePressed() override;
};

// "Yes" asks the core for standby; the dialog leaves when the operation state changes.
class ScreenEnterStandby : public ScreenWarning, public Qx3Sink {
    Q_OBJECT
public:
    explicit ScreenEnterStandby(QWidget* parent, Qx3Manager* qx3 = nullptr);
    void refresh(bool onTop) override;
    void savePressed() override;
    void onChange(const QString& key, const QString& value) override;

private:
    KeptSubscriptions* subscriptions_;
};

#pragma once

#include <QStringList>

#include "screens/ItemLabel.hpp"

// A wheel over a list of texts: scrolling changes the text shown; Return commits it, Escape
// goes back to the committed one.
class ItemWheelListLabel : public ItemLabel {
    Q_OBJECT
public:
    ItemWheelListLabel(QWidget* parent, bool wrap);

    void setValue(const QString& text);
    void addOption(const QString& text);
    void insertOption(const QString& before, const QString& text);
    void setOptions(const QStringList& options);
    void clear();
    int count() const { return static_cast<int>(options_.size()); }
    void scroll(int step);

    const QString& committedValue() const { return committed_; }
    const QStringList& options() const { return options_; }

signals:
    void signalScrolled();

public slots:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool wrap_;
    QStringList options_;
    QString committed_;
};

// A wheel over the whole numbers from a minimum to a maximum; it stops at both ends.
class ItemWheelRangeLabel : public ItemLabel {
    Q_OBJECT
public:
    ItemWheelRangeLabel(QWidget* parent, int minimum, int maximum, bool zeroFill);

    void setValue(const QString& text);
    void scroll(int step);

    int value() const { return value_; }
    const QString& committedText() const { return committed_; }

signals:
    void valueChanged(int value);

public slots:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString committed_;
    int value_ = 0;
    int minimum_;
    int maximum_;
    bool zeroFill_;
    int fillWidth_;
};

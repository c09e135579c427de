#pragma once

#include <QVariant>
#include <QWidget>

// A plain widget whose style sheet paints its own background and border, with a way to change
// a dynamic property the sheet selects on.
class MyWidget : public QWidget {
    Q_OBJECT
public:
    explicit MyWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // Sets the property and re-polishes, so that selectors on it apply at once.
    bool setStyleProperty(const char* name, const QVariant& value);

public slots:
    void paintEvent(QPaintEvent* event) override;
};

// The re-polish shared by every widget that changes a dynamic property.
bool applyStyleProperty(QWidget* widget, const char* name, const QVariant& value);

#pragma once

#include <QLabel>
#include <QVariant>

// A label whose text is set through a virtual, so that the value labels can interpret it.
class StyledLabel : public QLabel {
    Q_OBJECT
public:
    explicit StyledLabel(QWidget* parent = nullptr);

    virtual void setText(const QString& text);
    bool setStyleProperty(const char* name, const QVariant& value);
};

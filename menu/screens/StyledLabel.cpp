/*
 * A label with a virtual setText for subclasses; setStyleProperty returns applyStyleProperty's
 * result.
 */
#include "screens/StyledLabel.hpp"

#include "screens/MyWidget.hpp"

StyledLabel::StyledLabel(QWidget* parent) : QLabel(parent)
{
}

void StyledLabel::setText(const QString& text)
{
    QLabel::setText(text);
}

bool StyledLabel::setStyleProperty(const char* name, const QVariant& value)
{
    return applyStyleProperty(this, name, value);
}

/*
 * Paints a plain widget's style-sheet background through the style's PE_Widget primitive, and
 * changes dynamic properties with an unpolish and polish so that selectors on the new value apply.
 */
#include "screens/MyWidget.hpp"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

MyWidget::MyWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
}

bool MyWidget::setStyleProperty(const char* name, const QVariant& value)
{
    return applyStyleProperty(this, name, value);
}

void MyWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

bool applyStyleProperty(QWidget* widget, const char* name, const QVariant& value)
{
    const bool result = widget->setProperty(name, value);
    // Without the unpolish and polish pair, the sheet keeps the look it chose for the old property
    // value.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
    return result;
}

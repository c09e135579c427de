#include "screens/MyScroll.hpp"

#include <QGridLayout>

#include "screens/Style.hpp"

MyScroll::MyScroll(QWidget* parent) : QScrollArea(parent)
{
    setStyleSheet(QString::fromLatin1(Style::ScrollBar));
    inner_ = new QWidget(this);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWidget(inner_);
    setWidgetResizable(true);
    grid_ = new QGridLayout(inner_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(8);
}

void MyScroll::hoverEvent()
{
    if (auto* widget = qobject_cast<QWidget*>(sender())) {
        ensureWidgetVisible(widget, 0, 24);
    }
}

/*
 * A frameless, vertically scrolling grid of items that takes no focus itself. Hovered items are
 * scrolled into view, and the view can step row by row.
 */
#include "screens/MyScroll.hpp"

#include <QGridLayout>
#include <QScrollBar>
#include <algorithm>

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
    // This works only when called as a slot from a widget's signal. The 24 px vertical margin
    // keeps some of the neighbouring rows visible.
    if (auto* widget = qobject_cast<QWidget*>(sender())) {
        ensureWidgetVisible(widget, 0, 24);
    }
}

void MyScroll::scrollRow(int direction)
{
    QScrollBar* bar = verticalScrollBar();
    const int now = bar->value();
    // The target starts at the far end, so the nearest row edge past the current position wins. If
    // no row edge lies past it, the view goes to that end.
    int target = direction > 0 ? bar->maximum() : bar->minimum();
    for (int row = 0; row < grid_->rowCount(); ++row) {
        // Rows are measured by their cells in column 1.
        const QRect cell = grid_->cellRect(row, 1);
        // Empty rows (the last one, hidden rows) take no height.
        if (!cell.isValid() || cell.height() <= 0) {
            continue;
        }
        // With rows at 0, 40 and 80 and the bar at 40, stepping down goes to 80 and stepping up
        // goes to 0.
        if (direction > 0 && cell.top() > now) {
            target = std::min(target, cell.top());
        } else if (direction < 0 && cell.top() < now) {
            target = std::max(target, cell.top());
        }
    }
    bar->setValue(target);
}

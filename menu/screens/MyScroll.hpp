#pragma once

#include <QScrollArea>

class QGridLayout;

// The borderless vertical scroll area of a page's rows; keeps the hovered row in view.
class MyScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit MyScroll(QWidget* parent);

    QGridLayout* grid() const { return grid_; }
    QWidget* inner() const { return inner_; }

    // Scrolls one row down (direction > 0) or up, as far as the rows go.
    void scrollRow(int direction);

public slots:
    // Scrolls the sender into view with 24 pixels to spare above and below.
    void hoverEvent();

private:
    QWidget* inner_;
    QGridLayout* grid_;
};

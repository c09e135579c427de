#pragma once

#include <QColor>
#include <QRect>
#include <array>
#include <cstdint>
#include <memory>

#include "screens/Screen.hpp"

class QGraphicsEllipseItem;
class QGraphicsItem;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsTextItem;
class QGraphicsView;
class QTimerEvent;

// The two hidden games behind the caption-less rows of Device Info. Each replaces the screen's
// own widgets by one view over the whole display at setup, runs on a 20 ms timer of its own from
// then on, shown or not, and takes the panel keys itself. Neither stores anything.

// Brick breaking: a ball bounces off a paddle and knocks bricks out of a wall. No lives, no
// score: a lost ball only puts the wall back.
class Game : public Screen {
    Q_OBJECT
public:
    static constexpr int BrickColumns = 16;
    static constexpr int BrickRows = 12;

    explicit Game(QWidget* parent);
    // The game's own set-up, run once right after construction.
    void setup();
    void reset();
    // One step of the ball, as each timer event runs it.
    void tick();

    void refresh(bool active) override;
    void setTitle(const QString& title) override;

    // An item's scene rectangle with each of x, y, width and height truncated, as the game
    // measures touches.
    static QRect truncatedRect(const QGraphicsItem* item);

    QGraphicsRectItem* brick(int column, int row) const { return bricks_[column][row]; }
    QGraphicsEllipseItem* ball() const { return ball_; }
    QGraphicsRectItem* paddle() const { return paddle_; }
    QGraphicsView* view() const { return view_; }
    int dx() const { return dx_; }
    int dy() const { return dy_; }
    void setVelocity(int dx, int dy)
    {
        dx_ = dx;
        dy_ = dy;
    }

public slots:
    void keyPressEvent(QKeyEvent* event) override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void movePaddle(int d);
    void restoreStart();

    QGraphicsScene* scene_ = nullptr;
    QGraphicsView* view_ = nullptr;
    std::array<std::array<QGraphicsRectItem*, BrickRows>, BrickColumns> bricks_{};
    QGraphicsEllipseItem* ball_ = nullptr;
    QGraphicsRectItem* paddle_ = nullptr;
    int dx_ = 3;
    int dy_ = 1;
    int timerId_ = 0;
};

// Where the falling-block game's pieces come from: each draw is a fresh number, of which the
// game takes the remainder by 7.
class PieceSource {
public:
    virtual ~PieceSource() = default;
    virtual uint32_t draw() = 0;
};

// A generator seeded from the millisecond of the current time at every draw.
class MillisecondPieceSource : public PieceSource {
public:
    uint32_t draw() override;
};

// Falling blocks: pieces of four cells fall into a well of 10 columns by 20 visible rows (22 on
// the board, two above the well); full rows are wiped and score.
class Game2 : public Screen {
    Q_OBJECT
public:
    static constexpr int Columns = 10;
    static constexpr int BoardRows = 22;
    static constexpr int VisibleRows = 20;
    static constexpr uint8_t Empty = 7;
    enum State : uint8_t { Stopped = 0, Falling = 1, Clearing = 2, EntryDelay = 3 };
    using Shape = std::array<std::array<int8_t, 2>, 4>;

    // source: the millisecond generator when null.
    explicit Game2(QWidget* parent, std::unique_ptr<PieceSource> source = nullptr);
    void setup();
    // A new game.
    void reset();
    void tick();

    void refresh(bool active) override;
    void setTitle(const QString& title) override;

    // The state a test or a tool reads.
    uint8_t state() const { return state_; }
    uint32_t score() const { return score_; }
    uint32_t top() const { return top_; }
    int lines() const { return lines_; }
    uint8_t level() const { return level_; }
    uint8_t fallDelay() const { return fallDelay_; }
    uint8_t fallCounter() const { return fallCounter_; }
    uint8_t entryDelay() const { return entryDelay_; }
    uint8_t clearTicks() const { return clearTicks_; }
    uint8_t shiftCounter() const { return shiftCounter_; }
    uint8_t heldDirection() const { return heldDirection_; }
    int x() const { return x_; }
    int y() const { return y_; }
    int type() const { return type_; }
    int orientation() const { return orientation_; }
    int nextType() const { return nextType_; }
    uint8_t cell(int column, int boardRow) const { return board_[boardRow][column]; }
    QColor paintedColour(int column, int visibleRow) const;
    QString text(const QGraphicsTextItem* item) const;
    QGraphicsTextItem* scoreText() const { return scoreText_; }
    QGraphicsTextItem* topText() const { return topText_; }
    QGraphicsTextItem* linesText() const { return linesText_; }
    QGraphicsTextItem* levelText() const { return levelText_; }
    QGraphicsView* view() const { return view_; }
    static QColor colour(int index);
    static const Shape& shapeOf(int orientation);

    // A position set up for a test: a board cell, the falling piece, the level.
    void setCell(int column, int boardRow, uint8_t colour) { board_[boardRow][column] = colour; }
    void placePiece(int type, int orientation, int x, int y);
    void setLevel(uint8_t level) { level_ = level; }

public slots:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    bool fits(const Shape& shape, int x, int y) const;
    void drawPiece();
    void drawNextPiece();
    void spawn();
    bool shift(int direction);
    void turn(int which);
    void chargeShift();
    void lockPiece();
    void checkFullRows();
    void levelStep();
    void paintCell(int column, int visibleRow, uint8_t colour);
    void repaintBoard();
    void setCounterText(QGraphicsTextItem* item, const char* name, uint32_t value);
    uint8_t gravityOf(unsigned level) const;

    std::unique_ptr<PieceSource> source_;
    std::array<QColor, 8> colours_;
    uint8_t fallDelay_ = 0;
    uint8_t fallCounter_ = 0;
    std::array<uint8_t, 4> clearedRows_{};
    uint8_t clearedCount_ = 0;
    std::array<std::array<uint8_t, Columns>, BoardRows> board_{};
    uint32_t score_ = 0;
    uint32_t top_ = 0;
    int lines_ = 0;
    uint32_t levelUps_ = 0;
    uint8_t level_ = 0;
    uint8_t shiftCounter_ = 0;
    uint8_t heldDirection_ = 2;
    uint8_t state_ = Stopped;
    Shape shape_{};
    int8_t x_ = 0;
    int8_t y_ = 0;
    int type_ = 0;
    int orientation_ = 0;
    Shape nextShape_{};
    int nextType_ = 0;
    int nextOrientation_ = 0;
    QGraphicsScene* scene_ = nullptr;
    QGraphicsView* view_ = nullptr;
    QGraphicsTextItem* scoreText_ = nullptr;
    QGraphicsTextItem* topText_ = nullptr;
    QGraphicsTextItem* linesText_ = nullptr;
    QGraphicsTextItem* levelText_ = nullptr;
    std::array<QGraphicsRectItem*, 4> pieceItems_{};
    std::array<QGraphicsRectItem*, 4> previewItems_{};
    std::array<std::array<QGraphicsRectItem*, VisibleRows>, Columns> cells_{};
    uint8_t clearTicks_ = 0;
    uint8_t entryDelay_ = 0;
    int timerId_ = 0;
};

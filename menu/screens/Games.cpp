/*
 * Two games drawn on a graphics scene that setup puts in place of the screen's frame; each is
 * stepped by a 20 ms timer through tick and steered from keyPressEvent. The first bounces a ball
 * between a wall of bricks, the display's edges and a paddle; the second is a falling-block game
 * on a grid. Showing either page (refresh with active) restarts its game. The block game keeps its
 * board of cell values separate from the painted cells, with two hidden rows on top, and moves
 * each tick through the states Falling, Clearing and EntryDelay.
 */
#include "screens/Games.hpp"

#include <QBoxLayout>
#include <QBrush>
#include <QDateTime>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPen>
#include <QRandomGenerator>
#include <QTimerEvent>
#include <algorithm>
#include <cstdlib>

#include "screens/ProgramExit.hpp"

namespace {
// The timer period of both games: 50 ticks a second.
constexpr int TickMs = 20;

// Fills the screen's main layout the way other screens do; setup later deletes it along with the
// rest of the frame.
void layOut(QVBoxLayout* main, QVBoxLayout* title, QHBoxLayout* content, QHBoxLayout* bottom)
{
    main->addLayout(title);
    main->addLayout(content, 1);
    main->addLayout(bottom);
}

// The common start of both set-ups: the screen's own frame goes (its items first, so the
// cursor never reaches a deleted widget) and one view over the whole display takes its place.
QGraphicsView* replaceFrame(Screen* screen, QGraphicsScene*& scene)
{
    screen->items().remove(screen->saveItem());
    screen->items().remove(screen->backItem());
    const QList<QWidget*> children = screen->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
    delete screen->layout();
    // The scene is parented to the screen, and the view covers the whole display from its origin
    // with no scroll bars, so scene coordinates are display pixels.
    scene = new QGraphicsScene(screen);
    auto* view = new QGraphicsView(scene, screen);
    view->setFrameShape(QFrame::NoFrame);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view->setFixedSize(Screen::Width, Screen::Height);
    view->move(0, 0);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return view;
}

// Returns the gap between two spans on one axis, or 0 when they overlap or meet. A span starting
// at 10 with length 10 and one starting at 25 are 5 apart.
int gapBetween(int aStart, int aLength, int bStart, int bLength)
{
    if (aStart >= bStart + bLength) {
        return aStart - (bStart + bLength);
    }
    if (aStart + aLength <= bStart) {
        return bStart - (aStart + aLength);
    }
    return 0;
}

struct Touch {
    bool sideways = false;
    bool topOrBottom = false;
};

// The ball touches an item sideways when their vertical spans overlap and the horizontal gap is at
// most one step of dx; top or bottom is the same test on the other axis. Both hold when the two
// overlap, which flips both directions. A ball at x 100 of width 10, with dx 3, touches a brick at
// x 112 sideways (gap 2).
Touch touchOf(const QRect& ball, const QRect& item, int dx, int dy)
{
    const int horizontal = gapBetween(ball.x(), ball.width(), item.x(), item.width());
    const int vertical = gapBetween(ball.y(), ball.height(), item.y(), item.height());
    return {vertical == 0 && horizontal <= std::abs(dx), horizontal == 0 && vertical <= std::abs(dy)};
}
} // namespace

Game::Game(QWidget* parent) : Screen(parent)
{
    layOut(mainLayout_, titleLayout_, contentLayout_, bottomLayout_);
}

void Game::setup()
{
    view_ = replaceFrame(this, scene_);
    static const Qt::GlobalColor fills[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int c = 0; c < BrickColumns; ++c) {
        for (int r = 0; r < BrickRows; ++r) {
            // Bricks are 20 by 10 pixels from the scene's corner. Colouring by (c + r) % 4 gives
            // neighbours in a row or a column different colours.
            bricks_[c][r] = scene_->addRect(20 * c, 10 * r, 20, 10, QPen(), QBrush(fills[(c + r) % 4]));
        }
    }
    ball_ = scene_->addEllipse(220, 215, 10, 10, QPen(), QBrush(Qt::gray));
    paddle_ = scene_->addRect(170, 228, 100, 7, QPen(), QBrush(Qt::gray));
    dx_ = 3;
    dy_ = 1;
    timerId_ = startTimer(TickMs);
    reset();
}

void Game::reset()
{
    restoreStart();
}

void Game::restoreStart()
{
    for (auto& column : bricks_) {
        for (QGraphicsRectItem* brick : column) {
            if (brick != nullptr) {
                brick->setVisible(true);
            }
        }
    }
    // Items keep the rectangles they were created with, so position (0, 0) puts them back where
    // setup drew them; before setup there is nothing to move.
    if (ball_ != nullptr) {
        ball_->setPos(0, 0);
        paddle_->setPos(0, 0);
    }
}

void Game::refresh(bool active)
{
    if (active) {
        reset();
    }
}

// The title bar was deleted with the frame, so titles are ignored.
void Game::setTitle(const QString&)
{
}

QRect Game::truncatedRect(const QGraphicsItem* item)
{
    const QRectF r = item->sceneBoundingRect();
    return {static_cast<int>(r.x()), static_cast<int>(r.y()), static_cast<int>(r.width()),
            static_cast<int>(r.height())};
}

void Game::tick()
{
    if (ball_ == nullptr) {
        return;
    }
    // The ball moves first, and every test uses its new rectangle. At most one brick is hit per
    // tick: the first visible one found, column by column.
    ball_->moveBy(dx_, dy_);
    QRect ball = truncatedRect(ball_);
    for (auto& column : bricks_) {
        bool hit = false;
        for (QGraphicsRectItem* brick : column) {
            if (!brick->isVisible()) {
                continue;
            }
            const Touch touch = touchOf(ball, truncatedRect(brick), dx_, dy_);
            if (!touch.sideways && !touch.topOrBottom) {
                continue;
            }
            brick->setVisible(false);
            dx_ = touch.sideways ? -dx_ : dx_;
            dy_ = touch.topOrBottom ? -dy_ : dy_;
            hit = true;
            break;
        }
        if (hit) {
            break;
        }
    }
    if (ball.x() + dx_ <= 0 || ball.x() + ball.width() + dx_ > Width - 1) {
        dx_ = -dx_;
    }
    if (ball.y() + dy_ <= 0) {
        dy_ = -dy_;
    } else if (ball.y() + ball.height() + dy_ > Height - 1) {
        // The ball is lost: the wall comes back, the ball and the paddle start again.
        dy_ = -dy_;
        restoreStart();
        // After the restart the ball's rectangle is read again, so the paddle test uses the start
        // position; the flipped dy sends the ball upwards.
        ball = truncatedRect(ball_);
    }
    const Touch paddle = touchOf(ball, truncatedRect(paddle_), dx_, dy_);
    dx_ = paddle.sideways ? -dx_ : dx_;
    dy_ = paddle.topOrBottom ? -dy_ : dy_;
}

void Game::timerEvent(QTimerEvent*)
{
    tick();
}

void Game::movePaddle(int d)
{
    if (paddle_ == nullptr) {
        return;
    }
    // The paddle stays between 0 and Width: a step that would cross an edge moves it exactly to
    // that edge, so with the left edge at 2 a step of -10 moves it by -2.
    const QRectF edges = paddle_->mapRectToScene(paddle_->rect());
    if (edges.left() + d < 0) {
        paddle_->moveBy(-edges.left(), 0);
    } else if (edges.right() + d > Width) {
        paddle_->moveBy(Width - edges.right(), 0);
    } else {
        paddle_->moveBy(d, 0);
    }
}

void Game::keyPressEvent(QKeyEvent* event)
{
    // Up and A move the paddle 1 pixel left and Down and D 1 pixel right; PageUp and Q, or
    // PageDown and E, move it 10 pixels. Return and Escape close the page, and Delete ends the
    // program.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_A:
        movePaddle(-1);
        break;
    case Qt::Key_Down:
    case Qt::Key_D:
        movePaddle(1);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_Q:
        movePaddle(-10);
        break;
    case Qt::Key_PageDown:
    case Qt::Key_E:
        movePaddle(10);
        break;
    case Qt::Key_Return:
    case Qt::Key_Escape:
        hideMe();
        break;
    case Qt::Key_Delete:
        endProgramNow();
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------

uint32_t MillisecondPieceSource::draw()
{
    // Each draw seeds a new generator from the millisecond part of the clock, so the number
    // depends only on that value, 0 to 999.
    QRandomGenerator generator(static_cast<quint32>(QTime::currentTime().msec()));
    return generator.generate();
}

namespace {
using Shape = Game2::Shape;

// Cells as (dx, dy) from the piece's origin, y growing downwards.
constexpr std::array<Shape, 19> orientations = {{
    {{{-1, 0}, {0, 0}, {1, 0}, {0, 1}}},   {{{0, -1}, {0, 0}, {0, 1}, {-1, 0}}},
    {{{0, -1}, {0, 0}, {0, 1}, {1, 0}}},   {{{0, -1}, {0, 0}, {-1, 0}, {1, 0}}},
    {{{-2, 0}, {-1, 0}, {0, 0}, {1, 0}}},  {{{0, -2}, {0, -1}, {0, 0}, {0, 1}}},
    {{{-1, 0}, {0, 0}, {-1, 1}, {0, 1}}},  {{{-1, 0}, {0, 0}, {0, 1}, {1, 1}}},
    {{{1, -1}, {0, 0}, {1, 0}, {0, 1}}},   {{{0, 0}, {1, 0}, {0, 1}, {-1, 1}}},
    {{{0, -1}, {0, 0}, {1, 0}, {1, 1}}},   {{{-1, 0}, {0, 0}, {1, 0}, {-1, 1}}},
    {{{-1, -1}, {0, -1}, {0, 0}, {0, 1}}}, {{{0, -1}, {0, 0}, {0, 1}, {1, 1}}},
    {{{1, -1}, {-1, 0}, {0, 0}, {1, 0}}},  {{{-1, 0}, {0, 0}, {1, 0}, {1, 1}}},
    {{{0, -1}, {0, 0}, {-1, 1}, {0, 1}}},  {{{0, -1}, {1, -1}, {0, 0}, {0, 1}}},
    {{{-1, -1}, {-1, 0}, {0, 0}, {1, 0}}},
}};
// The orientation reached by turning one way (first) or the other (second).
constexpr std::array<std::array<uint8_t, 2>, 19> rotations = {{
    {2, 1}, {0, 3},   {3, 0},   {1, 2},   {5, 5},   {4, 4},   {6, 6},   {8, 8},   {7, 7},   {10, 10},
    {9, 9}, {13, 12}, {11, 14}, {14, 11}, {12, 13}, {17, 16}, {15, 18}, {18, 15}, {16, 17},
}};
// Each piece type's orientations are consecutive in the table, starting at its entry here, and the
// rotation table never leaves a type's range. Type 0 uses 0 to 3, type 1 uses 4 and 5, and type 2
// only 6. Turning orientation 0 one way gives 2 and the other way 1.
constexpr std::array<uint8_t, 7> firstOrientation = {0, 4, 6, 7, 9, 11, 15};
// Ticks between two falls, levels 0 to 30.
constexpr std::array<uint8_t, 31> gravity = {48, 43, 38, 33, 28, 23, 18, 13, 8, 6, 5, 5, 5, 4, 4, 4,
                                             3,  3,  3,  2,  2,  2,  2,  2,  2, 2, 2, 2, 2, 1, 1};
// Points for clearing 1 to 4 rows at once, multiplied by the level plus one: 2 rows at level 8
// score 100 × 9 = 900.
constexpr std::array<int, 4> points = {40, 100, 300, 1200};
constexpr std::array<QRgb, 8> pieceColours = {qRgb(175, 41, 138), qRgb(15, 155, 215), qRgb(227, 159, 2),
                                              qRgb(215, 15, 55),  qRgb(89, 177, 1),   qRgb(227, 91, 2),
                                              qRgb(33, 65, 198),  qRgb(0, 0, 0)};
constexpr int CellPx = 12;
// Held-arrow shifting: after a successful first shift the counter climbs one per tick to 16,
// shifts, and restarts at 10. A held arrow therefore moves again after 16 ticks and then every 6
// ticks.
constexpr uint8_t ShiftArmed = 16;
constexpr uint8_t ShiftRepeat = 10;
// The clearing animation blanks the full rows in five steps, at 0, 4, 8, 12 and 16 ticks into its
// 18.
constexpr uint8_t ClearTicks = 18;
constexpr uint8_t StartLevel = 8;
constexpr uint8_t FirstFall = 80;
constexpr uint32_t MaxScore = 999999;
} // namespace

// A null source falls back to the clock-seeded source. clearedRows_ uses BoardRows, one past the
// last row, as its no-row mark.
Game2::Game2(QWidget* parent, std::unique_ptr<PieceSource> source)
    : Screen(parent),
      source_(source != nullptr ? std::move(source) : std::make_unique<MillisecondPieceSource>())
{
    for (size_t i = 0; i < pieceColours.size(); ++i) {
        colours_[i] = QColor(pieceColours[i]);
    }
    for (auto& row : board_) {
        row.fill(Empty);
    }
    clearedRows_.fill(BoardRows);
    layOut(mainLayout_, titleLayout_, contentLayout_, bottomLayout_);
}

// Indices out of range are clamped to the eight table colours.
QColor Game2::colour(int index)
{
    return QColor(pieceColours[static_cast<size_t>(std::clamp(index, 0, 7))]);
}

// Indexes the table directly, so orientation must be 0 to 18.
const Game2::Shape& Game2::shapeOf(int orientation)
{
    return orientations[static_cast<size_t>(orientation)];
}

uint8_t Game2::gravityOf(unsigned level) const
{
    // The table ends at level 30; every level above falls as fast as the last.
    return gravity[std::min<size_t>(level, gravity.size() - 1)];
}

void Game2::setup()
{
    view_ = replaceFrame(this, scene_);
    score_ = top_ = 0;
    for (int c = 0; c < Columns; ++c) {
        for (int r = 0; r < VisibleRows; ++r) {
            cells_[c][r] = scene_->addRect(CellPx * c, CellPx * r, CellPx, CellPx, QPen(Qt::NoPen),
                                           QBrush(colours_[Empty]));
        }
    }
    for (size_t i = 0; i < pieceItems_.size(); ++i) {
        pieceItems_[i] = new QGraphicsRectItem();
        pieceItems_[i]->setPen(Qt::NoPen);
        previewItems_[i] = new QGraphicsRectItem();
        previewItems_[i]->setPen(Qt::NoPen);
    }
    // Starting with type 3 makes the first draw roll again if it also gives 3. That draw then
    // becomes the current piece, and a second draw becomes the preview.
    type_ = 3;
    orientation_ = firstOrientation[3];
    shape_ = orientations[static_cast<size_t>(orientation_)];
    drawNextPiece();
    type_ = nextType_;
    orientation_ = nextOrientation_;
    shape_ = nextShape_;
    drawNextPiece();
    spawn();
    state_ = Stopped;
    for (size_t i = 0; i < pieceItems_.size(); ++i) {
        scene_->addItem(pieceItems_[i]);
    }
    for (size_t i = 0; i < previewItems_.size(); ++i) {
        scene_->addItem(previewItems_[i]);
    }
    const struct {
        QGraphicsTextItem** item;
        int y;
    } texts[] = {{&topText_, 0}, {&scoreText_, 40}, {&linesText_, 120}, {&levelText_, 160}};
    for (const auto& text : texts) {
        *text.item = scene_->addText(QString());
        (*text.item)->setDefaultTextColor(Qt::white);
        (*text.item)->setPos(125, text.y);
    }
    setCounterText(topText_, "top", 0);
    QPen gridPen{QBrush(QColor(40, 40, 40)), 1};
    for (int x = 0; x <= Columns * CellPx; x += CellPx) {
        scene_->addLine(x, 0, x, VisibleRows * CellPx, gridPen);
    }
    for (int y = 0; y <= VisibleRows * CellPx; y += CellPx) {
        scene_->addLine(0, y, Columns * CellPx, y, gridPen);
    }
    // reset puts the game into Falling before the timer starts.
    reset();
    timerId_ = startTimer(TickMs);
}

void Game2::setCounterText(QGraphicsTextItem* item, const char* name, uint32_t value)
{
    item->setPlainText(QString::fromLatin1(name) + QLatin1Char('\n') + QString::number(value));
}

QString Game2::text(const QGraphicsTextItem* item) const
{
    return item != nullptr ? item->toPlainText() : QString();
}

QColor Game2::paintedColour(int column, int visibleRow) const
{
    const QGraphicsRectItem* cell = cells_[column][visibleRow];
    return cell != nullptr ? cell->brush().color() : QColor();
}

// Colour values above Empty are painted as Empty.
void Game2::paintCell(int column, int visibleRow, uint8_t colour)
{
    cells_[column][visibleRow]->setBrush(colours_[std::min<uint8_t>(colour, Empty)]);
}

// Board row r + 2 is shown in visible row r, so the top two board rows are never painted; piece
// cells in drawPiece are shifted up by the same 2.
void Game2::repaintBoard()
{
    for (int r = 0; r < VisibleRows; ++r) {
        for (int c = 0; c < Columns; ++c) {
            paintCell(c, r, board_[r + 2][c]);
        }
    }
}

// A shape fits when each of its cells lies inside the board, the two hidden top rows included, and
// that cell is empty.
bool Game2::fits(const Shape& shape, int x, int y) const
{
    return std::all_of(shape.begin(), shape.end(), [&](const auto& cell) {
        const int column = x + cell[0];
        const int row = y + cell[1];
        return column >= 0 && column < Columns && row >= 0 && row < BoardRows && board_[row][column] == Empty;
    });
}

void Game2::drawPiece()
{
    for (size_t i = 0; i < pieceItems_.size(); ++i) {
        pieceItems_[i]->setRect(CellPx * (x_ + shape_[i][0]), CellPx * (y_ + shape_[i][1] - 2), CellPx,
                                CellPx);
        pieceItems_[i]->setBrush(colours_[static_cast<size_t>(type_)]);
    }
}

// Rolls a type from 0 to 6. A repeat of the current type is rolled once more, and the second
// result stands even if it repeats.
void Game2::drawNextPiece()
{
    uint32_t drawn = source_->draw() % 7;
    if (static_cast<int>(drawn) == type_) {
        drawn = source_->draw() % 7;
    }
    nextType_ = static_cast<int>(drawn);
    nextOrientation_ = firstOrientation[drawn];
    nextShape_ = orientations[nextOrientation_];
}

// Type and orientation are clamped to their ranges, and x and y are kept as 8-bit values; the
// piece is drawn without a fit test.
void Game2::placePiece(int type, int orientation, int x, int y)
{
    type_ = std::clamp(type, 0, 6);
    orientation_ = std::clamp(orientation, 0, 18);
    shape_ = orientations[static_cast<size_t>(orientation_)];
    x_ = static_cast<int8_t>(x);
    y_ = static_cast<int8_t>(y);
    drawPiece();
}

void Game2::spawn()
{
    // A new piece starts at column 5, board row 2, the first visible row. If it does not fit
    // there, the game stops and the page closes, though the piece is still drawn.
    x_ = 5;
    y_ = 2;
    if (!fits(shape_, x_, y_)) {
        // Game over: the screen closes; showing it again starts a new game.
        state_ = Stopped;
        hideMe();
    }
    drawPiece();
    for (QGraphicsRectItem* item : pieceItems_) {
        item->setOpacity(1);
    }
    for (size_t i = 0; i < previewItems_.size(); ++i) {
        previewItems_[i]->setRect(150 + CellPx * nextShape_[i][0], 96 + CellPx * nextShape_[i][1], CellPx,
                                  CellPx);
        previewItems_[i]->setBrush(colours_[static_cast<size_t>(nextType_)]);
    }
    // Each new piece takes the fall delay of the current level, which also ends any soft drop.
    fallDelay_ = gravityOf(level_);
}

void Game2::reset()
{
    if (scene_ == nullptr) {
        return;
    }
    x_ = 5;
    y_ = 2;
    for (auto& row : board_) {
        row.fill(Empty);
    }
    repaintBoard();
    drawPiece();
    clearTicks_ = entryDelay_ = 0;
    fallDelay_ = gravity[StartLevel];
    lines_ = 0;
    fallCounter_ = FirstFall;
    level_ = StartLevel;
    // The score of the game just ended becomes the top score if it is higher; only then is the top
    // text rewritten.
    if (top_ < score_) {
        top_ = score_;
        setCounterText(topText_, "top", top_);
    }
    score_ = 0;
    setCounterText(scoreText_, "score", 0);
    setCounterText(linesText_, "lines", 0);
    setCounterText(levelText_, "level", level_);
    shiftCounter_ = 0;
    levelUps_ = 0;
    // heldDirection_ is 0 for left, 1 for right and 2 for no arrow held.
    heldDirection_ = 2;
    for (QGraphicsRectItem* item : pieceItems_) {
        item->setOpacity(1);
    }
    state_ = Falling;
}

void Game2::refresh(bool active)
{
    if (active) {
        reset();
    }
}

void Game2::setTitle(const QString&)
{
}

bool Game2::shift(int direction)
{
    if (!fits(shape_, x_ + direction, y_)) {
        return false;
    }
    x_ = static_cast<int8_t>(x_ + direction);
    drawPiece();
    return true;
}

// which picks one of the two turning directions. A turned shape that does not fit is refused, with
// no sideways adjustment.
void Game2::turn(int which)
{
    const int turned = rotations[static_cast<size_t>(orientation_)][static_cast<size_t>(which)];
    const Shape& shape = orientations[static_cast<size_t>(turned)];
    if (fits(shape, x_, y_)) {
        orientation_ = turned;
        shape_ = shape;
        drawPiece();
    }
}

// During clearing and the entry delay, a held arrow keeps charging towards 16, so the next piece
// can shift on its first falling tick.
void Game2::chargeShift()
{
    if (heldDirection_ <= 1 && shiftCounter_ != ShiftArmed) {
        ++shiftCounter_;
    }
}

void Game2::tick()
{
    switch (state_) {
    case Falling:
        if (heldDirection_ <= 1) {
            if (shiftCounter_ == ShiftArmed) {
                // A blocked shift stays armed and is tried again next tick.
                if (shift(heldDirection_ == 0 ? -1 : 1)) {
                    shiftCounter_ = ShiftRepeat;
                }
            } else {
                ++shiftCounter_;
            }
        }
        // The fall counter is reloaded from fallDelay_ only when it runs out, so a soft drop takes
        // effect after the current wait. A piece that cannot move down locks.
        if (--fallCounter_ == 0) {
            fallCounter_ = fallDelay_;
            if (fits(shape_, x_, y_ + 1)) {
                ++y_;
                drawPiece();
            } else {
                lockPiece();
            }
        }
        break;
    case Clearing:
        if (clearTicks_ == 0) {
            state_ = EntryDelay;
            break;
        }
        chargeShift();
        // t counts the ticks since the clear began. At t 0, 4, 8, 12 and 16, k runs 4, 3, 2, 1, 0,
        // blanking columns k and Columns - 1 - k in each cleared visible row.
        if (const int t = ClearTicks - clearTicks_; t % 4 == 0 && clearedCount_ > 0) {
            // The cleared rows are wiped from the middle outwards.
            const int k = 4 - t / 4;
            for (int i = 0; i < clearedCount_; ++i) {
                const int visible = clearedRows_[static_cast<size_t>(i)] - 2;
                if (visible >= 0 && visible < VisibleRows) {
                    paintCell(k, visible, Empty);
                    paintCell(Columns - 1 - k, visible, Empty);
                }
            }
        }
        --clearTicks_;
        break;
    case EntryDelay:
        if (entryDelay_ != 0) {
            chargeShift();
            --entryDelay_;
            break;
        }
        // The preview piece becomes current and a new one is drawn. The board was already shifted
        // by checkFullRows and is repainted only when rows were cleared.
        type_ = nextType_;
        orientation_ = nextOrientation_;
        shape_ = nextShape_;
        drawNextPiece();
        spawn();
        if (clearedCount_ > 0) {
            repaintBoard();
        }
        // A spawn that ended the game leaves the state Stopped.
        if (state_ != Stopped) {
            state_ = Falling;
        }
        break;
    default:
        break;
    }
}

void Game2::lockPiece()
{
    // The pause before the next piece shrinks the lower the piece locks: row 21 gives 10 ticks,
    // row 2 gives 10 + 2 × 5 = 20.
    entryDelay_ = static_cast<uint8_t>(10 + 2 * ((23 - y_) / 4));
    for (const auto& cell : shape_) {
        const int column = x_ + cell[0];
        const int row = y_ + cell[1];
        board_[row][column] = static_cast<uint8_t>(type_);
        // Cells in the hidden rows are stored in the board but not painted.
        if (row >= 2) {
            paintCell(column, row - 2, static_cast<uint8_t>(type_));
        }
    }
    checkFullRows();
    for (QGraphicsRectItem* item : pieceItems_) {
        item->setOpacity(0);
    }
}

void Game2::checkFullRows()
{
    clearedCount_ = 0;
    clearedRows_.fill(BoardRows);
    // Only rows y - 2 to y + 1 are checked, the rows a shape's cells can reach from its origin.
    for (int row = std::max(0, y_ - 2); row <= std::min(BoardRows - 1, y_ + 1); ++row) {
        const auto& cells = board_[row];
        if (std::none_of(cells.begin(), cells.end(), [](uint8_t cell) { return cell == Empty; })) {
            clearedRows_[clearedCount_++] = static_cast<uint8_t>(row);
        }
    }
    if (clearedCount_ == 0) {
        state_ = EntryDelay;
        return;
    }
    lines_ += clearedCount_;
    state_ = Clearing;
    clearTicks_ = ClearTicks;
    setCounterText(linesText_, "lines", static_cast<uint32_t>(lines_));
    levelStep();
    // The score uses the level after levelStep; the sum is taken in 64 bits and capped at 999999.
    const uint64_t sum = score_ + static_cast<uint64_t>(points[clearedCount_ - 1U]) * (level_ + 1U);
    score_ = sum >= 1000000 ? MaxScore : static_cast<uint32_t>(sum);
    setCounterText(scoreText_, "score", score_);
    // Every row above a full one moves down by the full rows below it; the display keeps the
    // old picture until the next piece is placed.
    int write = BoardRows - 1;
    for (int read = BoardRows - 1; read >= 0; --read) {
        const bool full = std::find(clearedRows_.begin(), clearedRows_.begin() + clearedCount_, read) !=
                          clearedRows_.begin() + clearedCount_;
        if (!full) {
            board_[write--] = board_[read];
        }
    }
    for (; write >= 0; --write) {
        board_[write].fill(Empty);
    }
}

void Game2::levelStep()
{
    const uint32_t tens = static_cast<uint32_t>(lines_) / 10;
    if (levelUps_ >= tens) {
        return;
    }
    // Each call gains at most one level, and levelUps_ counts the tens already handled. Starting
    // at level 8, 10 to 80 lines leave the level unchanged; 90 lines reach 9, 100 lines read as 16
    // and reach 10, and each further ten lines adds one.
    ++levelUps_;
    // The tens count read as two-digit binary-coded decimal.
    if (level_ < (tens + 6 * (tens / 10)) % 256) {
        ++level_;
        setCounterText(levelText_, "level", level_);
    }
}

void Game2::timerEvent(QTimerEvent*)
{
    tick();
}

void Game2::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Y:
    case Qt::Key_Return:
        turn(0);
        break;
    case Qt::Key_X:
        turn(1);
        break;
    case Qt::Key_A:
    case Qt::Key_Q:
        shift(-1);
        break;
    case Qt::Key_D:
    case Qt::Key_E:
        shift(1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int direction = event->key() == Qt::Key_Left ? -1 : 1;
        // A fresh press outside clearing and the entry delay shifts at once and starts the counter
        // at 0. If the shift is blocked, it arms the counter at 16 so the next tick tries again.
        // The held direction is set in every case, so a press during a clear only charges.
        if (!event->isAutoRepeat() && clearTicks_ == 0 && entryDelay_ == 0) {
            shiftCounter_ = shift(direction) ? 0 : ShiftArmed;
        }
        heldDirection_ = direction < 0 ? 0 : 1;
        break;
    }
    case Qt::Key_Down:
        // Soft drop: one tick per fall until the next spawn restores the level's delay.
        fallDelay_ = 1;
        break;
    case Qt::Key_Escape:
        hideMe();
        break;
    case Qt::Key_Delete:
        endProgramNow();
    default:
        break;
    }
}

void Game2::keyReleaseEvent(QKeyEvent* event)
{
    const bool heldArrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    // Auto-repeat releases of a held arrow are ignored; any other release, of any key, ends the
    // held shift.
    if (!(event->isAutoRepeat() && heldArrow)) {
        heldDirection_ = 2;
    }
}

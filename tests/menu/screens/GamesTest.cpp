/*
 * Drives the two menu games by calling tick() and sending key events directly, so every timing
 * here is counted in ticks, not milliseconds. Both games sit on one HostWindow above a
 * RecordingScreen, so a test can check that a game closed by seeing which screen NavigationManager
 * has on top. Game2 takes its pieces from ScriptedPieces, a repeating list of draws, which makes
 * each spawn predictable. The fixture's helpers fill board rows and drop a standing bar so that a
 * line clear can be set off on demand. Tests set cells, positions and velocities through the
 * games' hooks and compare state, counters, texts and painted colours.
 */
#include "screens/Games.hpp"

#include <gtest/gtest.h>

#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "RecordingScreen.hpp"
#include "ScreenTesting.hpp"
#include "screens/NavigationManager.hpp"

namespace {

// A fixed sequence of draws, repeated.
class ScriptedPieces : public PieceSource {
public:
    explicit ScriptedPieces(std::vector<uint32_t> draws) : draws_(std::move(draws)) {}
    // The index grows without bound and wraps by modulo, so with {1, 2} the draws run 1, 2, 1, 2
    // and so on.
    uint32_t draw() override { return draws_[next_++ % draws_.size()]; }

private:
    std::vector<uint32_t> draws_;
    size_t next_ = 0;
};

// The games on a host window over a plain page, stepped tick by tick: no test here runs the
// event loop while it steps, so the games' own timers never add a tick.
class Games : public testing::Test {
protected:
    void SetUp() override
    {
        // The navigation stack is a singleton shared by every test, so it is emptied before each
        // test and again after it.
        NavigationManager::instance().clear();
        ScreenTesting::app();
        // A zero slide time lets showMe and Escape change the top screen without waiting on an
        // animation.
        Screen::setSlideDurationMs(0);
        host = std::make_unique<HostWindow>();
        // A closed game returns to this plain page; tests compare NavigationManager's top against
        // it.
        below = new RecordingScreen(host.get(), "below", log);
        below->showMe();
        game = new Game(host.get());
        game->setup();
        game2 =
            new Game2(host.get(), std::make_unique<ScriptedPieces>(std::vector<uint32_t>{1, 2, 4, 5, 6, 0}));
        game2->setup();
    }
    void TearDown() override
    {
        // Destroying the host deletes the screens parented to it, so below, game and game2 must
        // not be used after this.
        host.reset();
        NavigationManager::instance().clear();
        // Puts the slide time back to 300 ms for the suites that follow.
        Screen::setSlideDurationMs(300);
    }
    static void key(QWidget* target, int code, bool autoRepeat = false, QEvent::Type type = QEvent::KeyPress)
    {
        // The event carries only the key code; autoRepeat marks the presses and releases that a
        // held key generates.
        QKeyEvent event(type, code, Qt::NoModifier, QString(), autoRepeat);
        // sendEvent is synchronous, so the game has handled the key by the time this returns.
        QCoreApplication::sendEvent(target, &event);
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            game2->tick();
        }
    }
    // Ticks until the state is reached; the number taken, or -1 after 2000.
    int ticksUntil(uint8_t state)
    {
        // i counts the tick that reached the state, so a state entered on the very next tick
        // returns 1.
        for (int i = 1; i <= 2000; ++i) {
            game2->tick();
            if (game2->state() == state) {
                return i;
            }
        }
        return -1;
    }
    // Rows of the board, from the bottom, full but for the given column.
    void fillRows(int count, int gapColumn)
    {
        // The loop fills the last count rows, so the board's rows are indexed from the top and the
        // bottom row is BoardRows - 1.
        for (int r = Game2::BoardRows - count; r < Game2::BoardRows; ++r) {
            for (int c = 0; c < Game2::Columns; ++c) {
                if (c != gapColumn) {
                    game2->setCell(c, r, 2);
                }
            }
        }
    }
    // A vertical bar dropped into column 0 over count rows full but for that column: the bar
    // locks on the first fall and clears them.
    void clearRows(int count)
    {
        fillRows(count, 0);
        // Type 1 in orientation 5 is the standing bar, placed at column 0 and row 20 so that it
        // lands in the gap fillRows left open.
        game2->placePiece(1, 5, 0, 20);
        // Waiting first for Clearing and then for Falling carries the clear through to the next
        // spawn, so the caller sees the board after the rows have moved down.
        ASSERT_NE(ticksUntil(Game2::Clearing), -1);
        ASSERT_NE(ticksUntil(Game2::Falling), -1);
    }

    std::unique_ptr<HostWindow> host;
    QStringList log;
    RecordingScreen* below = nullptr;
    Game* game = nullptr;
    Game2* game2 = nullptr;
};

TEST_F(Games, SetupLeavesOnlyTheViewOverTheWholeDisplay)
{
    // Each game must have replaced its frame with one frameless view over the whole 320×240
    // display, while titling, showing and Escape still go through Screen.
    for (Screen* screen : {static_cast<Screen*>(game), static_cast<Screen*>(game2)}) {
        const QList<QWidget*> children = screen->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(children.size(), 1);
        auto* view = qobject_cast<QGraphicsView*>(children.first());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->geometry(), QRect(0, 0, 320, 240));
        EXPECT_EQ(view->frameShape(), QFrame::NoFrame);
        EXPECT_EQ(screen->layout(), nullptr);
        EXPECT_TRUE(screen->items().items().isEmpty());
        // Showing, titling and keys touch nothing of the frame that went.
        screen->setTitle("GAME");
        screen->showMe();
        EXPECT_EQ(NavigationManager::instance().top(), screen);
        key(screen, Qt::Key_Escape);
        EXPECT_EQ(NavigationManager::instance().top(), below);
    }
}

TEST_F(Games, BallKnocksOutOneBrickPerTickAndTurns)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> bricks; // the only visible ones; the first is the target
        int dx;
        int dy;
        // Where the ball's rectangle lies after the move, from the target brick's rectangle.
        std::function<QPoint(const QRect& brick, const QRect& ball)> after;
        int wantDx;
        int wantDy;
    };
    // In "from below" the ball ends 1 px under the brick and dy flips from -1 to 1. In "sideways"
    // it ends 2 px left of the brick and dx flips from 3 to -3. With two bricks side by side, only
    // the first goes and only dy flips.
    const Case cases[] = {
        {"from below",
         {{5, 11}},
         3,
         -1,
         [](const QRect& b, const QRect&) { return QPoint(b.x() + 2, b.y() + b.height() + 1); },
         3,
         1},
        {"sideways",
         {{10, 5}},
         3,
         -1,
         [](const QRect& b, const QRect& a) { return QPoint(b.x() - 2 - a.width(), b.y() + 1); },
         -3,
         -1},
        {"two under the ball",
         {{5, 11}, {6, 11}},
         3,
         -1,
         [](const QRect& b, const QRect&) { return QPoint(b.x() + 15, b.y() + b.height() + 1); },
         3,
         1},
    };
    for (const Case& c : cases) {
        game->reset();
        for (int col = 0; col < Game::BrickColumns; ++col) {
            for (int row = 0; row < Game::BrickRows; ++row) {
                // Hiding every brick leaves only the case's own bricks to collide with.
                game->brick(col, row)->setVisible(false);
            }
        }
        for (auto [col, row] : c.bricks) {
            game->brick(col, row)->setVisible(true);
        }
        const QRect home = Game::truncatedRect(game->ball());
        const QRect target = Game::truncatedRect(game->brick(c.bricks[0].first, c.bricks[0].second));
        const QPoint after = c.after(target, home);
        // The ball's position is an offset from its home rectangle. Starting at after - (dx, dy) -
        // home therefore makes one tick land the rectangle's corner exactly on after.
        game->ball()->setPos(after.x() - c.dx - home.x(), after.y() - c.dy - home.y());
        game->setVelocity(c.dx, c.dy);
        game->tick();
        EXPECT_EQ(Game::truncatedRect(game->ball()).topLeft(), after) << c.name;
        EXPECT_FALSE(game->brick(c.bricks[0].first, c.bricks[0].second)->isVisible()) << c.name;
        for (size_t i = 1; i < c.bricks.size(); ++i) {
            EXPECT_TRUE(game->brick(c.bricks[i].first, c.bricks[i].second)->isVisible()) << c.name;
        }
        EXPECT_EQ(game->dx(), c.wantDx) << c.name;
        EXPECT_EQ(game->dy(), c.wantDy) << c.name;
    }
}

TEST_F(Games, LostBallRestoresTheWall)
{
    game->brick(3, 4)->setVisible(false);
    game->ball()->setPos(0, 30);
    game->paddle()->setPos(-170, 0);
    game->setVelocity(3, 1);
    // The loop stops as soon as dy is no longer positive, at most 10 ticks. A lost ball sets dy
    // back to -1, restores the hidden brick and returns ball and paddle to offset 0.
    for (int i = 0; i < 10 && game->dy() > 0; ++i) {
        game->tick();
    }
    EXPECT_EQ(game->dy(), -1);
    EXPECT_TRUE(game->brick(3, 4)->isVisible());
    EXPECT_EQ(game->ball()->pos(), QPointF(0, 0));
    EXPECT_EQ(game->paddle()->pos(), QPointF(0, 0));
}

TEST_F(Games, PaddleStaysOnTheDisplay)
{
    struct Case {
        int left;
        int code;
        int wantLeft;
    };
    // PageUp and Q move left and stop at 0. A and Up move one pixel left, and E moves ten right.
    // PageDown and D move right and stop at 220. Space leaves the paddle where it is.
    const Case cases[] = {
        {5, Qt::Key_PageUp, 0}, {5, Qt::Key_Q, 0},     {170, Qt::Key_A, 169},
        {170, Qt::Key_Up, 169}, {170, Qt::Key_E, 180}, {215, Qt::Key_PageDown, 220},
        {219, Qt::Key_D, 220},  {0, Qt::Key_Up, 0},    {170, Qt::Key_Space, 170},
    };
    for (const Case& c : cases) {
        // The paddle's offset is relative to a home left edge of 170, so left - 170 puts its scene
        // left edge at left.
        game->paddle()->setPos(c.left - 170, 0);
        key(game, c.code);
        EXPECT_EQ(game->paddle()->mapRectToScene(game->paddle()->rect()).left(), c.wantLeft)
            << c.left << " key " << c.code;
    }
}

TEST_F(Games, NewGameFallsAfter80TicksThenEvery8)
{
    // showMe starts a new game at level 8. The first fall waits 80 ticks, then the piece drops a
    // row every 8 ticks, which is level 8's fall delay.
    game2->showMe();
    EXPECT_EQ(game2->state(), Game2::Falling);
    EXPECT_EQ(game2->text(game2->levelText()), "level\n8");
    EXPECT_EQ(game2->text(game2->scoreText()), "score\n0");
    EXPECT_EQ(game2->text(game2->linesText()), "lines\n0");
    const int startY = game2->y();
    struct Step {
        int ticks; // total since the new game
        int fallen;
    };
    int done = 0;
    for (const Step& s : {Step{79, 0}, Step{80, 1}, Step{87, 1}, Step{88, 2}, Step{96, 3}}) {
        // Only the difference from the previous step is ticked, because the game keeps its state
        // from one step to the next; 80 crosses the first fall, 88 the second and 96 the third.
        ticks(s.ticks - done);
        done = s.ticks;
        EXPECT_EQ(game2->y() - startY, s.fallen) << "after " << s.ticks;
    }
}

TEST_F(Games, PiecesComeFromTheSourceWithOneRedrawOnARepeat)
{
    struct Case {
        std::vector<uint32_t> draws;
        int falling;
        int next;
    };
    // Setup starts from type 3: the first draw becomes the falling piece, the second the next.
    const Case cases[] = {
        {{1, 2}, 1, 2},
        {{3, 5, 6}, 5, 6},  // 3 repeats the start type: drawn once more
        {{10, 3, 3}, 3, 3}, // 10 % 7 = 3 repeats: the second 3 stays whatever it is
        {{4, 4, 4, 1}, 4, 4},
    };
    // In the last case, the first draw 4 differs from the start type 3 and becomes the falling
    // piece. The next draw 4 repeats it, so one redraw is made; it gives 4 again, and that 4
    // stays.
    for (const Case& c : cases) {
        // A fresh Game2 per case, so setup draws from this case's list from its first entry.
        Game2 fresh(host.get(), std::make_unique<ScriptedPieces>(c.draws));
        fresh.setup();
        EXPECT_EQ(fresh.type(), c.falling);
        EXPECT_EQ(fresh.nextType(), c.next);
    }
    MillisecondPieceSource clock;
    for (int i = 0; i < 20; ++i) {
        EXPECT_LT(clock.draw() % 7, 7U);
    }
}

// The entry delay after a lock grows as the piece locks higher: 10 at row 21, 14 for a bar on row
// 13, 20 for a standing bar at row 2.
TEST_F(Games, LockWaitsByHeightAndClearingComesFirst)
{
    struct Case {
        int orientation; // of the bar: 4 lying, 5 standing
        int x;
        int y;
        int floorRow; // a row of the board filled under the piece; 0 for none
        int wantDelay;
    };
    const Case cases[] = {{4, 5, 21, 0, 10}, {4, 5, 13, 14, 14}, {5, 0, 2, 4, 20}};
    for (const Case& c : cases) {
        game2->reset();
        if (c.floorRow != 0) {
            // Filling columns 0 to 6 of floorRow gives the bar something to rest on while leaving
            // the row incomplete, so no clear follows.
            for (int col = 0; col <= 6; ++col) {
                game2->setCell(col, c.floorRow, 0);
            }
        }
        game2->placePiece(1, c.orientation, c.x, c.y);
        // A piece that already rests locks on its first fall attempt, which at level 8 comes on
        // tick 80.
        EXPECT_EQ(ticksUntil(Game2::EntryDelay), 80) << c.y;
        EXPECT_EQ(game2->entryDelay(), c.wantDelay) << c.y;
        // The delay runs for wantDelay ticks, and the next piece appears on the tick after it at
        // the spawn point (5, 2).
        EXPECT_EQ(ticksUntil(Game2::Falling), c.wantDelay + 1) << c.y;
        EXPECT_EQ(game2->x(), 5);
        EXPECT_EQ(game2->y(), 2);
    }
    // Rows cleared: 18 ticks of clearing, then the entry delay.
    game2->reset();
    fillRows(1, 0);
    game2->placePiece(1, 5, 0, 20);
    EXPECT_EQ(ticksUntil(Game2::Clearing), 80);
    EXPECT_EQ(game2->entryDelay(), 10);
    // Clearing lasts 18 ticks, and EntryDelay is entered on the 19th.
    EXPECT_EQ(ticksUntil(Game2::EntryDelay), 19);
    // The 10-tick entry delay follows, and the new piece falls from the 11th tick.
    EXPECT_EQ(ticksUntil(Game2::Falling), 11);
}

TEST_F(Games, ClearedRowsScoreByLevelAndMoveTheBoardDown)
{
    struct Case {
        int rows;
        uint32_t score;
    };
    // The expected scores are 40, 100, 300 and 1200 times 9, the level 8 plus one.
    const Case cases[] = {{1, 360}, {2, 900}, {3, 2700}, {4, 10800}};
    for (const Case& c : cases) {
        game2->reset();
        game2->setCell(7, Game2::BoardRows - c.rows - 1, 5); // a cell resting on the full rows
        clearRows(c.rows);
        EXPECT_EQ(game2->score(), c.score) << c.rows;
        EXPECT_EQ(game2->lines(), c.rows);
        EXPECT_EQ(game2->text(game2->scoreText()), QStringLiteral("score\n%1").arg(c.score));
        // Only the cell resting on the cleared rows drops into the bottom row; column 1 there is
        // empty.
        EXPECT_EQ(game2->cell(7, Game2::BoardRows - 1), 5) << c.rows;
        EXPECT_EQ(game2->cell(1, Game2::BoardRows - 1), Game2::Empty) << c.rows;
        // The next piece repainted the well from the board.
        EXPECT_EQ(game2->paintedColour(7, Game2::VisibleRows - 1), Game2::colour(5));
        EXPECT_EQ(game2->paintedColour(1, Game2::VisibleRows - 1), Game2::colour(Game2::Empty));
    }
    // The score stops at 999999.
    game2->reset();
    // Scored as above, a single 4-row clear at level 250 is already 1200 × 251 = 301200, so four
    // such clears pass the cap.
    game2->setLevel(250);
    for (int i = 0; i < 4; ++i) {
        clearRows(4);
    }
    EXPECT_EQ(game2->score(), 999999U);
}

TEST_F(Games, LevelsPastTheGravityTableFallAsFastAsTheLast)
{
    struct Case {
        uint8_t level;
        uint8_t fallDelay;
    };
    // Every level from 29 up keeps a fall delay of 1, up to 255 at the top of uint8_t.
    const Case cases[] = {{8, 8}, {18, 3}, {28, 2}, {29, 1}, {30, 1}, {31, 1}, {255, 1}};
    for (const Case& c : cases) {
        game2->reset();
        game2->setLevel(c.level);
        // A lying bar on the bottom row locks on its first attempt, so the piece measured next is
        // a fresh spawn at the new level.
        game2->placePiece(1, 4, 5, 21);
        ASSERT_NE(ticksUntil(Game2::EntryDelay), -1);
        ASSERT_NE(ticksUntil(Game2::Falling), -1);
        EXPECT_EQ(game2->fallDelay(), c.fallDelay) << int(c.level);
        // From one fall to the next.
        for (int y = game2->y(); game2->y() == y;) {
            game2->tick();
        }
        int between = 0;
        // between counts every tick up to and including the one that drops the piece, so it equals
        // the fall delay.
        for (int y = game2->y(); game2->y() == y; ++between) {
            game2->tick();
        }
        EXPECT_EQ(between, c.fallDelay) << int(c.level);
    }
}

TEST_F(Games, LevelRisesFromTheTensOfLinesReadAsDecimal)
{
    // Ten single-row clears per ten lines; the level first moves at 90 lines, then every ten.
    struct Step {
        int lines;
        int level;
    };
    game2->reset();
    int lines = 0;
    for (const Step& s : {Step{80, 8}, Step{90, 9}, Step{100, 10}, Step{110, 11}}) {
        while (lines < s.lines) {
            // Each call clears exactly one row and brings in the next piece, so 110 lines take 110
            // calls.
            clearRows(1);
            ++lines;
        }
        EXPECT_EQ(game2->level(), s.level) << s.lines;
        EXPECT_EQ(game2->text(game2->levelText()), QStringLiteral("level\n%1").arg(s.level));
    }
}

TEST_F(Games, HeldArrowShiftsAtPressThen17TicksLaterThenEvery7)
{
    // The press shifts at once. The next shift comes 17 ticks later (x 7), then one every 7 ticks
    // (24 and 31), until column 9 blocks the piece at tick 38.
    game2->showMe();
    game2->placePiece(1, 5, 5, 4);
    key(game2, Qt::Key_Right);
    EXPECT_EQ(game2->x(), 6);
    struct Step {
        int ticks;
        int x;
    };
    int done = 0;
    for (const Step& s :
         {Step{16, 6}, Step{17, 7}, Step{23, 7}, Step{24, 8}, Step{31, 9}, Step{38, 9}, Step{39, 9}}) {
        ticks(s.ticks - done);
        done = s.ticks;
        EXPECT_EQ(game2->x(), s.x) << "after " << s.ticks;
    }
    // Blocked at the wall: armed, tried again each tick.
    EXPECT_EQ(game2->shiftCounter(), 16);
    // A release flagged as auto-repeat, as a held key sends, leaves heldDirection at 1; only a
    // real release changes it to 2.
    key(game2, Qt::Key_Right, true, QEvent::KeyRelease);
    EXPECT_EQ(game2->heldDirection(), 1);
    key(game2, Qt::Key_Right, false, QEvent::KeyRelease);
    EXPECT_EQ(game2->heldDirection(), 2);
    ticks(20);
    // Twenty more ticks leave the piece at column 9.
    EXPECT_EQ(game2->x(), 9);
}

TEST_F(Games, TurnsAndMovesThatDoNotFitDoNothing)
{
    struct Case {
        int orientation;
        int x;
        int y;
        int code;
        int wantOrientation;
        int wantX;
    };
    // X turns a standing bar to lying and Y turns a lying one to standing. Return also turns. A
    // and E shift left and right, and D is tried against the right wall. Any move that would put a
    // cell outside the well leaves the piece unchanged.
    const Case cases[] = {
        {4, 5, 21, Qt::Key_Return, 4, 5}, // standing up would leave the well at the bottom
        {5, 9, 10, Qt::Key_Y, 5, 9},      // lying down would cross the right wall
        {5, 5, 10, Qt::Key_X, 4, 5},      {4, 5, 10, Qt::Key_Y, 5, 5},
        {4, 2, 10, Qt::Key_A, 4, 2}, // cells reach column 0 already
        {4, 2, 10, Qt::Key_E, 4, 3},      {5, 9, 10, Qt::Key_D, 5, 9},
    };
    for (const Case& c : cases) {
        game2->reset();
        game2->placePiece(1, c.orientation, c.x, c.y);
        key(game2, c.code);
        EXPECT_EQ(game2->orientation(), c.wantOrientation) << c.orientation << " key " << c.code;
        EXPECT_EQ(game2->x(), c.wantX) << c.orientation << " key " << c.code;
    }
}

TEST_F(Games, ASpawnThatDoesNotFitClosesTheGameAndTheNextShowingStartsAgain)
{
    game2->showMe();
    ASSERT_EQ(NavigationManager::instance().top(), game2);
    // After the row below is cleared this cell sits where every piece spawns.
    game2->setCell(5, 1, 3);
    fillRows(1, 0);
    game2->placePiece(1, 5, 0, 20);
    // The one-row clear moves the cell set above into the spawn area, so the next spawn does not
    // fit and the game stops.
    ASSERT_NE(ticksUntil(Game2::Stopped), -1);
    EXPECT_EQ(game2->state(), Game2::Stopped);
    EXPECT_EQ(NavigationManager::instance().top(), below);
    // The clear scored at level 8 before the stop still counts.
    EXPECT_EQ(game2->score(), 360U);
    ticks(50);
    // Fifty ticks in Stopped change nothing.
    EXPECT_EQ(game2->state(), Game2::Stopped);

    game2->showMe();
    EXPECT_EQ(game2->state(), Game2::Falling);
    // The finished game's 360 becomes the top score, while the new game's score starts again at
    // zero.
    EXPECT_EQ(game2->top(), 360U);
    EXPECT_EQ(game2->text(game2->topText()), "top\n360");
    EXPECT_EQ(game2->score(), 0U);
    // The cell that blocked the spawn is gone, because a new game empties the board.
    EXPECT_EQ(game2->cell(5, 2), Game2::Empty);
}

} // namespace

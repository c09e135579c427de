/*
 * Provides the base full-display page that subclasses fill in. The constructor builds the title,
 * content and bottom layouts but leaves adding them to mainLayout_ to each subclass. It also puts
 * the Save and Back groups in the cursor list, disabled until enableSave or enableBack is called.
 * NavigationManager drives slideIn and slideOut, which move a page between shownGeometry_ (x = 0)
 * and hiddenGeometry_ (x = Width) and hide whichever page ends up covered. The pending-page
 * counter is one file-level value shared by all screens.
 */
#include "screens/Screen.hpp"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QFrame>
#include <QKeyEvent>
#include <QPropertyAnimation>

#include "screens/Glyphs.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/ProgramExit.hpp"
#include "screens/Style.hpp"

namespace {
// Shared by every Screen instance; addPendingScreen raises it and pendingScreenDone lowers it.
unsigned pendingCount = 0;
int slideMs = 300;

// Makes a bottom-bar label with its text and style sheet; the caller places it in bottomLayout_
// and in a Collection.
ItemLabel* bottomLabel(QWidget* parent, const QString& text, const char* style)
{
    auto* label = new ItemLabel(parent, false, false);
    label->setText(text);
    label->setStyleSheet(QString::fromLatin1(style));
    return label;
}
} // namespace

void Screen::setSlideDurationMs(int ms)
{
    slideMs = ms;
}

int Screen::slideDurationMs()
{
    return slideMs;
}

Screen::Screen(QWidget* parent) : MyWidget(parent, Qt::FramelessWindowHint)
{
    // No parent: the screen deletes it itself, after the widgets are gone.
    animation_ = new QPropertyAnimation();
    animation_->setTargetObject(this);
    animation_->setPropertyName("geometry");
    animation_->setDuration(slideMs);
    animation_->setEasingCurve(QEasingCurve::InOutCubic);
    // When a slide ends, animationFinished hides the page recorded in widgetToHide_.
    connect(animation_, &QPropertyAnimation::finished, this, &Screen::animationFinished);

    // Whatever its content asks for, a page covers exactly the display.
    setFixedSize(Width, Height);
    // Starts off-screen to the right, so the first slideIn animates x from Width down to 0.
    setGeometry(hiddenGeometry_);
    setVisible(false);

    mainLayout_ = new QVBoxLayout(this);
    mainLayout_->setContentsMargins(0, 0, 0, 0);
    mainLayout_->setSpacing(0);
    // These three sub-layouts are not added to mainLayout_ here; each subclass adds the ones it
    // uses, in its own order.
    titleLayout_ = new QVBoxLayout();
    titleLayout_->setContentsMargins(10, 10, 10, 10);
    titleLayout_->setSpacing(10);
    contentLayout_ = new QHBoxLayout();
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    bottomLayout_ = new QHBoxLayout();
    bottomLayout_->setContentsMargins(10, 10, 10, 10);
    bottomLayout_->setSpacing(8);

    titleLabel_ = new StyledLabel(this);
    titleLabel_->setStyleSheet(QString::fromLatin1(Style::Title));
    titleLayout_->addWidget(titleLabel_);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setLineWidth(1);
    rule->setStyleSheet(QString::fromLatin1(Style::TitleRule));
    titleLayout_->addWidget(rule);

    saveIcon_ = bottomLabel(this, Glyph::text(Glyph::Check), Style::SaveIcon);
    saveText_ = bottomLabel(this, QStringLiteral("Save"), Style::BottomText);
    backIcon_ = bottomLabel(this, Glyph::text(Glyph::AngleDoubleLeft), Style::BackIcon);
    backText_ = bottomLabel(this, QStringLiteral("Back"), Style::BottomText);
    // Only the text labels are wired to selection; each icon joins the same Collection as its
    // text.
    connect(saveText_, &ItemLabel::signalSelected, this, &Screen::savePressed);
    connect(backText_, &ItemLabel::signalSelected, this, &Screen::backPressed);

    backItem_ = new Collection(this);
    saveItem_ = new Collection(this);
    saveItem_->addWidget(saveIcon_);
    saveItem_->addWidget(saveText_);
    backItem_->addWidget(backIcon_);
    backItem_->addWidget(backText_);

    bottomLayout_->addWidget(backIcon_);
    bottomLayout_->addWidget(backText_);
    bottomLayout_->addStretch(1);
    bottomLayout_->addWidget(saveIcon_);
    bottomLayout_->addWidget(saveText_);

    // Both items are in the cursor list from the start but disabled, so a page that never calls
    // enableSave or enableBack cannot land on them.
    items_.addItem(saveItem_);
    items_.addItem(backItem_);
    items_.disableItem(saveItem_);
    items_.disableItem(backItem_);
}

Screen::~Screen()
{
    // Unregistered first, so the navigation manager keeps no pointer to a page being destroyed.
    NavigationManager::instance().forget(this);
    animation_->stop();
    delete animation_;
}

void Screen::setTitle(const QString& title)
{
    // title_ keeps the text as given; only the label shows it in upper case.
    title_ = title;
    titleLabel_->setText(title.toUpper());
}

// Does nothing here; slideIn and slideOut call it with true for the page becoming active and false
// for the one leaving.
void Screen::refresh(bool)
{
}

void Screen::reactivate()
{
    // Deactivates and then activates again, so a subclass that subscribes on true and unsubscribes
    // on false reads its values afresh.
    refresh(false);
    refresh(true);
}

void Screen::enableSave()
{
    items_.enableItem(saveItem_, false);
}

void Screen::enableBack()
{
    items_.enableItem(backItem_, false);
}

void Screen::disableEscape()
{
    escapeBlocked_ = true;
}

void Screen::addPendingScreen()
{
    ++pendingCount;
}

void Screen::pendingScreenDone()
{
    // Keeps the unsigned counter from wrapping below zero when calls are unbalanced.
    if (pendingCount == 0) {
        return;
    }
    // Only the call that brings the count to zero emits, and it emits from the screen it was
    // called on.
    if (--pendingCount == 0) {
        emit pendingEntriesFinished();
    }
}

unsigned Screen::pendingEntries()
{
    return pendingCount;
}

void Screen::showMe()
{
    NavigationManager::instance().show(this);
}

void Screen::hideMe()
{
    NavigationManager::instance().hide(this);
}

void Screen::savePressed()
{
    hideMe();
}

void Screen::backPressed()
{
    hideMe();
}

void Screen::animateTo(const QRect& geometry)
{
    // Starts from the current geometry, so a slide cut short by stop() continues from where it
    // stopped.
    animation_->setStartValue(this->geometry());
    animation_->setEndValue(geometry);
    animation_->start();
}

void Screen::slideIn(Screen* previous)
{
    // Dropping the old target first means an interrupted slide no longer hides the page it was
    // going to hide.
    widgetToHide_ = nullptr;
    animation_->stop();
    items_.reset();
    setVisible(true);
    if (previous != nullptr) {
        // Together the two calls leave this page directly above previous, so it slides in over it.
        stackUnder(previous);
        previous->stackUnder(this);
        NavigationManager::instance().pushFocus(this);
        // The covered page is deactivated before this one activates; focus has already moved to
        // this page.
        previous->refresh(false);
        refresh(true);
    } else {
        NavigationManager::instance().pushFocus(this);
        refresh(true);
    }
    // widgetToHide_ is a QPointer, so a covered page deleted before the slide ends is skipped by
    // animationFinished.
    widgetToHide_ = previous;
    animateTo(shownGeometry_);
}

void Screen::slideOut(Screen* next)
{
    widgetToHide_ = nullptr;
    animation_->stop();
    // next must be non-null; it is shown underneath so it appears as this page slides out to the
    // right.
    next->setVisible(true);
    next->stackUnder(this);
    refresh(false);
    NavigationManager::instance().popFocus(this);
    next->refresh(true);
    widgetToHide_ = this;
    animateTo(hiddenGeometry_);
}

void Screen::animationFinished()
{
    if (widgetToHide_ != nullptr) {
        widgetToHide_->setVisible(false);
    }
}

void Screen::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_A:
    case Qt::Key_Q:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        items_.previous();
        break;
    case Qt::Key_D:
    case Qt::Key_E:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        items_.next();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        items_.select();
        break;
    case Qt::Key_Escape:
        if (!escapeBlocked_) {
            NavigationManager::instance().hide(this);
        }
        break;
    // After endProgramNow returns, control falls through to the default break.
    case Qt::Key_Delete:
        endProgramNow();
    default:
        break;
    }
}

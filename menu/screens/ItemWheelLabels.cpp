/*
 * Two wheel labels share one key map: the up and down arrows and D/A step by 1, and the page keys
 * and E/Q step by 10. The list wheel finds its place by the shown text and either wraps or stops
 * at the ends. The range wheel clamps a number to its limits, optionally zero-filled to the
 * maximum's digit count. Both keep the last committed text: Return commits what is shown and
 * deselects with a choice. Escape restores the committed text and deselects without one.
 */
#include "screens/ItemWheelLabels.hpp"

#include <QDebug>
#include <QKeyEvent>
#include <algorithm>

#include "screens/ProgramExit.hpp"

namespace {
// The wheels' step per key, or 0 for a key that does not scroll.
int scrollStep(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_D:
        return 1;
    case Qt::Key_PageUp:
    case Qt::Key_E:
        return 10;
    case Qt::Key_Down:
    case Qt::Key_A:
        return -1;
    case Qt::Key_PageDown:
    case Qt::Key_Q:
        return -10;
    default:
        return 0;
    }
}
} // namespace

ItemWheelListLabel::ItemWheelListLabel(QWidget* parent, bool wrap)
    : ItemLabel(parent, true, true), wrap_(wrap)
{
}

void ItemWheelListLabel::setValue(const QString& text)
{
    // An unknown text is only logged; it is still shown and committed.
    if (!options_.contains(text)) {
        qDebug().noquote() << "ItemWheelListLabel: No such option in list: " + text;
    }
    committed_ = text;
    StyledLabel::setText(text);
}

void ItemWheelListLabel::addOption(const QString& text)
{
    if (options_.contains(text)) {
        return;
    }
    options_.append(text);
    // Only the first option added becomes the shown and committed value; later additions leave it.
    if (options_.size() == 1) {
        setValue(text);
    }
}

void ItemWheelListLabel::insertOption(const QString& before, const QString& text)
{
    // A missing before appends the text, and no duplicate check is made here.
    const qsizetype at = options_.indexOf(before);
    if (at < 0) {
        options_.append(text);
    } else {
        options_.insert(at, text);
    }
}

void ItemWheelListLabel::setOptions(const QStringList& options)
{
    options_ = options;
    // An empty list blanks the label but leaves the committed text unchanged.
    if (options_.isEmpty()) {
        StyledLabel::setText(QString());
    } else {
        setValue(options_.first());
    }
}

void ItemWheelListLabel::clear()
{
    options_.clear();
    StyledLabel::setText(QString());
}

void ItemWheelListLabel::scroll(int step)
{
    // Scrolling starts from the shown text, so a text that is no option, such as an unknown value
    // passed to setValue, makes scrolling do nothing.
    const qsizetype i = options_.indexOf(text());
    if (i < 0 || options_.isEmpty()) {
        return;
    }
    const long long n = options_.size();
    long long position;
    if (wrap_) {
        // The double modulo keeps the position non-negative. With 5 options, index 1 and step -10:
        // (1-10)%5 is -4, then -4+5 is 1, then 1%5 is 1.
        position = ((i + static_cast<long long>(step)) % n + n) % n;
    } else if (step > 0) {
        // Without wrapping, the position clamps: with 5 options, index 3 and step 10, it stops at
        // 4.
        position = std::min(i + static_cast<long long>(step), n - 1);
    } else {
        position = std::max(i + static_cast<long long>(step), 0LL);
    }
    StyledLabel::setText(options_[static_cast<qsizetype>(position)]);
    emit signalScrolled();
}

void ItemWheelListLabel::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (const int step = scrollStep(key); step != 0) {
        scroll(step);
        return;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        committed_ = text();
        deselect(true);
        break;
    case Qt::Key_Escape:
        // Scrolled is emitted only when restoring actually changes the shown text.
        if (text() != committed_) {
            StyledLabel::setText(committed_);
            emit signalScrolled();
        }
        deselect(false);
        break;
    case Qt::Key_Alt:
        endProgramNow();
    default:
        break;
    }
}

// The fill width is the digit count of the maximum, so with maximum 59 a value of 7 shows as "07".
ItemWheelRangeLabel::ItemWheelRangeLabel(QWidget* parent, int minimum, int maximum, bool zeroFill)
    : ItemLabel(parent, true, true), minimum_(minimum), maximum_(maximum), zeroFill_(zeroFill),
      fillWidth_(static_cast<int>(QString::number(maximum).size()))
{
}

void ItemWheelRangeLabel::setValue(const QString& text)
{
    // A text that is no number reads 0. An out-of-range value is logged but kept, and scroll then
    // refuses to move until a value in range is set.
    value_ = text.toInt();
    if (value_ < minimum_ || value_ > maximum_) {
        qDebug().noquote() << "ItemWheelRangeLabel: " + QStringLiteral("value(") + text +
                                  QStringLiteral(") ") + QStringLiteral("is out of range determined by ") +
                                  QStringLiteral("min(") + QString::number(minimum_) + QStringLiteral(") ") +
                                  QStringLiteral("and ") + QStringLiteral("max(") +
                                  QString::number(maximum_) + QStringLiteral(")");
    }
    committed_ = text;
    StyledLabel::setText(text);
}

void ItemWheelRangeLabel::scroll(int step)
{
    if (maximum_ < minimum_ || value_ < minimum_ || value_ > maximum_) {
        return;
    }
    // Widening to long long keeps a value near the int limits from overflowing before the clamp.
    // At 55 with maximum 59 and step 10, the next value is 59.
    const long long wanted = static_cast<long long>(value_) + step;
    const int next = static_cast<int>(step > 0 ? std::min<long long>(wanted, maximum_)
                                               : std::max<long long>(wanted, minimum_));
    QString shown = QString::number(next);
    if (zeroFill_) {
        shown = shown.rightJustified(fillWidth_, QLatin1Char('0'));
    }
    StyledLabel::setText(shown);
    value_ = next;
    // The signal is emitted even when clamping leaves the value unchanged, for example stepping up
    // from the maximum.
    emit valueChanged(next);
}

void ItemWheelRangeLabel::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (const int step = scrollStep(key); step != 0) {
        scroll(step);
        return;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        committed_ = text();
        deselect(true);
        break;
    case Qt::Key_Escape:
        // The number follows the restored text, so the next scroll starts from what is shown.
        StyledLabel::setText(committed_);
        value_ = committed_.toInt();
        deselect(false);
        break;
    case Qt::Key_Alt:
        endProgramNow();
    default:
        break;
    }
}

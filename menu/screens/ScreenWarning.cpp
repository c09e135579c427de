/*
 * Builds a one-message dialog and four variants on it. Two are status screens with a warning icon
 * that take no key but Delete, and two are Yes/No confirmations that call a core method on Save.
 * The base lays the message between the title and bottom rows and shows Save and Back only when
 * asked.
 */
#include "screens/ScreenWarning.hpp"

#include <QBoxLayout>
#include <QKeyEvent>

#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Manager.hpp"
#include "core/Qx3Property.hpp"
#include "screens/Glyphs.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/KeptSubscriptions.hpp"
#include "screens/ProgramExit.hpp"
#include "screens/Style.hpp"

ScreenWarning::ScreenWarning(QWidget* parent, bool withSave, bool withBack) : Screen(parent)
{
    textLabel_ = new StyledLabel(this);
    textLabel_->setStyleSheet(QString::fromLatin1(Style::DialogMessage));
    textLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    contentLayout_->addStretch(1);
    contentLayout_->addWidget(textLabel_);
    contentLayout_->addStretch(1);
    mainLayout_->addLayout(titleLayout_);
    mainLayout_->addStretch(1);
    mainLayout_->addLayout(contentLayout_);
    mainLayout_->addStretch(1);
    mainLayout_->addLayout(bottomLayout_);
    if (withSave) {
        enableSave();
    }
    if (withBack) {
        enableBack();
    }
}

ScreenWarning::~ScreenWarning() = default;

void ScreenWarning::setText(const QString& text)
{
    textLabel_->setText(text);
}

namespace {
StyledLabel* warningIcon(QWidget* parent)
{
    auto* icon = new StyledLabel(parent);
    icon->setText(Glyph::text(Glyph::ExclamationTriangle));
    icon->setStyleSheet(QString::fromLatin1(Style::WarningIcon));
    // The icon is placed at a fixed position, outside the layouts.
    icon->move(298, 0);
    return icon;
}

// Every other key is swallowed, since neither status screen passes it on to its base handler.
void statusScreenKey(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        endProgramNow();
    }
}
} // namespace

ScreenReconnecting::ScreenReconnecting(QWidget* parent)
    : ScreenWarning(parent, false, false), iconLabel_(warningIcon(this))
{
}

void ScreenReconnecting::keyPressEvent(QKeyEvent* event)
{
    statusScreenKey(event);
}

ScreenFail::ScreenFail(QWidget* parent) : ScreenWarning(parent, false, false), iconLabel_(warningIcon(this))
{
}

void ScreenFail::keyPressEvent(QKeyEvent* event)
{
    statusScreenKey(event);
}

ScreenResetToFactoryDefaults::ScreenResetToFactoryDefaults(QWidget* parent, Qx3Manager* qx3)
    : ScreenWarning(parent, true, true), Qx3Sink(qx3)
{
    setTitle(QStringLiteral("Warning"));
    setText(QStringLiteral("Reset to Factory Deafults?"));
    saveText()->setText(QStringLiteral("Yes"));
    backText()->setText(QStringLiteral("No"));
}

void ScreenResetToFactoryDefaults::savePressed()
{
    call(methodFactoryDefaults, QString());
    hideMe();
}

ScreenEnterStandby::ScreenEnterStandby(QWidget* parent, Qx3Manager* qx3)
    : ScreenWarning(parent, true, true), Qx3Sink(qx3), subscriptions_(new KeptSubscriptions(*this, this))
{
    setTitle(QStringLiteral("Enter Standby"));
    saveText()->setText(QStringLiteral("Yes"));
    backText()->setText(QStringLiteral("No"));
}

void ScreenEnterStandby::refresh(bool onTop)
{
    if (!onTop) {
        return;
    }
    // The prompt is set on each return to the top, replacing the progress text left by an earlier
    // Yes.
    setText(QStringLiteral(
        "Entering standby mode will\ndisable video transmission.\nWake up by pressing the\nrotary "
        "button. Continue?"));
    // The subscription on the operation state's node brings the change that closes the dialog.
    subscriptions_->open(Qx3Manager::nodePathOf(propPowerOperation.path()));
}

void ScreenEnterStandby::savePressed()
{
    // The dialog stays up showing progress; onChange hides it.
    setText(QStringLiteral("Entering standby..."));
    call(methodStandby, QString());
}

void ScreenEnterStandby::onChange(const QString& key, const QString& value)
{
    Qx3Sink::onChange(key, value);
    // Any change of this key closes the dialog, whatever its new value.
    if (key == propPowerOperation.path()) {
        hideMe();
    }
}

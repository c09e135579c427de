/*
 * Builds the preset pages: a menu page holding the load and save lists, list rows with a button
 * badge, and the list logic both lists share. ScreenPresetCommon follows PresetManager's signals.
 * It adds, renames, re-badges or removes rows, then calls sortRows, which rewrites captions and
 * badges in place: buttoned presets by number first, then the rest by caption. Each list registers
 * as a pending screen when built. It clears that once, when the variant is identified or the list
 * is destroyed. The save list also offers a placeholder row for each frame button (or "Preset1" to
 * "Preset8" without a count). When a buttoned preset is removed, its row is turned back into a
 * placeholder instead of being removed.
 */
#include "screens/PresetScreens.hpp"

#include <QMap>
#include <algorithm>

#include "core/PresetManager.hpp"
#include "core/VariantManager.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/Style.hpp"
#include "screens/StyledLabel.hpp"

ScreenPreset::ScreenPreset(QWidget* parent, Screen* loadList, Screen* saveList, Qx3Manager* qx3)
    : ScreenData(parent, qx3)
{
    addEntry(QStringLiteral("Load Preset"), loadList);
    addEntry(QStringLiteral("Save Preset"), saveList);
    enableBack();
}

// ---------------------------------------------------------------------------------------------

DataLinePreset::DataLinePreset(QObject* parent) : DataLine(parent)
{
    // Not parented here; setup hands it to the row through addValueWidget.
    buttonLabel_ = new StyledLabel();
}

void DataLinePreset::setup()
{
    setButtonNumber(0);
    addValueWidget(buttonLabel_);
}

void DataLinePreset::setButtonNumber(int n)
{
    buttonNumber_ = n;
    // 0 means no button: plain style and no text. Any other number shows framed, e.g. 3 shows a
    // framed "3".
    if (n == 0) {
        buttonLabel_->setStyleSheet(QString::fromLatin1(Style::PresetText));
        buttonLabel_->setText(QString());
    } else {
        buttonLabel_->setStyleSheet(QString::fromLatin1(Style::PresetFramedText));
        buttonLabel_->setText(QString::number(n));
    }
}

// ---------------------------------------------------------------------------------------------

ScreenPresetCommon::ScreenPresetCommon(QWidget* parent, Screen* confirmation, PresetManager* presets,
                                       Qx3Manager* qx3)
    : ScreenData(parent, qx3), confirmation_(confirmation), presets_(presets)
{
    // presets() falls back to the process-wide manager, so the signals come from the same manager
    // the list reads.
    PresetManager* manager = &this->presets();
    connect(manager, &PresetManager::onPresetAdded, this, &ScreenPresetCommon::onPresetAdded);
    connect(manager, &PresetManager::onPresetRemoved, this, &ScreenPresetCommon::onPresetRemoved);
    connect(manager, &PresetManager::onPresetAssignedButtonChange, this,
            &ScreenPresetCommon::onPresetAssignedButtonChange);
    enableBack();
    // pending_ records the registration, so that finishPending lowers the count exactly once.
    addPendingScreen();
    pending_ = true;
}

ScreenPresetCommon::~ScreenPresetCommon()
{
    // A list destroyed before the variant is known must still lower the pending count.
    finishPending();
}

PresetManager& ScreenPresetCommon::presets() const
{
    return presets_ != nullptr ? *presets_ : PresetManager::instance();
}

void ScreenPresetCommon::finishPending()
{
    // Both variantIdentified and the destructor call this; only the first call has an effect.
    if (pending_) {
        pending_ = false;
        pendingScreenDone();
    }
}

void ScreenPresetCommon::refresh(bool onTop)
{
    ScreenData::refresh(onTop);
    if (onTop) {
        // Only a refresh on top reports the list as shown; backPressed reports it hidden after
        // hiding.
        emit onShowChange(true);
    }
}

void ScreenPresetCommon::backPressed()
{
    hideMe();
    emit onShowChange(false);
}

QStringList ScreenPresetCommon::listing() const
{
    QStringList texts;
    for (const DataLinePreset* row : rows_) {
        texts.append(row->buttonNumber() == 0
                         ? row->caption()
                         : row->caption() + QLatin1Char(' ') + QString::number(row->buttonNumber()));
    }
    return texts;
}

DataLinePreset* ScreenPresetCommon::rowByButton(int n) const
{
    // A lookup with n 0 matches the first unbadged row, so onPresetAdded checks n first.
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [n](const DataLinePreset* row) { return row->buttonNumber() == n; });
    return found != rows_.end() ? *found : nullptr;
}

DataLinePreset* ScreenPresetCommon::rowByCaption(const QString& caption) const
{
    const auto found = std::find_if(rows_.begin(), rows_.end(), [&caption](const DataLinePreset* row) {
        return row->caption() == caption;
    });
    return found != rows_.end() ? *found : nullptr;
}

DataLinePreset* ScreenPresetCommon::addRow(const QString& caption, int n)
{
    auto* row = new DataLinePreset(this);
    appendLine(row, caption, confirmation_, 1);
    // setup shows a blank badge and adds it to the row; the real number is set next.
    row->setup();
    row->setButtonNumber(n);
    // Appended at the end; callers run sortRows to move the caption into order.
    rows_.append(row);
    return row;
}

void ScreenPresetCommon::removeRow(DataLinePreset* row)
{
    // The page deletes the row: out of the list first.
    const QString caption = row->caption();
    rows_.removeOne(row);
    removeEntry(caption);
}

void ScreenPresetCommon::sortRows()
{
    // Row objects never move. Captions and badges are collected, ordered, and written back over
    // rows_ from the top. The QMap orders buttoned captions by number.
    QMap<int, QString> numbered;
    QStringList plain;
    for (const DataLinePreset* row : std::as_const(rows_)) {
        if (row->buttonNumber() != 0) {
            numbered.insert(row->buttonNumber(), row->caption());
        } else {
            plain.append(row->caption());
        }
    }
    // Plain captions compare by UTF-16 code unit, so "Zeta" sorts before "alpha". Example:
    // "beta"(0), "Zeta"(2), "alpha"(0), "Gamma"(1) become Gamma 1, Zeta 2, alpha, beta.
    std::sort(plain.begin(), plain.end());
    qsizetype i = 0;
    // The bound on i keeps the write-back within the existing rows.
    for (auto it = numbered.cbegin(); it != numbered.cend() && i < rows_.size(); ++it, ++i) {
        rows_[i]->setCaption(it.value());
        rows_[i]->setCaptionText(it.value());
        rows_[i]->setButtonNumber(it.key());
    }
    for (const QString& caption : std::as_const(plain)) {
        if (i >= rows_.size()) {
            break;
        }
        rows_[i]->setCaption(caption);
        rows_[i]->setCaptionText(caption);
        rows_[i]->setButtonNumber(0);
        ++i;
    }
}

void ScreenPresetCommon::onPresetAdded(const QString& name)
{
    // A name already listed adds nothing.
    if (rowByCaption(name) != nullptr) {
        return;
    }
    const int n = presets().buttonForPreset(name);
    // If a row already holds the preset's button (on the save list, a placeholder), that row takes
    // the name instead of a new row being added.
    DataLinePreset* holder = n != 0 ? rowByButton(n) : nullptr;
    if (holder == nullptr) {
        addRow(name, n);
        sortRows();
        return;
    }
    holder->setCaption(name);
    holder->setCaptionText(name);
}

void ScreenPresetCommon::onPresetRemoved(const QString& name)
{
    if (DataLinePreset* row = rowByCaption(name)) {
        removeRow(row);
    }
}

void ScreenPresetCommon::onPresetAssignedButtonChange(int n, const QString& name)
{
    // Cases in order: no row shows n, then the named row gets the badge. The holder already shows
    // the name, then nothing changes. The manager still gives the holder's caption a button, then
    // only the order is redone. The holder is no preset, then the named row takes over. Otherwise
    // the holder loses its badge and the named preset gets n.
    DataLinePreset* holder = rowByButton(n);
    if (holder == nullptr) {
        if (DataLinePreset* named = rowByCaption(name)) {
            named->setButtonNumber(n);
        }
        sortRows();
        return;
    }
    if (holder->caption() == name) {
        return;
    }
    const QString other = holder->caption();
    if (presets().buttonForPreset(other) != 0) {
        sortRows();
        return;
    }
    if (!presets().hasPreset(other)) {
        // A placeholder or a preset that is gone: the named row takes the button.
        if (DataLinePreset* named = rowByCaption(name)) {
            removeRow(holder);
            named->setButtonNumber(n);
        } else {
            holder->setCaption(name);
            holder->setCaptionText(name);
        }
        sortRows();
        return;
    }
    holder->setButtonNumber(0);
    // An empty name only clears the holder's badge, leaving button n unassigned.
    if (!name.isEmpty()) {
        if (DataLinePreset* named = rowByCaption(name)) {
            named->setButtonNumber(n);
        } else {
            addRow(name, n);
        }
    }
    sortRows();
}

// ---------------------------------------------------------------------------------------------

ScreenLoadPreset::ScreenLoadPreset(QWidget* parent, Screen* confirmation, PresetManager* presets,
                                   VariantManager* variant, Qx3Manager* qx3)
    : ScreenPresetCommon(parent, confirmation, presets, qx3)
{
    // The load list waits for the variant only to end its pending state.
    connect(variant != nullptr ? variant : &VariantManager::instance(), &VariantManager::variantIdentified,
            this, &ScreenLoadPreset::variantIdentified);
}

void ScreenLoadPreset::variantIdentified()
{
    finishPending();
}

// ---------------------------------------------------------------------------------------------

ScreenSavePreset::ScreenSavePreset(QWidget* parent, Screen* confirmation, PresetManager* presets,
                                   VariantManager* variant, Qx3Manager* qx3)
    : ScreenPresetCommon(parent, confirmation, presets, qx3),
      variant_(variant != nullptr ? variant : &VariantManager::instance())
{
    connect(variant_, &VariantManager::variantIdentified, this, &ScreenSavePreset::variantIdentified);
}

void ScreenSavePreset::onPresetRemoved(const QString& name)
{
    // Decided by what the manager reports for the name. Example: "Intro" on button 3 becomes
    // "Button3", or "Preset3" when the frame gives no button count.
    if (presets().buttonForPreset(name) == 0) {
        ScreenPresetCommon::onPresetRemoved(name);
        return;
    }
    DataLinePreset* row = rowByCaption(name);
    if (row == nullptr) {
        return;
    }
    const QString placeholder = frameButtons_ != 0 ? QStringLiteral("Button%1").arg(row->buttonNumber())
                                                   : QStringLiteral("Preset%1").arg(row->buttonNumber());
    row->setCaption(placeholder);
    row->setCaptionText(placeholder);
}

void ScreenSavePreset::onPresetAssignedButtonChange(int n, const QString& name)
{
    // An assignment with an empty name is ignored here, so placeholders and badges stay as they
    // are.
    if (!name.isEmpty()) {
        ScreenPresetCommon::onPresetAssignedButtonChange(n, name);
    }
}

void ScreenSavePreset::variantIdentified()
{
    const FrameDescriptor* frame = variant_->variant();
    // The port count is capped at 255; without a frame descriptor the count is 0.
    frameButtons_ = frame != nullptr ? static_cast<int>(std::min<uint32_t>(frame->maxPortCount(), 255)) : 0;
    // With no count, eight unbadged rows "Preset1" to "Preset8" are offered instead.
    const int count = frameButtons_ != 0 ? frameButtons_ : 8;
    for (int n = 1; n <= count; ++n) {
        if (frameButtons_ != 0) {
            // Looked up by button or by caption first, so a repeated identification adds no
            // duplicate rows.
            if (rowByButton(n) == nullptr) {
                addRow(QStringLiteral("Button%1").arg(n), n);
            }
        } else {
            const QString caption = QStringLiteral("Preset%1").arg(n);
            if (rowByCaption(caption) == nullptr) {
                addRow(caption, 0);
            }
        }
    }
    sortRows();
    // Sorted before ending the pending state, so the list is in order when first shown.
    finishPending();
}

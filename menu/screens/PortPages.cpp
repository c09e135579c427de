/*
 * Builds the input or output port list once the device variant is known, with one row per port and
 * a row of status glyphs, and lights each glyph from the semicolon-separated port status text.
 * Each row leads to a shared port page and sets its port id. The input and output port pages watch
 * the port's properties. On PortType or PortVersion they pass the value to their status, settings
 * and audio sub-pages and choose which of their entries show. An output whose media kind is 2
 * leads straight to the audio page.
 */
#include "screens/PortPages.hpp"

#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Property.hpp"
#include "core/VariantManager.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "screens/AudioPages.hpp"
#include "screens/Glyphs.hpp"
#include "screens/StyledLabel.hpp"
#include "screens/VideoSettingsPages.hpp"
#include "screens/VideoStatusPage.hpp"

namespace {
// Two blanks before the second "color": the panel's look was tuned on this exact text.
constexpr const char* glyphStyle = "*{ font-family: FontAwesome; font-size: 15px; color: #FFFFFF}"
                                   "*[active=\"true\"]{  color: #FFFFFF}*[active=\"false\"]{ color: grey}";

// The index of each glyph in a row's label vector and in GlyphStates; glyphStatesOf and the glyph
// texts both depend on this order.
enum Slot { HdcpSlot, AudioSlot, SignalSlot, ConnectedSlot, MutedSlot, LockedSlot };

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// The status byte of a token; 0 (nothing known) for "-" or anything but two hex digits at its end.
unsigned statusByteOf(QStringView token)
{
    // token[1] is checked, not token[0], because the first character is the letter glyphStatesOf
    // reads; for example, "L-" yields 0.
    if (token.size() < 2 || token[1] == QLatin1Char('-')) {
        return 0;
    }
    // Only the last two characters are read: "U3F" gives 0x3F, which is 63, while "UxZ" gives 0.
    const QStringView digits = token.right(2);
    if (!isHexDigit(digits[0]) || !isHexDigit(digits[1])) {
        return 0;
    }
    return digits.toUInt(nullptr, 16);
}

// The common part of both port pages' answer to PortType: which entries show and their captions.
void showEntriesFor(ScreenData* page, const QString& type, bool audioEntry)
{
    const QList<DataLine*>& rows = page->entries();
    // For a type containing HDMI or DP, enableItem is called on the status and settings groups,
    // which hideEntries disabled when the port id was set; other types leave them as they are.
    if (type.contains(QLatin1String("HDMI")) || type.contains(QLatin1String("DP"))) {
        page->items().enableItem(rows[0]->group(), false);
        page->items().enableItem(rows[1]->group(), false);
    }
    // Row 2 is the analog-audio entry; it is only considered when the caller says the page has
    // one, the type contains AUDIO, and a third row exists.
    if (audioEntry && rows.size() > 2 && type.contains(QLatin1String("AUDIO"))) {
        page->items().enableItem(rows[2]->group(), false);
    }
    const bool dp = type.contains(QLatin1String("DP"));
    rows[0]->setCaptionText(dp ? QStringLiteral("DisplayPort status") : QStringLiteral("HDMI status"));
    rows[1]->setCaptionText(dp ? QStringLiteral("DisplayPort settings") : QStringLiteral("HDMI settings"));
    page->items().reset();
}

void hideEntries(ScreenData* page)
{
    // Every entry of the page is disabled; showEntriesFor changes them per type when PortType
    // arrives.
    for (DataLine* row : page->entries()) {
        page->items().disableItem(row->group());
    }
}
} // namespace

ScreenInOutPorts::ScreenInOutPorts(QWidget* parent, bool inputs, Qx3Manager* qx3, VariantManager* variant)
    : ScreenData(parent, qx3), variant_(variant != nullptr ? variant : &VariantManager::instance()),
      inputs_(inputs)
{
    enableBack();
    // The list is built only when the variant is identified; until then the page has no rows.
    connect(variant_, &VariantManager::variantIdentified, this, &ScreenInOutPorts::variantIdentified);
}

void ScreenInOutPorts::variantIdentified()
{
    // The list is built once: a later identification finds entries or the status property already
    // set, and returns.
    if (!entries().isEmpty() || statusProperty_ != nullptr) {
        return;
    }
    const FrameDescriptor* frame = variant_->variant();
    if (frame == nullptr) {
        return;
    }
    QWidget* pagesParent = parentWidget();
    uint32_t count = 0;
    if (inputs_) {
        count = frame->inputCount();
        // All input rows share one input port page. Outputs share one port page and one audio
        // page, and the audio page is also reached from the port page.
        inputPort_ = new ScreenInputPort(pagesParent, &qx3());
        statusProperty_ = &propXpSourcePortStatus;
    } else {
        count = frame->outputCount();
        outputAudio_ = new ScreenOutAudio(pagesParent, &qx3());
        outputPort_ = new ScreenOutputPort(pagesParent, outputAudio_, &qx3());
        statusProperty_ = &propXpDestinationPortStatus;
    }
    // Watching the status property feeds updateValue, and showStatus maps its tokens to rows in
    // order.
    addWatchedProperty(statusProperty_);
    glyphLabels_.resize(count);
    const QString style = QString::fromLatin1(glyphStyle);
    for (uint32_t i = 0; i < count; ++i) {
        const QString n = QString::number(i + 1);
        // An output is audio-only when portMediaKind for its index, with true, returns 2; inputs
        // never are.
        const bool audioOnly = !inputs_ && frame->portMediaKind(static_cast<uint8_t>(i), true) == 2;
        Screen* target = inputs_     ? static_cast<Screen*>(inputPort_)
                         : audioOnly ? static_cast<Screen*>(outputAudio_)
                                     : static_cast<Screen*>(outputPort_);
        DataLine* row = addEntry(QStringLiteral("Port ") + n, target);
        row->setPortId((inputs_ ? QStringLiteral("/I") : QStringLiteral("/O")) + n, true);
        std::vector<StyledLabel*>& glyphs = glyphLabels_[i];
        glyphs.resize(glyphSlots);
        for (StyledLabel*& glyph : glyphs) {
            glyph = new StyledLabel(this);
            glyph->setStyleSheet(style);
            row->addValueWidget(glyph);
            // Every slot starts blank, and below only some get text: an audio-only row shows only
            // the music, muted and lock glyphs.
            glyph->setText(QString());
        }
        glyphs[AudioSlot]->setText(Glyph::text(Glyph::Music));
        glyphs[LockedSlot]->setText(Glyph::text(Glyph::Lock));
        if (audioOnly) {
            glyphs[MutedSlot]->setText(Glyph::text(Glyph::SpeakerMuted));
        } else {
            glyphs[HdcpSlot]->setText(Glyph::text(Glyph::Key));
            glyphs[SignalSlot]->setText(Glyph::text(Glyph::Signal));
            glyphs[ConnectedSlot]->setText(Glyph::text(Glyph::Plug));
            glyphs[MutedSlot]->setText(Glyph::text(Glyph::EyeSlash));
        }
    }
}

ScreenInOutPorts::GlyphStates ScreenInOutPorts::glyphStatesOf(QStringView token)
{
    GlyphStates lit{};
    if (token.isEmpty()) {
        return lit;
    }
    const QChar letter = token[0];
    // The first letter drives two slots: M lights muted, L lights locked, and U lights both.
    lit[MutedSlot] = letter == QLatin1Char('M') || letter == QLatin1Char('U');
    lit[LockedSlot] = letter == QLatin1Char('L') || letter == QLatin1Char('U');
    const unsigned status = statusByteOf(token);
    // Each pair of status bits lights its slot only when both bits are set. For example, status
    // 0x3F lights connected, signal and HDCP, but not audio, because the 0xC0 bits are clear.
    lit[ConnectedSlot] = (status & 0x03u) == 0x03u;
    lit[SignalSlot] = (status & 0x0Cu) == 0x0Cu;
    lit[HdcpSlot] = (status & 0x30u) == 0x30u;
    lit[AudioSlot] = (status & 0xC0u) == 0xC0u;
    return lit;
}

void ScreenInOutPorts::updateValue(const QString& key, const QString& value)
{
    ScreenData::updateValue(key, value);
    // The base class sees every key first; only the status property reaches showStatus, and only
    // once the variant has built the rows.
    if (statusProperty_ == nullptr || key != statusProperty_->path()) {
        return;
    }
    showStatus(value);
}

void ScreenInOutPorts::showStatus(const QString& text)
{
    size_t row = 0;
    // Empty tokens are skipped, so "U3F;;M00" fills only rows 0 and 1.
    for (const QStringView token : QStringView(text).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The daemon's frame row may list more ports than ours: the list shows its own rows only.
        if (row >= glyphLabels_.size()) {
            break;
        }
        const GlyphStates lit = glyphStatesOf(token);
        const std::vector<StyledLabel*>& glyphs = glyphLabels_[row++];
        for (size_t slot = 0; slot < glyphs.size(); ++slot) {
            // With repolishUnchanged_ set, every slot is re-polished even when its state did not
            // change.
            const QVariant active(lit[slot]);
            // A re-polish is the costly part of a status change; one that changes nothing is skipped.
            if (!repolishUnchanged_ && glyphs[slot]->property("active") == active) {
                continue;
            }
            glyphs[slot]->setStyleProperty("active", active);
        }
    }
}

// ---------------------------------------------------------------------------------------------

ScreenInputPort::ScreenInputPort(QWidget* parent, Qx3Manager* qx3) : ScreenData(parent, qx3)
{
    status_ = new ScreenVideoStatus(parent, qx3);
    settings_ = new ScreenInVideoSettings(parent, qx3);
    audio_ = new ScreenInAudio(parent, qx3);
    addEntry(QStringLiteral("xxx status"), status_);
    addEntry(QStringLiteral("xxx settings"), settings_);
    addEntry(QStringLiteral("Analog audio"), audio_);
    addWatchedProperty(&propPortAll);
    enableBack();
}

void ScreenInputPort::setPortId(const QString& portId)
{
    ScreenData::setPortId(portId);
    // Retargets the shared port property, then disables every entry until the new port's PortType
    // arrives.
    propPortAll.setPortId(portId, false);
    hideEntries(this);
}

void ScreenInputPort::updateValue(const QString& key, const QString& value)
{
    // Keys are matched by substring, so any key containing PortType counts. Each configure call
    // gets only the part just received, type or version, with the other left empty.
    if (key.contains(QLatin1String("PortType"))) {
        status_->configure(value, QString(), true);
        settings_->configure(value, QString());
        showEntriesFor(this, value, true);
    } else if (key.contains(QLatin1String("PortVersion"))) {
        status_->configure(QString(), value, true);
        settings_->configure(QString(), value);
    }
}

// ---------------------------------------------------------------------------------------------

ScreenOutputPort::ScreenOutputPort(QWidget* parent, ScreenOutAudio* audio, Qx3Manager* qx3)
    : ScreenData(parent, qx3), audio_(audio)
{
    status_ = new ScreenVideoStatus(parent, qx3);
    settings_ = new ScreenOutVideoSettings(parent, qx3);
    addEntry(QStringLiteral("xxx status"), status_);
    addEntry(QStringLiteral("xxx settings"), settings_);
    if (audio_ != nullptr) {
        addEntry(QStringLiteral("Analog audio"), audio_);
    }
    addWatchedProperty(&propPortAll);
    enableBack();
}

void ScreenOutputPort::setPortId(const QString& portId)
{
    ScreenData::setPortId(portId);
    propPortAll.setPortId(portId, false);
    hideEntries(this);
}

void ScreenOutputPort::updateValue(const QString& key, const QString& value)
{
    if (key.contains(QLatin1String("PortType"))) {
        status_->configure(value, QString(), false);
        settings_->configure(value, QString());
        // The output audio page is configured only when one was given to this page.
        if (audio_ != nullptr) {
            audio_->configure(value, QString());
        }
        showEntriesFor(this, value, audio_ != nullptr);
    } else if (key.contains(QLatin1String("PortVersion"))) {
        status_->configure(QString(), value, false);
        settings_->configure(QString(), value);
        if (audio_ != nullptr) {
            audio_->configure(QString(), value);
        }
    }
}

/*
 * Lets the pool's EDID screens pick a slot on a wheel and show it through the catalogue's slot
 * properties. On showing, each screen clears its wheels and asks for the nodes of its groups. Each
 * node line that arrives goes through onNode to the screen's nodeArrived, which fills the wheels
 * and selects the first slot to arrive. selectSlot closes the previous slot, re-targets the rows
 * at the new node, reads it and follows it. The switcher and saver send the wheels' choice as a
 * method call when Save is pressed, then close.
 */
#include "screens/EdidScreens.hpp"

#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Manager.hpp"
#include "core/Qx3Property.hpp"
#include "screens/Glyphs.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/ItemWheelLabels.hpp"
#include "screens/PropertyDisplayLabels.hpp"
#include "screens/Style.hpp"

namespace {
const QString edidRoot = QStringLiteral("/EDID");
const QString allSlots = QStringLiteral("All");

// The last non-empty part of a node path; empty when it has none.
QString lastPart(const QString& path)
{
    // For /EDID/U/U5 this gives U5; for a path made only of slashes it gives an empty string.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}
} // namespace

ScreenEdidSlots::ScreenEdidSlots(QWidget* parent, Qx3Manager* qx3, bool withDestination)
    : ScreenData(parent, qx3)
{
    slotWheel_ = addWheelRow(QStringLiteral("Name"));
    connect(slotWheel_, &ItemWheelListLabel::signalScrolled, this, &ScreenEdidSlots::scrolled);
    addPropertyEntry(QStringLiteral("Preferred Res."), &propEdidPreferredResolution, nullptr, nullptr);
    addPropertyEntry(QStringLiteral("Monitor Name"), &propEdidMonitorName, nullptr, nullptr);
    addPropertyEntry(QStringLiteral("Audio Info"), &propEdidAudioInfo, nullptr,
                     new PropertyDisplayLabelAudioInfo(this));
    // The destination wheel, when present, is the last row, below the slot's property rows.
    if (withDestination) {
        destinationWheel_ = addWheelRow(QStringLiteral("Destination"));
    }
}

ItemWheelListLabel* ScreenEdidSlots::addWheelRow(const QString& caption)
{
    auto* marker = new ItemLabel(this, true, false);
    marker->setText(Glyph::text(Glyph::Sort));
    marker->setStyleSheet(QString::fromLatin1(Style::EdidWheelArrow));
    auto* wheel = new ItemWheelListLabel(this, true);
    wheel->setFixedWidth(55);
    wheel->setStyleSheet(QString::fromLatin1(Style::EdidWheelBox));
    DataLine* row = addEntry(caption, nullptr);
    row->addValueWidget(wheel);
    row->addValueWidget(marker);
    // When the wheel is deselected, the row's group is hovered again, which hands the cursor back
    // to the row.
    connect(wheel, &ItemLabel::signalDeselected, row->group(), &Collection::hover);
    return wheel;
}

void ScreenEdidSlots::refresh(bool active)
{
    // The shown slot is closed when the screen goes inactive. currentSlot_ stays set until
    // clearWheels empties it on the next showing.
    if (!active && !currentSlot_.isEmpty()) {
        closeAll();
    }
}

void ScreenEdidSlots::clearWheels()
{
    slotWheel_->clear();
    if (destinationWheel_ != nullptr) {
        destinationWheel_->clear();
    }
    // With no current slot, the next node to arrive is selected.
    currentSlot_.clear();
}

void ScreenEdidSlots::onNode(const QString& nodeLine)
{
    const QString id = lastPart(nodeLine);
    // Node lines with no non-empty part are dropped, so nodeArrived always receives a non-empty
    // id.
    if (!id.isEmpty()) {
        nodeArrived(nodeLine, id);
    }
}

void ScreenEdidSlots::selectSlot(const QString& path)
{
    // The old slot is closed while the rows still point at it; only then does setPortId move them.
    if (!currentSlot_.isEmpty()) {
        closeAll();
    }
    currentSlot_ = path;
    setPortId(path);
    slotWheel_->setValue(lastPart(path));
    getAll();
    openAll();
}

// ---------------------------------------------------------------------------------------------

ScreenEdidViewer::ScreenEdidViewer(QWidget* parent, Qx3Manager* qx3) : ScreenEdidSlots(parent, qx3, false)
{
    enableBack();
}

void ScreenEdidViewer::assignProperty(Qx3Property* property)
{
    if (property != nullptr) {
        // A null property keeps the group from the previous row.
        groupPath_ = Qx3Manager::nodePathOf(property->path());
    }
}

void ScreenEdidViewer::refresh(bool active)
{
    ScreenEdidSlots::refresh(active);
    if (active) {
        // Clearing first means the first node of the new answer gets selected, even when the same
        // group was shown before.
        clearWheels();
        get(groupPath_);
    }
}

void ScreenEdidViewer::nodeArrived(const QString& path, const QString& id)
{
    slotWheel()->addOption(id);
    if (currentSlot().isEmpty()) {
        selectSlot(path);
    }
}

void ScreenEdidViewer::scrolled()
{
    // The wheel holds only the slot id, so the full path is rebuilt under the remembered group.
    selectSlot(groupPath_ + QLatin1Char('/') + slotWheel()->text());
}

// ---------------------------------------------------------------------------------------------

namespace {
// The node path of a slot id: /EDID/U/U5 for U5.
QString slotPathOf(const QString& id)
{
    return edidRoot + QLatin1Char('/') + id.left(1) + QLatin1Char('/') + id;
}
} // namespace

ScreenEdidSwitcher::ScreenEdidSwitcher(QWidget* parent, Qx3Manager* qx3) : ScreenEdidSlots(parent, qx3, true)
{
    enableSave();
    saveText()->setText(QStringLiteral("Switch"));
    enableBack();
}

void ScreenEdidSwitcher::refresh(bool active)
{
    ScreenEdidSlots::refresh(active);
    if (active) {
        clearWheels();
        for (const QString* group :
             {&edidFactoryPrefix, &edidUserPrefix, &edidDynamicPrefix, &edidEmulatedPrefix}) {
            get(edidRoot + *group);
        }
    }
}

void ScreenEdidSwitcher::nodeArrived(const QString& path, const QString& id)
{
    // Source slots come from the D, F and U groups and destinations from E; ids starting with any
    // other letter are ignored.
    switch (id.front().unicode()) {
    case 'D':
    case 'F':
    case 'U':
        slotWheel()->addOption(id);
        if (currentSlot().isEmpty()) {
            selectSlot(path);
        }
        break;
    case 'E':
        // The first emulated slot is added and then followed by All; later ones are placed with
        // insertOption relative to All.
        if (destinationWheel()->count() == 0) {
            destinationWheel()->addOption(id);
            destinationWheel()->addOption(allSlots);
        } else {
            destinationWheel()->insertOption(allSlots, id);
        }
        break;
    default:
        break;
    }
}

void ScreenEdidSwitcher::scrolled()
{
    selectSlot(slotPathOf(slotWheel()->text()));
}

void ScreenEdidSwitcher::savePressed()
{
    const QString source = slotWheel()->text();
    const QString destination = destinationWheel()->text();
    // An empty wheel goes out as it is; the daemon refuses the bare colon.
    if (destination == allSlots) {
        call(methodEdidSwitchAll, source);
    } else {
        call(methodEdidSwitch, source + QLatin1Char(':') + destination);
    }
    hideMe();
}

// ---------------------------------------------------------------------------------------------

ScreenEdidSaver::ScreenEdidSaver(QWidget* parent, Qx3Manager* qx3) : ScreenEdidSlots(parent, qx3, true)
{
    enableSave();
    saveText()->setText(QStringLiteral("Save"));
    enableBack();
}

void ScreenEdidSaver::refresh(bool active)
{
    ScreenEdidSlots::refresh(active);
    if (active) {
        clearWheels();
        get(edidRoot + edidUserPrefix);
        get(edidRoot + edidDynamicPrefix);
    }
}

void ScreenEdidSaver::nodeArrived(const QString& path, const QString& id)
{
    // Dynamic slots are the sources and user slots the destinations; any other id is ignored.
    if (id.front() == QLatin1Char('D')) {
        slotWheel()->addOption(id);
        if (currentSlot().isEmpty()) {
            selectSlot(path);
        }
    } else if (id.front() == QLatin1Char('U')) {
        destinationWheel()->addOption(id);
    }
}

void ScreenEdidSaver::scrolled()
{
    selectSlot(slotPathOf(slotWheel()->text()));
}

void ScreenEdidSaver::savePressed()
{
    const QString source = slotWheel()->text();
    const QString destination = destinationWheel()->text();
    // The dynamic source and the user destination are joined by a colon, and the screen closes.
    call(methodEdidCopy, source + QLatin1Char(':') + destination);
    hideMe();
}

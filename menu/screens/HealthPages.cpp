/*
 * Builds the health pages: a top page with uptime and three sub-pages, per-node pages that grow
 * one row per new key once the variant is known, a grid page of voltage and temperature cells per
 * port of one IO board, and a list with one entry per input or output board, all opening that
 * single grid page. The node pages and the IO list register a pending screen that holds the menu
 * back until the variant arrives. Each releases that hold once, either when it is ready or when it
 * is destroyed.
 */
#include "screens/HealthPages.hpp"

#include <QDebug>
#include <QRegularExpression>

#include "core/PropertyCatalogue.hpp"
#include "core/VariantManager.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "screens/PropertyDisplayLabels.hpp"

namespace {
// A null argument means the shared instance.
VariantManager* orInstance(VariantManager* variant)
{
    return variant != nullptr ? variant : &VariantManager::instance();
}

// Built on first use and then returned by reference, so every caller shares the one string.
const QString& temperatureCaption()
{
    static const QString caption = QString::fromUtf8(u8"Temp\u00B0C");
    return caption;
}

// A page that goes while still waiting stops holding the menu back.
void finishPending(Screen* page, bool& pending)
{
    // The flag makes a second call a no-op. The destructor and variantIdentified both call this,
    // and only the first call releases the menu.
    if (pending) {
        pending = false;
        page->pendingScreenDone();
    }
}

void styleCell(PropertyDisplayLabelVoltageAndTemperature* label)
{
    label->setFixedWidth(40);
    label->setAlignment(Qt::AlignCenter);
}
} // namespace

ScreenHealth::ScreenHealth(QWidget* parent, Qx3Manager* qx3, VariantManager* variant)
    : ScreenData(parent, qx3)
{
    // Each sub-page is given this page's parent widget, not this page.
    addPropertyEntry(QStringLiteral("Uptime"), &propUptime, nullptr, nullptr);
    addEntry(QStringLiteral("Control Panel"), new ScreenCecuHealth(parent, qx3, variant));
    addEntry(QStringLiteral("Motherboard"), new ScreenHsmbHealth(parent, qx3, variant));
    addEntry(QStringLiteral("IO ports"), new ScreenIoList(parent, qx3, variant));
    enableBack();
}

// ---------------------------------------------------------------------------------------------

ScreenNodeHealth::ScreenNodeHealth(QWidget* parent, Qx3Manager* qx3, VariantManager* variant,
                                   const QString& node, bool switchingBoard)
    : ScreenData(parent, qx3), node_(node), switchingBoard_(switchingBoard)
{
    enableBack();
    connect(orInstance(variant), &VariantManager::variantIdentified, this,
            &ScreenNodeHealth::variantIdentified);
    // Released by variantIdentified, or by the destructor if the variant never arrives.
    addPendingScreen();
}

ScreenNodeHealth::~ScreenNodeHealth()
{
    finishPending(this, pending_);
}

void ScreenNodeHealth::variantIdentified()
{
    get(node_ + QStringLiteral(".*"));
    // The answer only adds rows: the menu need not wait for it.
    finishPending(this, pending_);
}

std::optional<ScreenNodeHealth::RowOf> ScreenNodeHealth::rowOf(const QString& key, bool switchingBoard)
{
    // The name is whatever follows the last dot, or the whole key if there is none. A name that is
    // empty or starts above Latin-1 becomes its own caption.
    const QString name = key.mid(key.lastIndexOf(QLatin1Char('.')) + 1);
    if (name.isEmpty() || name.front().unicode() > 0xFF) {
        return RowOf{name};
    }
    if (name.front() == QLatin1Char('T')) {
        if (!switchingBoard) {
            return RowOf{temperatureCaption()};
        }
        // The switching board shows its three sensors through the catalogue's entries.
        static constexpr int digitAt = 11;
        if (name.size() <= digitAt) {
            return std::nullopt;
        }
        Qx3Property* const sensors[] = {&propHsmbTemperature0, &propHsmbTemperature1, &propHsmbTemperature2};
        const int sensor = name.at(digitAt).unicode() - '0';
        if (sensor < 0 || sensor > 2) {
            return std::nullopt;
        }
        return RowOf{temperatureCaption(), sensors[sensor]};
    }
    // The caption comes from the key after its first underscore. For example, "…V1_5V0" gives
    // nominal "5V0", which becomes "5.0V"; "12V" becomes "12.0V"; "1V8" becomes "1.8V". A key
    // without an underscore keeps its name, and "0V0" gets no row.
    if (name.front() == QLatin1Char('V')) {
        // The nominal voltage as the core writes it: 5V0, 1V8, 12V0.
        const qsizetype underscore = key.indexOf(QLatin1Char('_'));
        const QString nominal = underscore < 0 ? QString() : key.mid(underscore + 1);
        if (nominal == QLatin1String("0V0")) {
            return std::nullopt;
        }
        const qsizetype v = nominal.indexOf(QLatin1Char('V'));
        if (v < 0) {
            return RowOf{name};
        }
        if (nominal.endsWith(QLatin1Char('V'))) {
            return RowOf{nominal.left(v) + QStringLiteral(".0V")};
        }
        return RowOf{nominal.left(v) + QLatin1Char('.') + nominal.mid(v + 1) + QLatin1Char('V')};
    }
    return RowOf{name};
}

void ScreenNodeHealth::onValue(const QString& key, const QString& value)
{
    // The key is stored before rowOf decides, so a key with no row is never looked at again, and
    // its later values still go to ScreenData.
    if (properties_.find(key) == properties_.end()) {
        Qx3Property& property = properties_[key];
        property.setPath(key);
        const std::optional<RowOf> row = rowOf(key, switchingBoard_);
        if (!row.has_value()) {
            return;
        }
        DataLine* line = addEntry(row->caption, nullptr);
        items().enableItem(line->group(), true);
        auto* label = new PropertyDisplayLabelVoltageAndTemperature(this);
        // Switching-board temperatures bind to the catalogue sensor; every other row binds to this
        // key's own property.
        label->setBoundProperty(row->boundTo != nullptr ? row->boundTo : &property);
        line->addDisplayLabel(label);
        styleCell(label);
    }
    ScreenData::onValue(key, value);
}

// Node pages: the control panel uses the plain temperature caption, and the motherboard uses its
// three catalogue sensors.
ScreenCecuHealth::ScreenCecuHealth(QWidget* parent, Qx3Manager* qx3, VariantManager* variant)
    : ScreenNodeHealth(parent, qx3, variant, QStringLiteral("/SYS/CECU/HEALTH"), false)
{
}

ScreenHsmbHealth::ScreenHsmbHealth(QWidget* parent, Qx3Manager* qx3, VariantManager* variant)
    : ScreenNodeHealth(parent, qx3, variant, QStringLiteral("/SYS/HSMB/HEALTH"), true)
{
}

// ---------------------------------------------------------------------------------------------

namespace {
// Bit r stands for row r of ioRows, so this order and the table's order must agree. The
// DisplayPort output rails are rows 7 to 11.
enum : uint16_t {
    Out5V = 1u << 0,
    In5V = 1u << 1,
    Rail3V3 = 1u << 2,
    Rail1V3 = 1u << 3,
    Rail1V0 = 1u << 4,
    Audio3V3 = 1u << 5,
    Rail1V2 = 1u << 6,
    DpOutRails = (1u << 7) | (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11),
    Temperature = 1u << 12,
};

// A null caption takes the temperature caption.
struct IoRow {
    const char* caption;
    Qx3Property* property;
};

const std::array<IoRow, ScreenIoHealth::Rows>& ioRows()
{
    // Row order follows the bit order of the enum above. applyBoardLayout tests bit r for row r.
    static const std::array<IoRow, ScreenIoHealth::Rows> rows = {{
        {"5V out", &propBoardVoltage0_5V0},
        {"5V", &propBoardVoltage1_5V0},
        {"3.3V", &propBoardVoltage2_3V3},
        {"1.3V", &propBoardVoltage3_1V3},
        {"1.0V", &propBoardVoltage4_1V0},
        {"3.3V audio", &propBoardVoltage5_3V3},
        {"1.2V", &propBoardVoltage6_1V2},
        {"1.1V", &propBoardVoltage7_1V1},
        {"1.5V", &propBoardVoltage8_1V5},
        {"2.5V", &propBoardVoltage9_2V5},
        {"3.3V", &propBoardVoltage10_3V3},
        {"3.3V audio", &propBoardVoltage11_3V3},
        {nullptr, &propBoardTemperature0},
    }};
    return rows;
}
} // namespace

ScreenIoHealth::ScreenIoHealth(QWidget* parent, Qx3Manager* qx3, VariantManager* variant)
    : ScreenData(parent, qx3), variant_(orInstance(variant))
{
    for (int c = 0; c < Columns; ++c) {
        for (int r = 0; r < Rows; ++r) {
            // Every cell gets its own property, assigned from the catalogue entry for its row, so
            // that each column can carry a different port id.
            properties_[r][c] = *ioRows()[r].property;
        }
    }
    for (int r = 0; r < Rows; ++r) {
        const char* caption = ioRows()[r].caption;
        DataLine* row =
            addEntry(caption != nullptr ? QString::fromLatin1(caption) : temperatureCaption(), nullptr);
        items().enableItem(row->group(), true);
        for (int c = 0; c < Columns; ++c) {
            // Labels are parented to the page's parent widget, the same as the sub-pages above.
            auto* label = new PropertyDisplayLabelVoltageAndTemperature(parent);
            row->addDisplayLabel(label);
            label->setBoundProperty(&properties_[r][c]);
            styleCell(label);
            labels_[r][c] = label;
        }
        rows_[r] = row;
    }
    enableBack();
    connect(variant_, &VariantManager::variantIdentified, this, &ScreenIoHealth::variantIdentified);
}

void ScreenIoHealth::setPortId(const QString& boardId)
{
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Columns; ++c) {
            // Each column's id is the board id followed by that column's suffix. The ids are set
            // first, then the index is rebuilt, and only then is the layout applied for the new
            // board.
            labels_[r][c]->boundProperty()->setPortId(boardId + boardPortIds[static_cast<size_t>(c)], false);
        }
    }
    rebuildIndex();
    boardId_ = boardId;
    applyBoardLayout();
}

void ScreenIoHealth::variantIdentified()
{
    // Before any board is chosen, boardId_ is empty and boardOf would reject it.
    if (!boardId_.isEmpty()) {
        applyBoardLayout();
    }
}

ScreenIoHealth::PortMasks ScreenIoHealth::portMasks(const FrameDescriptor* frame, bool output, int board,
                                                    int version)
{
    PortMasks masks{};
    for (int c = 0; c < Columns; ++c) {
        // Port indexes are 8-bit: one beyond them is no port at all.
        const long long port = (static_cast<long long>(board) - 1) * Columns + c;
        const bool known = frame != nullptr && port >= 0 && port <= 0xFF;
        const int kind = known ? frame->videoPortKind(static_cast<uint8_t>(port), output) : 0;
        const bool audio = known && frame->portHasAudio(static_cast<uint8_t>(port), output);
        // An unknown port shows 3.3V, temperature and 5V in. A kind 1 input with audio and version
        // 19 adds 1.3V, 5V out and 3.3V audio. A kind 2 output shows the DisplayPort rails and
        // neither 5V in nor audio.
        uint16_t mask = Rail3V3 | Temperature;
        if (kind == 1) {
            mask |= (version <= 19 ? Rail1V3 : Rail1V0) | Out5V;
        } else if (kind == 2) {
            mask |= output ? DpOutRails : Rail1V0 | Rail1V2;
        }
        if (kind != 2 || !output) {
            mask |= In5V;
            if (audio) {
                mask |= Audio3V3;
            }
        }
        masks[static_cast<size_t>(c)] = mask;
    }
    return masks;
}

std::optional<ScreenIoHealth::Board> ScreenIoHealth::boardOf(const QString& boardId)
{
    // "/IB3" gives input board 3, and "/OB2" gives output board 2. Any first character other than
    // "I" counts as output. Digits too large for an int fail toInt and give nullopt.
    static const QRegularExpression boardPattern(QStringLiteral("^/(.)B(\\d+)$"));
    const QRegularExpressionMatch match = boardPattern.match(boardId);
    bool numbered = false;
    const int board = match.hasMatch() ? match.captured(2).toInt(&numbered) : 0;
    // Board numbers start at 1: "B0" names no slot.
    if (!numbered || board < 1) {
        return std::nullopt;
    }
    return Board{match.captured(1) != QLatin1String("I"), board};
}

ScreenIoHealth::CellGeometry ScreenIoHealth::cellGeometry(unsigned shown)
{
    // A shown cell spans the hidden cells just before it and keeps its text over its own port.
    static constexpr int width = 40;
    static constexpr int step = 48;
    CellGeometry cells{};
    // For example, shown 0b1010: column 1 absorbs column 0 and gets width 88 with margin 48, and
    // column 3 gets the same. Hidden columns stay {0, 0}, and hidden columns after the last shown
    // one are absorbed by nobody.
    int hiddenRun = 0;
    for (int c = 0; c < Columns; ++c) {
        if ((shown >> c & 1u) == 0) {
            ++hiddenRun;
            continue;
        }
        cells[static_cast<size_t>(c)] = {width + step * hiddenRun, step * hiddenRun};
        hiddenRun = 0;
    }
    return cells;
}

void ScreenIoHealth::applyBoardLayout()
{
    const std::optional<Board> parsed = boardOf(boardId_);
    if (!parsed.has_value()) {
        qDebug() << "Buggy IO health subpart";
        return;
    }
    const auto [output, board] = *parsed;
    // Side 2 is output and side 1 is input. The board index passed is zero-based.
    const int version = variant_->boardVersion(output ? 2 : 1, board - 1);
    const PortMasks masks = portMasks(variant_->variant(), output, board, version);
    // A row is shown if any of the first four columns needs it.
    const uint16_t shownRows = masks[0] | masks[1] | masks[2] | masks[3];
    for (int r = 0; r < Rows; ++r) {
        if ((shownRows >> r & 1u) != 0) {
            items().enableItem(rows_[r]->group(), true);
        } else {
            items().disableItem(rows_[r]->group());
        }
        unsigned shownCells = 0;
        for (int c = 0; c < Columns; ++c) {
            shownCells |= static_cast<unsigned>(masks[static_cast<size_t>(c)] >> r & 1u) << c;
        }
        const CellGeometry cells = cellGeometry(shownCells);
        for (int c = 0; c < Columns; ++c) {
            PropertyDisplayLabelVoltageAndTemperature* label = labels_[r][c];
            if ((shownCells >> c & 1u) == 0) {
                label->hide();
                continue;
            }
            const auto [width, margin] = cells[static_cast<size_t>(c)];
            label->setFixedWidth(width);
            label->setContentsMargins(margin, 0, 0, 0);
            label->show();
        }
    }
}

// ---------------------------------------------------------------------------------------------

ScreenIoList::ScreenIoList(QWidget* parent, Qx3Manager* qx3, VariantManager* variant)
    : ScreenData(parent, qx3), variant_(orInstance(variant)), qx3_(qx3), pageParent_(parent)
{
    enableBack();
    connect(variant_, &VariantManager::variantIdentified, this, &ScreenIoList::variantIdentified);
    addPendingScreen();
}

ScreenIoList::~ScreenIoList()
{
    // The hold is still outstanding only if the entries were never built.
    bool pending = !entriesBuilt_;
    finishPending(this, pending);
}

void ScreenIoList::variantIdentified()
{
    // Entries are built once; later identifications change nothing.
    if (entriesBuilt_) {
        return;
    }
    const FrameDescriptor* frame = variant_->variant();
    // One grid page serves every board. Each entry passes its own board id through setPortId.
    boardPage_ = new ScreenIoHealth(pageParent_, qx3_, variant_);
    const struct {
        const char* caption;
        const char* boardId;
        uint32_t count;
    } sides[] = {{"IN%1..%2", "/IB%1", frame != nullptr ? frame->inputBoardCount() : 0},
                 {"OUT%1..%2", "/OB%1", frame != nullptr ? frame->outputBoardCount() : 0}};
    for (const auto& side : sides) {
        for (uint32_t n = 1; n <= side.count; ++n) {
            // For example, the input side with n = 2 gives caption "IN5..8" and id "/IB2". With no
            // frame both counts are 0: no entries are added, but the page still counts as built
            // and releases the menu.
            DataLine* row = addEntry(QString::fromLatin1(side.caption).arg(4 * n - 3).arg(4 * n), boardPage_);
            row->setPortId(QString::fromLatin1(side.boardId).arg(n), true);
        }
    }
    entriesBuilt_ = true;
    pendingScreenDone();
}

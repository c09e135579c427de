/*
 * Identifies the frame once per connection from daemon values. On connect it asks for the part
 * number. Its answer selects the frame descriptor and triggers reads of the 21 AddonHwVersion
 * entries. Each version answer fills one slot of versions_. Once no slot is still -1 and a frame
 * is known, the versions are packed into identity-record words and passed to
 * FrameDescriptor::checkCardMap, which fills the input and output board lists. identified_ then
 * stops further handling until a disconnection resets it and the versions.
 */
#include "core/VariantManager.hpp"

#include <QDebug>
#include <QRegularExpression>

#include "core/PropertyCatalogue.hpp"
#include "core/Qx3Logging.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

const QString addonVersionPath = QStringLiteral("/MANAGEMENT/UID.AddonHwVersion");

} // namespace

VariantManager::VariantManager(Qx3Manager* manager, QObject* parent) : QObject(parent), Qx3Sink(manager)
{
    // -1 in every slot means nothing received; identification waits until all of them are
    // replaced.
    versions_.fill(-1);
}

VariantManager& VariantManager::instance()
{
    static VariantManager manager;
    return manager;
}

void VariantManager::connectionStateChanged(bool connected)
{
    // Only the part number is asked for here; the version reads follow its answer.
    if (connected) {
        get(propPartNumber.path());
        return;
    }
    // variant_ and the board lists keep their values; clearing identified_ lets the next
    // connection's answers run identification again.
    versions_.fill(-1);
    identified_ = false;
}

void VariantManager::onValue(const QString& key, const QString& value)
{
    Qx3Sink::onValue(key, value);
    handleValue(key, value);
}

void VariantManager::onChange(const QString& key, const QString& value)
{
    Qx3Sink::onChange(key, value);
    handleValue(key, value);
}

int VariantManager::versionOfText(const QString& value)
{
    // Anchored at the start: "V12_A" gives 12, while "12_A" and "V12" give 0.
    static const QRegularExpression form(QStringLiteral("^V(\\d+)_"));
    const QRegularExpressionMatch match = form.match(value);
    if (!match.hasMatch()) {
        return 0;
    }
    bool fits = false;
    const int version = match.captured(1).toInt(&fits, 10);
    // toInt fails on a number outside int's range, which also gives 0.
    return fits ? version : 0;
}

uint32_t VariantManager::versionRecordOf(int version)
{
    // Each digit is masked to four bits; 12 gives major 1 and minor 2, so 0x80000000 | 1<<23 |
    // 2<<19 = 0x80900000.
    const uint32_t major = static_cast<uint32_t>(version / 10) & 0xFu;
    const uint32_t minor = static_cast<uint32_t>(version % 10) & 0xFu;
    return 0x80000000u | major << 23 | minor << 19;
}

int VariantManager::boardVersion(int kind, int index) const
{
    const std::vector<uint32_t>& boards = kind == 1 ? inputBoards_ : outputBoards_;
    if (index < 0 || static_cast<size_t>(index) >= boards.size()) {
        return 0;
    }
    const uint32_t record = boards[static_cast<size_t>(index)];
    // Reverses versionRecordOf: 0x80900000 gives 1 x 10 + 2 = 12.
    return static_cast<int>((record >> 23 & 0xFu) * 10 + (record >> 19 & 0xFu));
}

void VariantManager::handleValue(const QString& key, const QString& value)
{
    if (identified_) {
        return;
    }
    // Every part-number answer or change before identification sends the version reads again; a
    // non-numeric value looks up part number 0.
    if (key == propPartNumber.path()) {
        bool isNumber = false;
        const uint number = value.toUInt(&isNumber, 10);
        variant_ = findFrameDescriptor(PartNumber(isNumber ? number : 0));
        for (int entry = firstVersionEntry; entry <= lastVersionEntry; ++entry) {
            get(addonVersionPath + QString::number(entry));
        }
    }
    // The key's suffix picks the slot: "AddonHwVersion7" goes to index 5, and entries outside 2 to
    // 22 are ignored.
    static const QRegularExpression versionKey(QStringLiteral("AddonHwVersion(\\d+)$"));
    const QRegularExpressionMatch match = versionKey.match(key);
    if (match.hasMatch()) {
        bool fits = false;
        const int entry = match.captured(1).toInt(&fits, 10);
        if (fits && entry >= firstVersionEntry && entry <= lastVersionEntry) {
            versions_[static_cast<size_t>(entry - firstVersionEntry)] = versionOfText(value);
        }
    }
    // A slot still at -1 means an answer is outstanding, so nothing is decided yet.
    for (int version : versions_) {
        if (version == -1) {
            return;
        }
    }
    // With all versions in but no known frame, each further value logs this again, and
    // identification does not complete on this connection.
    if (variant_ == nullptr) {
        qWarning("Some weird variant was detected. Giving up.");
        return;
    }
    identified_ = true;
    // The last entry is waited for but holds no board.
    FrameDescriptor::CardVersionWords words{};
    for (size_t i = 0; i < words.size(); ++i) {
        // A version of 0 (text of another form) still becomes a word with bit 31 set and zero
        // major and minor.
        words[i] = versionRecordOf(versions_[i]);
    }
    FrameDescriptor::checkCardMap(variant_, words, inputBoards_, outputBoards_);
    // The board lists are formatted only when debug output of the menuState category is enabled.
    if (menuState().isDebugEnabled()) {
        QStringList inputs;
        QStringList outputs;
        for (size_t i = 0; i < inputBoards_.size(); ++i) {
            inputs << QString::number(boardVersion(1, static_cast<int>(i)));
        }
        for (size_t i = 0; i < outputBoards_.size(); ++i) {
            outputs << QString::number(boardVersion(2, static_cast<int>(i)));
        }
        qCDebug(menuState).noquote() << "variantIdentified row" << frameTableRowOf(variant_) << "inputs"
                                     << inputs.join(QLatin1Char(',')) << "outputs"
                                     << outputs.join(QLatin1Char(','));
    }
    // Emitted once per identification; later values return at the identified_ check.
    emit variantIdentified();
}

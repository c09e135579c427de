#include <benchmark/benchmark.h>

#include <QImage>
#include <QLoggingCategory>
#include <memory>

#include "ScreenTesting.hpp"
#include "core/PropertyCatalogue.hpp"
#include "core/VariantManager.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/PortPages.hpp"

namespace {

constexpr unsigned frameRow = 17; // 48 inputs: 288 glyphs

// The input list of the 48-input frame, shown, its glyphs set once by a first status.
struct PortList {
    explicit PortList(bool repolishUnchanged)
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        initPropertyCatalogue();
        NavigationManager::instance().clear();
        page = std::make_unique<ScreenInOutPorts>(&host, true, nullptr, &variant);
        page->setRepolishUnchanged(repolishUnchanged);
        variant.onValue(QStringLiteral("/.PartNumber"),
                        QString::number(frameDescriptorOfRow(frameRow)->partNumber.value()));
        for (int entry = VariantManager::firstVersionEntry; entry <= VariantManager::lastVersionEntry;
             ++entry) {
            variant.onValue(QStringLiteral("/MANAGEMENT/UID.AddonHwVersion%1").arg(entry),
                            QStringLiteral("V11_0"));
        }
        page->setGeometry(0, 0, Screen::Width, Screen::Height);
        page->show();
        QStringList tokens(static_cast<qsizetype>(page->glyphLabels().size()), QStringLiteral("T0F"));
        before = tokens.join(QLatin1Char(';')) + QLatin1Char(';');
        // One port gains HDCP and audio and is locked: three of its six glyphs change.
        tokens[5] = QStringLiteral("LFF");
        after = tokens.join(QLatin1Char(';')) + QLatin1Char(';');
        page->onChange(key, before);
        ScreenTesting::settle();
    }
    ~PortList()
    {
        page.reset();
        NavigationManager::instance().clear();
    }

    HostWindow host;
    VariantManager variant;
    std::unique_ptr<ScreenInOutPorts> page;
    const QString key = QStringLiteral("/MEDIA/XP/VIDEO.SourcePortStatus");
    QString before;
    QString after;
};

// Both ways must draw the same list, or the cheaper one is no candidate.
bool samePictures(benchmark::State& state)
{
    PortList all(true);
    PortList changed(false);
    for (const QString* status : {&all.after, &all.before, &all.after}) {
        all.page->onChange(all.key, *status);
        changed.page->onChange(changed.key, *status);
        if (all.page->grab().toImage() != changed.page->grab().toImage()) {
            state.SkipWithError("the lists differ: re-polishing only changed glyphs is not equivalent");
            return false;
        }
    }
    return true;
}

void statusChanges(benchmark::State& state, bool repolishUnchanged)
{
    if (!samePictures(state)) {
        return;
    }
    PortList list(repolishUnchanged);
    bool flip = false;
    for (auto _ : state) {
        list.page->onChange(list.key, flip ? list.before : list.after);
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations());
}

// One SourcePortStatus change on the 48-row list, every one of the 288 glyphs re-polished.
void BM_PortListStatusRepolishAll(benchmark::State& state)
{
    statusChanges(state, true);
}
BENCHMARK(BM_PortListStatusRepolishAll);

// The same change, re-polishing only the glyphs whose "active" changed (what the list does).
void BM_PortListStatusRepolishChanged(benchmark::State& state)
{
    statusChanges(state, false);
}
BENCHMARK(BM_PortListStatusRepolishChanged);

} // namespace

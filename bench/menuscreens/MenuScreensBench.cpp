#include <benchmark/benchmark.h>

#include <QLabel>
#include <QLoggingCategory>
#include <QPropertyAnimation>
#include <QTest>
#include <deque>
#include <memory>

#include "ScreenTesting.hpp"
#include "core/Qx3Property.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/PropertyDisplayLabels.hpp"
#include "screens/ScreenData.hpp"

namespace {

// A shown page of rows bound to count distinct properties "/BENCH/N<i>.Value".
struct Page {
    explicit Page(int count)
    {
        // The page's OPENs find no daemon here; their warnings would drown the figures.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        NavigationManager::instance().clear();
        page = std::make_unique<ScreenData>(&host);
        for (int i = 0; i < count; ++i) {
            Qx3Property& property = properties.emplace_back();
            property.setPath(QStringLiteral("/BENCH/N%1.Value").arg(i));
            page->addPropertyEntry(QStringLiteral("Row %1").arg(i), &property, nullptr, nullptr);
            keys.append(property.path());
        }
        page->enableBack();
        page->setPortId(QString());
        page->showMe();
        page->slideAnimation()->setCurrentTime(page->slideAnimation()->duration());
        ScreenTesting::settle();
    }
    ~Page()
    {
        page.reset();
        NavigationManager::instance().clear();
    }

    HostWindow host;
    std::deque<Qx3Property> properties;
    std::unique_ptr<ScreenData> page;
    QStringList keys;
};

// One encoder step: the hovered row goes normal, the next is hovered (both groups re-polished)
// and scrolled into view; at the end of the page the steps turn back.
void BM_EncoderStepOn20RowPage(benchmark::State& state)
{
    Page page(20);
    int position = 0;
    int direction = 1;
    for (auto _ : state) {
        if (position == 20 || position == 0) {
            direction = position == 0 ? 1 : -1;
        }
        QTest::keyClick(page.page.get(), direction > 0 ? Qt::Key_D : Qt::Key_A);
        position += direction;
    }
}
BENCHMARK(BM_EncoderStepOn20RowPage);

// The same run's yardstick: one plain label text change per re-polished group.
void BM_TwoLabelSetTexts(benchmark::State& state)
{
    HostWindow host;
    QLabel first(&host);
    QLabel second(&host);
    first.show();
    second.show();
    int n = 0;
    for (auto _ : state) {
        first.setText(QString::number(n));
        second.setText(QString::number(n + 1));
        ++n;
    }
}
BENCHMARK(BM_TwoLabelSetTexts);

// 52 values, each routed by its key through the index to its label.
void BM_52ValuesRoutedToLabels(benchmark::State& state)
{
    Page page(52);
    int n = 0;
    for (auto _ : state) {
        const QString value = QString::number(n++);
        for (const QString& key : page.keys) {
            page.page->onChange(key, value);
        }
    }
    state.SetItemsProcessed(state.iterations() * 52);
}
BENCHMARK(BM_52ValuesRoutedToLabels);

void BM_52LabelSetTexts(benchmark::State& state)
{
    HostWindow host;
    std::deque<QLabel> labels;
    for (int i = 0; i < 52; ++i) {
        labels.emplace_back(&host).show();
    }
    int n = 0;
    for (auto _ : state) {
        const QString value = QString::number(n++);
        for (QLabel& label : labels) {
            label.setText(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * 52);
}
BENCHMARK(BM_52LabelSetTexts);

} // namespace

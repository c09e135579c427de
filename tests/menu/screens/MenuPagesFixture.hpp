#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "FakeQx3Server.hpp"
#include "ScreenTesting.hpp"
#include "core/PresetManager.hpp"
#include "core/PropertyCatalogue.hpp"
#include "core/VariantManager.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "screens/ItemLabel.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/Pool.hpp"
#include "screens/PropertyDisplayLabels.hpp"
#include "screens/ScreenData.hpp"
#include "screens/ScreenRoot.hpp"

// The whole menu as the pool builds it, its client on a loopback peer that answers reads from
// its tables; the pages reached by keys as on the panel.
class MenuPagesFixture : public testing::Test {
protected:
    static void SetUpTestSuite() { initPropertyCatalogue(); }
    void SetUp() override
    {
        NavigationManager::instance().clear();
        ScreenTesting::app();
        Screen::setSlideDurationMs(0);
        peer = std::make_unique<FakeQx3Server>();
        client = peer->connectClient();
        ASSERT_NE(client, nullptr);
        variant = std::make_unique<VariantManager>(client.get());
        presets = std::make_unique<PresetManager>(client.get(), variant.get());
    }
    // The menu built anew; the frame of the row identified with every board of the version
    // (major x 10 + minor): the main menu on top.
    void build(unsigned row, int version = 11)
    {
        pool.reset();
        NavigationManager::instance().clear();
        Pool::Services services;
        services.qx3 = client.get();
        services.presets = presets.get();
        services.variant = variant.get();
        pool = std::make_unique<Pool>(services);
        pool->buildScreens();
        identify(row, version);
        ASSERT_EQ(top(), pool->rootPage());
    }
    void TearDown() override
    {
        pool.reset();
        presets.reset();
        variant.reset();
        client.reset();
        peer.reset();
        NavigationManager::instance().clear();
        Screen::setSlideDurationMs(300);
    }

    // The frame of the row, as a (re)connection reports it.
    void identify(unsigned row, int version)
    {
        variant->connectionStateChanged(false);
        variant->connectionStateChanged(true);
        variant->onValue("/.PartNumber", QString::number(frameDescriptorOfRow(row)->partNumber.value()));
        for (int entry = 2; entry <= 22; ++entry) {
            variant->onValue(QStringLiteral("/MANAGEMENT/UID.AddonHwVersion%1").arg(entry),
                             QStringLiteral("V%1_0").arg(version));
        }
    }

    static Screen* top() { return NavigationManager::instance().top(); }
    static ScreenData* topPage() { return qobject_cast<ScreenData*>(top()); }
    static void press(Qt::Key key)
    {
        QTest::keyClick(NavigationManager::instance().focusOwners().last(), key);
    }
    static DataLine* rowOf(ScreenData* page, const QString& caption)
    {
        for (DataLine* row : page->entries()) {
            if (row->caption() == caption) {
                return row;
            }
        }
        return nullptr;
    }
    static QStringList captions(ScreenData* page, bool shownOnly = true)
    {
        QStringList found;
        for (DataLine* row : page->entries()) {
            if (!shownOnly || !row->captionLabel()->isHidden()) {
                found.append(row->caption());
            }
        }
        return found;
    }
    // Moves the cursor of the top page to the group; false when it never gets there.
    static bool cursorTo(Collection* group)
    {
        Screen* page = top();
        page->items().reset();
        for (int i = 0; i < 60 && page->items().current() != group; ++i) {
            press(Qt::Key_Down);
        }
        return page->items().current() == group;
    }
    // Opens the rows of the captions one after the other from the top page, by keys.
    static bool open(const QStringList& path)
    {
        for (const QString& caption : path) {
            ScreenData* page = topPage();
            DataLine* row = page != nullptr ? rowOf(page, caption) : nullptr;
            if (row == nullptr || !cursorTo(row->group())) {
                ADD_FAILURE() << "no row " << caption.toStdString();
                return false;
            }
            press(Qt::Key_Return);
            if (top() == page) {
                ADD_FAILURE() << caption.toStdString() << " opened nothing";
                return false;
            }
        }
        return true;
    }
    // The request lines from the nth on, once the last one wanted has arrived (at most 5 s),
    // with whatever follows within a short while, so that an extra request shows too.
    QStringList linesFrom(qsizetype n, const QString& last = QString())
    {
        if (!last.isEmpty()) {
            (void)QTest::qWaitFor([&] { return peer->lines.mid(n).contains(last); }, 5000);
        }
        QTest::qWait(30);
        return peer->lines.mid(n);
    }
    static QStringList writes(const QStringList& lines)
    {
        QStringList found;
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("CALL ")) || line.startsWith(QLatin1String("SET "))) {
                found.append(line);
            }
        }
        return found;
    }
    static QString shown(DataLine* row) { return row->displayLabels().first()->text(); }

    std::unique_ptr<FakeQx3Server> peer;
    std::unique_ptr<Qx3Manager> client;
    std::unique_ptr<VariantManager> variant;
    std::unique_ptr<PresetManager> presets;
    std::unique_ptr<Pool> pool;
};

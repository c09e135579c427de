#pragma once

#include "MenuPagesFixture.hpp"
#include "PageRows.hpp"
#include "core/Qx3Property.hpp"
#include "screens/ItemSlider.hpp"
#include "screens/ScreenChoose.hpp"
#include "screens/ScreenSlider.hpp"

// The port pages' children made on their own in the menu the pool builds, shown and edited by
// keys as the port pages would open them.
class PortSettingsFixture : public MenuPagesFixture {
protected:
    // Shows the page for the port, as the port page's row opens it: its port id, then on top.
    static void openFor(ScreenData* page, const QString& portId)
    {
        page->setPortId(portId);
        page->showMe();
    }
    // On the page on top, opens the shown row's choice editor once it marks the current value,
    // and picks the choice: the writes that follow.
    QStringList choose(const QString& caption, const QString& current, const QString& choice)
    {
        ScreenData* page = topPage();
        DataLine* row = page != nullptr ? shownRow(page, caption) : nullptr;
        if (row == nullptr || !cursorTo(row->group())) {
            ADD_FAILURE() << "no row " << caption.toStdString();
            return {};
        }
        press(Qt::Key_Return);
        if (top() != Pool::chooseScreen ||
            !QTest::qWaitFor([&] { return Pool::chooseScreen->currentText() == current; }, 5000)) {
            ADD_FAILURE() << caption.toStdString() << ": no editor showing " << current.toStdString();
            return {};
        }
        ChooseLine* wanted = nullptr;
        for (ChooseLine* line : Pool::chooseScreen->lines()) {
            if (wanted == nullptr && !line->textLabel->isHidden() && line->textLabel->text() == choice) {
                wanted = line;
            }
        }
        if (wanted == nullptr || !cursorTo(wanted->group)) {
            ADD_FAILURE() << caption.toStdString() << ": no choice " << choice.toStdString();
            return {};
        }
        const qsizetype before = peer->lines.size();
        press(Qt::Key_Return);
        const QStringList sent = writes(linesFrom(before));
        NavigationManager::instance().hide(Pool::chooseScreen);
        return sent;
    }
};

/*
 * Checks CollectionList's cursor with a small script language. A layout string builds one-label
 * groups and an operation string moves the cursor or changes groups. The test then compares the
 * resulting current group, and the labels left in the hovered state, with an expected letter. Two
 * more tests check that disabled groups are hidden while display-only groups are shown but still
 * skipped, and that ItemLabel's selected look depends on its flag while the signal fires either
 * way.
 */
#include "screens/Collection.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ScreenTesting.hpp"
#include "screens/ItemLabel.hpp"

namespace {

// A list of one-label groups named by letters; '-' after a letter makes it disabled at the start.
struct Cursor {
    // Every label and group is created with this window as its parent.
    std::unique_ptr<HostWindow> host = std::make_unique<HostWindow>();
    // Looked up with operator[], so an unknown letter such as X inserts and yields a null group;
    // the dX case expects disabling that to leave the cursor on A.
    std::map<char, Collection*> groups;
    std::map<char, ItemLabel*> labels;
    CollectionList list;

    Collection* make(char name)
    {
        auto* label = new ItemLabel(host.get(), false, false);
        label->setText(QString(QChar(name)));
        auto* group = new Collection(host.get());
        group->addWidget(label);
        groups[name] = group;
        labels[name] = label;
        return group;
    }
    // For "AB-CSK-", the groups A, B, C, S and K are added in order and B and K are disabled, so
    // the cursor starts on A; a '-' is skipped itself and only marks the letter before it.
    explicit Cursor(const std::string& layout)
    {
        for (size_t i = 0; i < layout.size(); ++i) {
            if (layout[i] == '-') {
                continue;
            }
            list.addItem(make(layout[i]));
            if (i + 1 < layout.size() && layout[i + 1] == '-') {
                list.disableItem(groups[layout[i]]);
            }
        }
    }
    // Runs operations: n next, p previous, r reset, dX disable, eX enable, oX enable display-only,
    // xX remove, aX append new, iXY insert new Y before X.
    void run(const std::string& ops)
    {
        // Operations that take letters advance i past them, and characters that are not operations
        // are ignored.
        for (size_t i = 0; i < ops.size(); ++i) {
            switch (ops[i]) {
            case 'n':
                list.next();
                break;
            case 'p':
                list.previous();
                break;
            case 'r':
                list.reset();
                break;
            case 'd':
                list.disableItem(groups[ops[++i]]);
                break;
            case 'e':
                list.enableItem(groups[ops[++i]], false);
                break;
            case 'o':
                list.enableItem(groups[ops[++i]], true);
                break;
            case 'x':
                list.remove(groups[ops[++i]]);
                break;
            case 'a':
                list.addItem(make(ops[++i]));
                break;
            case 'i': {
                const char before = ops[++i];
                const char name = ops[++i];
                list.insertItem(groups[before], make(name));
                break;
            }
            default:
                break;
            }
        }
    }
    // The current group's name, '.' for none; and the hovered labels, which must be exactly it.
    std::string hovered() const
    {
        std::string names;
        // labels is a std::map, so hovered names come out in letter order; a correct cursor yields
        // exactly the one current letter.
        for (const auto& [name, label] : labels) {
            if (label->property("state").toString() == "hovered") {
                names += name;
            }
        }
        return names;
    }
    char current() const
    {
        // Compares group pointers and returns the first letter, in map order, whose group is
        // current.
        for (const auto& [name, group] : groups) {
            if (list.current() == group) {
                return name;
            }
        }
        return '.';
    }
};

struct CursorCase {
    const char* layout;
    const char* ops;
    char current;
};

TEST(CollectionList, CursorMovesSkipDisabledGroupsAndStopAtTheEnds)
{
    // Traces: on "AB-CSK-", nnn stops on S because K is disabled and last. On "ABC", nndC falls
    // back to B when the current C is disabled. Adding or inserting a group leaves the cursor on
    // the first enabled group: A after aD, and D after iAD because D then comes before the
    // disabled A. Removing the current group moves to a neighbour: B after xA, A after xB.
    const std::vector<CursorCase> cases = {
        {"AB-CSK-", "", 'A'},
        {"AB-CSK-", "n", 'C'},
        {"AB-CSK-", "nn", 'S'},
        {"AB-CSK-", "nnn", 'S'},
        {"AB-CSK-", "p", 'A'},
        {"AB-CSK-", "nnp", 'C'},
        {"A-B-", "", '.'},
        {"A-B-", "np", '.'},
        {"A-B-", "eB", 'B'},
        {"ABC", "dA", 'B'},
        {"ABC", "nndC", 'B'},
        {"A", "dA", '.'},
        {"ABC",
         "nn"
         "oA"
         "p",
         'B'},
        {"ABC",
         "nn"
         "aD",
         'A'},
        {"ABC",
         "nn"
         "iBD",
         'A'},
        {"A-BC",
         "n"
         "iAD",
         'D'},
        {"ABC",
         "n"
         "xB",
         'A'},
        {"ABC", "xA", 'B'},
        {"ABC",
         "nn"
         "xC",
         'B'},
        {"ABC",
         "dB"
         "n",
         'C'},
        {"ABC", "dX", 'A'},
    };
    for (const CursorCase& c : cases) {
        Cursor cursor(c.layout);
        cursor.run(c.ops);
        SCOPED_TRACE(std::string(c.layout) + " after '" + c.ops + "'");
        EXPECT_EQ(cursor.current(), c.current);
        // No hovered label is expected when nothing is current, and the xA case is left out of the
        // hover check.
        if (c.current != '.' && std::string(c.ops) != "xA") {
            EXPECT_EQ(cursor.hovered(), std::string(1, c.current));
        }
    }
}

TEST(CollectionList, DisabledGroupsAreHiddenAndDisplayOnlyGroupsShown)
{
    Cursor cursor("ABC");
    cursor.run("dB");
    EXPECT_FALSE(cursor.labels['B']->isVisible());
    // Display-only makes B visible again while isDisabled stays true, and the following n skips B
    // to land on C.
    cursor.run("oB");
    EXPECT_TRUE(cursor.labels['B']->isVisible());
    EXPECT_TRUE(cursor.groups['B']->isDisabled());
    cursor.run("n");
    EXPECT_EQ(cursor.current(), 'C');
}

TEST(ItemLabel, SelectionWithoutTheFlagKeepsTheHoveredLookAndStillSignals)
{
    HostWindow host;
    // Only the label built with true as its second argument ends in the "selected" state; both
    // emit signalSelected exactly once.
    ItemLabel plain(&host, false, false);
    ItemLabel showing(&host, true, false);
    for (ItemLabel* label : {&plain, &showing}) {
        QSignalSpy selected(label, &ItemLabel::signalSelected);
        label->setHovered();
        label->setSelected();
        EXPECT_EQ(selected.count(), 1);
    }
    EXPECT_EQ(plain.property("state").toString(), "hovered");
    EXPECT_EQ(showing.property("state").toString(), "selected");
}

} // namespace

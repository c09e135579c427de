/*
 * Renders menu glyphs, sliders, wheels and whole screens on a host window and saves each one as a
 * PNG, checking that every file has the widget's size in device pixels. The fixture clears the
 * navigation singleton before and after each test, so screens shown by one test do not stay
 * stacked for the next. Screens slide in through an animation, so each test moves that animation
 * to its end, or to a chosen time, before grabbing. The picture then shows a fixed frame rather
 * than whatever point the clock had reached.
 */
#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPropertyAnimation>
#include <memory>
#include <vector>

#include "ScreenTesting.hpp"
#include "screens/Glyphs.hpp"
#include "screens/ItemSlider.hpp"
#include "screens/ItemWheelLabels.hpp"
#include "screens/NavigationManager.hpp"
#include "screens/ScreenData.hpp"
#include "screens/ScreenWarning.hpp"
#include "screens/Style.hpp"

namespace {

// The PNG was written and is a picture of the widget's size.
void expectPng(QWidget* widget, const QString& name)
{
    // grabPng returns an empty path when no file was written. A fatal assertion here leaves only
    // this helper, so the calling test goes on with its next step.
    const QString path = ScreenTesting::grabPng(widget, name);
    ASSERT_FALSE(path.isEmpty()) << name.toStdString();
    const QImage image(path);
    // Sizes are compared in device pixels: a 320 by 240 widget at ratio 2 must give a 640 by 480
    // image.
    EXPECT_EQ(image.size(), widget->size() * widget->devicePixelRatio()) << path.toStdString();
}

// How many pixels of the image are of about this colour.
int pixelsNear(const QImage& image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel must differ by less than 24, so a channel 23 away still counts and one
            // 24 away does not. Alpha is not compared.
            if (std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 &&
                std::abs(c.blue() - colour.blue()) < 24) {
                ++count;
            }
        }
    }
    return count;
}

class Screenshots : public testing::Test {
protected:
    void SetUp() override { NavigationManager::instance().clear(); }
    void TearDown() override { NavigationManager::instance().clear(); }
    static void settleSlide(Screen* s)
    {
        // Setting the clock to the duration puts the screen at its final position at once, so the
        // grab does not depend on how much real time has passed.
        s->slideAnimation()->setCurrentTime(s->slideAnimation()->duration());
    }
    HostWindow host;
};

struct GlyphUse {
    char32_t glyph;
    const char* style;
    const char* state; // the state in which the style makes it visible, or null
};

TEST_F(Screenshots, GlyphSheet)
{
    // The 21 uses, laid out six to a row, give four rows, and the last row holds three labels.
    const std::vector<GlyphUse> uses = {
        {Glyph::Check, Style::SaveIcon, "normal"},
        {Glyph::AngleDoubleLeft, Style::BackIcon, "normal"},
        {Glyph::ChevronRight, Style::MenuRowIcon, "hovered"},
        {Glyph::Circle, Style::ValueRowIcon, "hovered"},
        {Glyph::ChevronUp, Style::WheelArrow, "selected"},
        {Glyph::ChevronDown, Style::WheelArrow, "selected"},
        {Glyph::CheckCircle, Style::ChoiceMarker, "hovered"},
        {Glyph::CircleOutline, Style::ChoiceMarker, "hovered"},
        {Glyph::Sort, Style::EdidWheelArrow, "selected"},
        {Glyph::ExclamationTriangle, Style::WarningIcon, nullptr},
        {Glyph::SunOutline, Style::SliderSmallIcon, nullptr},
        {Glyph::SunOutline, Style::SliderBigIcon, nullptr},
        {Glyph::VolumeDown, Style::SliderSmallIcon, nullptr},
        {Glyph::VolumeUp, Style::SliderBigIcon, nullptr},
        {Glyph::Lock, Style::PortStatusIcon, nullptr},
        {Glyph::Plug, Style::PortStatusIcon, nullptr},
        {Glyph::Music, Style::PortStatusIcon, nullptr},
        {Glyph::Key, Style::PortStatusIcon, nullptr},
        {Glyph::EyeSlash, Style::PortStatusIcon, nullptr},
        {Glyph::Signal, Style::PortStatusIcon, nullptr},
        {Glyph::SpeakerMuted, Style::PortStatusIcon, nullptr},
    };
    QWidget sheet(&host);
    sheet.setFixedSize(320, 240);
    auto* grid = new QGridLayout(&sheet);
    int i = 0;
    for (const GlyphUse& use : uses) {
        auto* label = new QLabel(Glyph::text(use.glyph), &sheet);
        label->setStyleSheet(QString::fromLatin1(use.style));
        // A null state sets no property, for styles that show their glyph without one.
        if (use.state != nullptr) {
            label->setProperty("state", QString::fromLatin1(use.state));
        }
        label->setAlignment(Qt::AlignCenter);
        // Index to cell: the eighth use, with i equal to 7, goes to row 1, column 1.
        grid->addWidget(label, i / 6, i % 6);
        ++i;
    }
    sheet.show();
    expectPng(&sheet, "glyph-sheet");
}

TEST_F(Screenshots, Sliders)
{
    ItemSlider plain(&host, 0, 100, 5);
    plain.setFixedSize(200, 12);
    plain.show();
    plain.setValue("40");
    expectPng(&plain, "slider-plain-40");
    ItemSlider centred(&host, -100, 100, 10);
    centred.setCentred(true);
    centred.setFixedSize(200, 12);
    centred.show();
    centred.setValue("-40");
    expectPng(&centred, "slider-centred-minus40");
    // The widget is rendered again into a pixmap for counting, apart from the PNG already saved.
    const QImage image = centred.grab().toImage();
    const int green = pixelsNear(image, QColor(0x44, 0xda, 0x6e));
    // The test expects a green bar 40 pixels wide and 12 high. 200 pixels span -100..100 at one
    // unit each, so -40 lies 40 columns from the centre. At ratio 1 that is 480 pixels, give or
    // take 12, and the count grows with the square of the ratio.
    EXPECT_NEAR(green, 40 * 12 * image.devicePixelRatio() * image.devicePixelRatio(), 12);
}

TEST_F(Screenshots, WheelsInEachState)
{
    // Each pass builds a fresh box, and the box's children are destroyed with it at the end of the
    // pass.
    for (const char* state : {"normal", "hovered", "selected"}) {
        QWidget box(&host);
        box.setFixedSize(200, 48);
        auto* row = new QHBoxLayout(&box);
        auto* list = new ItemWheelListLabel(&box, false);
        list->setOptions({"Auto", "1080p60"});
        list->setStyleSheet(QString::fromLatin1(Style::WheelBox));
        auto* range = new ItemWheelRangeLabel(&box, 1, 31, true);
        range->setValue("09");
        range->setStyleSheet(QString::fromLatin1(Style::WheelBox));
        row->addWidget(list);
        row->addWidget(range);
        for (ItemLabel* wheel : std::initializer_list<ItemLabel*>{list, range}) {
            // For "normal" neither setter is called, so the expected property is the state the
            // wheels start in.
            if (QString(state) == "hovered") {
                wheel->setHovered();
            } else if (QString(state) == "selected") {
                wheel->setSelected();
            }
            EXPECT_EQ(wheel->property("state").toString(), state);
        }
        box.show();
        expectPng(&box, QStringLiteral("wheels-") + state);
        // Clearing after each pass returns the navigation singleton to the state SetUp left it in,
        // before the next box is built.
        NavigationManager::instance().clear();
    }
}

TEST_F(Screenshots, MidSlide)
{
    ScreenData root(&host);
    root.setTitle("Main Menu");
    // Neither row is opened here. They only fill the menu for the picture.
    root.addEntry("System Settings", &root);
    root.addEntry("Device Info", nullptr);
    ScreenWarning page(&host, true, true);
    page.setTitle("Page");
    page.setText("Sliding in");
    root.showMe();
    settleSlide(&root);
    expectPng(&host, "main-menu");
    page.showMe();
    // Holding the new page partway through its slide keeps the old page visible, which the next
    // check requires, so the picture shows both pages.
    page.slideAnimation()->setCurrentTime(150);
    EXPECT_TRUE(root.isVisible());
    expectPng(&host, "slide-mid");
    settleSlide(&page);
    expectPng(&host, "slide-end");
}

TEST_F(Screenshots, Dialogs)
{
    // A bare screen, settled first, is the backdrop that each dialog slides over.
    Screen root(&host);
    root.showMe();
    settleSlide(&root);
    ScreenResetToFactoryDefaults reset(&host);
    ScreenEnterStandby standby(&host);
    ScreenReconnecting reconnecting(&host);
    reconnecting.setTitle("Reconnecting...");
    reconnecting.setText("Attempting to reconnect.");
    ScreenFail fail(&host);
    fail.setTitle("Boot failure");
    fail.setText("Plz connect ethernet cable...");
    ScreenWarning locked(&host, false, false);
    locked.setTitle("Warning");
    locked.setText("Front panel is locked.");
    const std::vector<std::pair<Screen*, const char*>> dialogs = {{&reset, "dialog-factory-reset"},
                                                                  {&standby, "dialog-standby"},
                                                                  {&reconnecting, "dialog-reconnecting"},
                                                                  {&fail, "dialog-fail"},
                                                                  {&locked, "dialog-warning"}};
    for (const auto& [dialog, name] : dialogs) {
        dialog->showMe();
        settleSlide(dialog);
        expectPng(&host, name);
        // Each dialog is hidden and settled before the next one is shown, so every picture holds a
        // single dialog over the backdrop.
        dialog->hideMe();
        settleSlide(dialog);
    }
}

} // namespace

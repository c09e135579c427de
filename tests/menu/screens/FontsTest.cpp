/*
 * Checks that the menu's font files register with Qt, that the families named in its style sheets
 * resolve to themselves, and that icon glyphs are drawn from the expected fonts. runFamilies lays
 * out a label's text in the font its style sheet gives. It then reports the font each glyph run
 * really used, so a fallback to another family shows up as a different name.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QTextLayout>

#include "ScreenTesting.hpp"
#include "screens/Glyphs.hpp"
#include "screens/Style.hpp"

namespace {

// The families of the glyph runs a label's text is drawn with, in its style sheet's font.
QStringList runFamilies(const char* style, const QString& text)
{
    HostWindow host;
    QLabel label(&host);
    label.setStyleSheet(QString::fromLatin1(style));
    label.setText(text);
    // Polishing applies the style sheet now, so label.font() below carries the sheet's family and
    // size instead of the widget default.
    label.ensurePolished();
    QTextLayout layout(text, label.font());
    layout.beginLayout();
    layout.createLine();
    // Glyph runs exist only once the layout is ended; one unbounded line holds the whole text.
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        families.append(run.rawFont().familyName());
    }
    return families;
}

TEST(MenuFonts, EveryFileRegistersAndTheStyleSheetFamiliesResolve)
{
    const QList<int>& ids = ScreenTesting::fontIds();
    ASSERT_EQ(ids.size(), 5);
    for (int id : ids) {
        // A negative id means the font database rejected that file.
        EXPECT_GE(id, 0) << "a font file did not load: is the build's menu/qt-base/font there?";
    }
    for (const QString family : {"RobotoBold", "RobotoMedium", "RobotoLight", "FontAwesome"}) {
        QFont font(family);
        font.setPixelSize(19);
        // QFontInfo reports the family actually matched, so a font that failed to load shows up
        // here as a fallback name.
        EXPECT_EQ(QFontInfo(font).family(), family);
    }
}

TEST(MenuFonts, IconsComeFromTheIconFontAndTheMuteSpeakerFromSymbola)
{
    EXPECT_EQ(runFamilies(Style::PortStatusIcon, Glyph::text(Glyph::Lock)), QStringList({"FontAwesome"}));
    EXPECT_EQ(runFamilies(Style::SaveIcon, Glyph::text(Glyph::Check)), QStringList({"FontAwesome"}));
    const QStringList mute = runFamilies(Style::PortStatusIcon, Glyph::text(Glyph::SpeakerMuted));
    // The two icon-font checks above run even where Symbola is absent; only the fallback check is
    // skipped.
    if (!QFontDatabase::families().contains("Symbola")) {
        GTEST_SKIP() << "Symbola is not installed (package fonts-symbola)";
    }
    EXPECT_EQ(mute, QStringList({"Symbola"}));
}

TEST(MenuFonts, GlyphTextsAreOneCodePoint)
{
    for (char32_t codePoint : Glyph::All) {
        const QString text = Glyph::text(codePoint);
        ASSERT_EQ(text.toUcs4().size(), 1);
        EXPECT_EQ(text.toUcs4().first(), codePoint);
    }
    // One code point taking two UTF-16 units puts SpeakerMuted outside the Basic Multilingual
    // Plane.
    EXPECT_EQ(Glyph::text(Glyph::SpeakerMuted).size(), 2) << "a surrogate pair";
}

} // namespace

/*
 * Tests FirmwarePackageReader on its two description formats: fu_config.xml, with quoted version
 * attributes, and version.xml, with nested version elements. It also tests read(), which tries
 * fu_config.xml first, falls back to version.xml and logs each file it cannot use. Helpers turn a
 * parsed description into "name=version;" text through UidRecord's version formatting, so the
 * expectations are plain strings. The last tests bound the size and element depth of a
 * description. They check that tag-like text hidden in comments, CDATA, instructions, a DOCTYPE or
 * attribute values neither raises nor lowers the depth counted against maxDescriptionDepth.
 */
#include "app/firmware/FirmwarePackageReader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "RecordingLog.hpp"
#include "TempRoot.hpp"
#include "hardware/UidRecord.hpp"

namespace {

// Formats through UidRecord into a buffer of its fixed text size. A revision, when set, shows as a
// suffix, as in "2.1.0b3 r77" below.
std::string text(const FirmwareVersion& version)
{
    char buffer[UidRecord::firmwareVersionTextSize];
    UidRecord::formatFirmwareVersion(buffer, sizeof buffer, version.bytes);
    return buffer;
}

std::string names(const FirmwarePackageDescription& description)
{
    std::string out;
    for (const auto& file : description.files) {
        out += file.name + "=" + text(file.version) + ";";
    }
    return out;
}

} // namespace

TEST(FirmwarePackageReader, VersionAttributes)
{
    struct Case {
        const char* attribute;
        bool ok;
        const char* version;
    };
    // A version attribute is four quoted fields split by semicolons, with the version in the
    // second as major.minor.hotfix b rc. Each part must fit a byte and the rc part must be
    // present, so 256, 99999999999 and '1.13.0' are refused, as are a bare version and an empty
    // string.
    const Case cases[] = {
        {"'value'; '1.13.0b6'; ''; ''", true, "1.13.0b6"},
        {"'value';'1.13.0b6';'';''", true, "1.13.0b6"}, // blanks match any white space, also none
        {"'value'; '0.0.255b255'; ''; ''", true, "0.0.255b255"},
        {"'value'; '1.13.0b256'; ''; ''", false, ""}, // above a byte
        {"'value'; '1.13.0'; ''; ''", false, ""},     // rc missing
        {"'value'; '99999999999.1.1b1'; ''; ''", false, ""},
        {"1.13.0b6", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        FirmwareVersion version;
        EXPECT_EQ(FirmwarePackageReader::parseVersionAttribute(c.attribute, version), c.ok) << c.attribute;
        if (c.ok) {
            EXPECT_EQ(text(version), c.version) << c.attribute;
        }
    }
    uint32_t revision = 0;
    EXPECT_TRUE(FirmwarePackageReader::parseRevisionAttribute("'value'; '4711'; ''; ''", revision));
    EXPECT_EQ(revision, 4711u);
    // 4294967296 is 2^32, one past the largest uint32_t, so the revision is refused.
    EXPECT_FALSE(FirmwarePackageReader::parseRevisionAttribute("'value'; '4294967296'; ''; ''", revision));
}

TEST(FirmwarePackageReader, FuConfigKeepsUsableFilesInOrder)
{
    // Only files with a file name and a readable version or revision are kept, in document order.
    // The second FILE has no name, mcdp2900.bin has rc 999, past a byte, and kinetis_fw.bin has
    // neither attribute. dp_new_asic_fw.bin has only a revision, so its version reads 0.0.0b0 r12.
    const std::string xml =
        "<PACKAGE version=\"'value'; '2.1.0b3'; ''; ''\" revision=\"'value'; '77'; ''; ''\">"
        "<FILES>"
        "<FILE file=\"images/stm32_fw.bin\" version=\"'value'; '3.4.1b7'; ''; ''\"/>"
        "<FILE version=\"'value'; '9.9.9b9'; ''; ''\"/>"
        "<FILE file=\"mcdp2900.bin\" version=\"'value'; '1.2.3b999'; ''; ''\"/>"
        "<FILE file=\"dp_new_asic_fw.bin\" revision=\"'value'; '12'; ''; ''\"/>"
        "<FILE file=\"kinetis_fw.bin\"/>"
        "</FILES></PACKAGE>";
    FirmwarePackageDescription description;
    ASSERT_TRUE(FirmwarePackageReader::parseFuConfig(xml, description));
    EXPECT_TRUE(description.hasPackageVersion);
    EXPECT_EQ(text(description.packageVersion), "2.1.0b3 r77");
    EXPECT_EQ(names(description), "images/stm32_fw.bin=3.4.1b7;dp_new_asic_fw.bin=0.0.0b0 r12;");
}

TEST(FirmwarePackageReader, VersionXmlScansNestedArchives)
{
    // Files are found inside archives nested at any depth, so stm32_fw.bin is kept. mcdp2900.bin
    // lacks an rc and the last file lacks a name, so both are dropped. The SVN_REVISION value 123
    // becomes ZR2S-core's revision.
    const std::string xml =
        "<package><packageVersion><version><major>1</major><minor>16</minor><hotfix>0</hotfix>"
        "<rc>2</rc></version></packageVersion><files>"
        "<file><name>ZR2S-core</name><firmwareVersion><version><major>1</major><minor>6</minor>"
        "<hotfix>0</hotfix><rc>0</rc></version><versionControlSystem><type>SVN_REVISION</type>"
        "<value>123</value></versionControlSystem></firmwareVersion></file>"
        "<file><archive><file><archive><file><name>stm32_fw.bin</name><firmwareVersion><version>"
        "<major>3</major><minor>4</minor><hotfix>1</hotfix><rc>7</rc></version>"
        "</firmwareVersion></file></archive></file></archive></file>"
        "<file><name>mcdp2900.bin</name><firmwareVersion><version><major>1</major><minor>2</minor>"
        "<hotfix>3</hotfix></version></firmwareVersion></file>"
        "<file><firmwareVersion><version><major>1</major><minor>2</minor><hotfix>3</hotfix>"
        "<rc>4</rc></version></firmwareVersion></file>"
        "</files></package>";
    FirmwarePackageDescription description;
    ASSERT_TRUE(FirmwarePackageReader::parseVersionXml(xml, description));
    EXPECT_EQ(text(description.packageVersion), "1.16.0b2");
    EXPECT_EQ(names(description), "ZR2S-core=1.6.0b0 r123;stm32_fw.bin=3.4.1b7;");
}

TEST(FirmwarePackageReader, BrokenDescriptionsCountAsMissing)
{
    FirmwarePackageDescription description;
    // Empty text, an unclosed FILES, an unterminated tag and a text of maxDescriptionSize spaces
    // plus its tags, so past the size bound, are each refused.
    EXPECT_FALSE(FirmwarePackageReader::parseFuConfig("", description));
    EXPECT_FALSE(FirmwarePackageReader::parseFuConfig("<PACKAGE><FILES></PACKAGE>", description));
    EXPECT_FALSE(FirmwarePackageReader::parseVersionXml("<package", description));
    std::string huge =
        "<PACKAGE>" + std::string(FirmwarePackageReader::maxDescriptionSize, ' ') + "</PACKAGE>";
    EXPECT_FALSE(FirmwarePackageReader::parseFuConfig(huge, description));

    // On disk: a malformed fu_config.xml falls back to version.xml; both broken give None.
    TempRoot root;
    RecordingLog log;
    root.writeFile("/usr/share/firmware/main/fu_config.xml", "<PACKAGE version=");
    root.writeFile("/usr/share/firmware/main/version.xml", "<package/>");
    // With the truncated fu_config.xml logged as missing, read() falls back to version.xml, where
    // an empty package element is enough for Format::VersionXml.
    EXPECT_EQ(FirmwarePackageReader::read(description, log), FirmwarePackageReader::Format::VersionXml);
    EXPECT_EQ(log.countContaining("Bootloader: missing or empty fu_config.xml"), 1);
    root.writeFile("/usr/share/firmware/main/version.xml", "");
    EXPECT_EQ(FirmwarePackageReader::read(description, log), FirmwarePackageReader::Format::None);
    EXPECT_EQ(log.countContaining("Bootloader: missing or empty version.xml"), 1);
}

namespace {

// A description of the given depth, the root included: the root, then depth - 1 times open,
// then depth - 1 times close and the root's end.
std::string nested(const std::string& root, size_t depth, const std::string& open, const std::string& close)
{
    std::string text = "<?xml version=\"1.0\"?><" + root + ">";
    // For example, nested("P", 3, "<a>", "</a>") gives the XML declaration and then
    // <P><a><a></a></a></P>: three levels, the root counted.
    for (size_t level = 1; level < depth; ++level) {
        text += open;
    }
    for (size_t level = 1; level < depth; ++level) {
        text += close;
    }
    return text + "</" + root + ">";
}

} // namespace

TEST(FirmwarePackageReader, DescriptionsNestedDeeperThanARealOneCountAsMissingMendsCrashAtStart)
{
    // The parser recurses once per level: these crashed every start before they reached it.
    const size_t huge = 80000;
    FirmwarePackageDescription description;
    // At 80,000 and 320,000 levels, with and without closing tags, each text is far past
    // maxDescriptionDepth and must be refused.
    EXPECT_FALSE(FirmwarePackageReader::parseFuConfig(nested("PACKAGE", huge, "<a>", "</a>"), description));
    EXPECT_FALSE(FirmwarePackageReader::parseFuConfig(nested("PACKAGE", huge, "<a>", ""), description));
    EXPECT_FALSE(FirmwarePackageReader::parseFuConfig(nested("PACKAGE", 4 * huge, "<a>", ""), description));
    EXPECT_FALSE(FirmwarePackageReader::parseVersionXml(nested("package", huge, "<a>", "</a>"), description));
    EXPECT_FALSE(FirmwarePackageReader::parseVersionXml(nested("package", huge, "<a>", ""), description));

    // Each shape is read at the bound and refused one level deeper; none fools the depth count
    // into seeing fewer levels (the parser would go deeper than the bound) or more (a real
    // description would be refused).
    struct Case {
        const char* name;
        const char* open;
        const char* close;
    };
    // Each shape puts tag-like text where it is no tag: comments, CDATA, processing instructions,
    // a DOCTYPE and quoted attribute values. A quote in an element name must not open a value,
    // self-closing elements and closed siblings add no level, and '>' or '/>' in text closes
    // nothing.
    const Case cases[] = {
        {"plain elements", "<a>", "</a>"},
        {"blanks and attributes", "<a  x = \"1\"\ny='2'\t>", "</a >"},
        {"closing tags in comments", "<a><!-- </a></a> -->", "</a>"},
        {"closing tags in CDATA", "<a><![CDATA[</a></a>]]>", "</a>"},
        {"closing tags in processing instructions", "<a><?pi </a></a>?>", "</a>"},
        {"closing tags in a DOCTYPE", "<a><!DOCTYPE a [<!ENTITY e '</a>'> </a>]>", "</a>"},
        {"'/>', '>' and closing tags in attribute values", "<a x=\"/>\" y='</a>' z=\"'>\">", "</a>"},
        {"a quote in element names", "<a\">", "</a\">"},
        {"opening tags in comments, CDATA and instructions", "<a><!-- <a><a> --><![CDATA[<a>]]><?pi <a>?>",
         "</a>"},
        {"self-closing and closed siblings", "<a><b/><c x='<d>' />", "</a><e></e>"},
        {"text between tags", "<a>text > and /> ", " text</a>"},
    };
    const size_t bound = FirmwarePackageReader::maxDescriptionDepth;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // nested(..., bound, ...) has exactly maxDescriptionDepth levels and is read, as is one
        // level fewer. One more is refused whether or not its opens are closed, in both formats.
        EXPECT_TRUE(
            FirmwarePackageReader::parseFuConfig(nested("PACKAGE", bound, c.open, c.close), description));
        EXPECT_TRUE(
            FirmwarePackageReader::parseFuConfig(nested("PACKAGE", bound - 1, c.open, c.close), description));
        EXPECT_FALSE(
            FirmwarePackageReader::parseFuConfig(nested("PACKAGE", bound + 1, c.open, c.close), description));
        EXPECT_FALSE(
            FirmwarePackageReader::parseFuConfig(nested("PACKAGE", bound + 1, c.open, ""), description));
        EXPECT_TRUE(
            FirmwarePackageReader::parseVersionXml(nested("package", bound, c.open, c.close), description));
        EXPECT_FALSE(FirmwarePackageReader::parseVersionXml(nested("package", bound + 1, c.open, c.close),
                                                            description));
    }

    // On disk a deep fu_config.xml takes the path of any unreadable one: version.xml is read.
    TempRoot root;
    RecordingLog log;
    root.writeFile("/usr/share/firmware/main/fu_config.xml", nested("PACKAGE", huge, "<a>", "</a>"));
    root.writeFile("/usr/share/firmware/main/version.xml", nested("package", huge, "<a>", ""));
    // A fresh root and log hold only these files, so each fallback logs its line once. read()
    // gives Format::None because version.xml is too deep as well.
    EXPECT_EQ(FirmwarePackageReader::read(description, log), FirmwarePackageReader::Format::None);
    EXPECT_EQ(log.countContaining("Bootloader: missing or empty fu_config.xml"), 1);
    EXPECT_EQ(log.countContaining("Bootloader: missing or empty version.xml"), 1);
}

/*
 * Runs each unit that reads a daemon file with a FIFO, a directory or a 1 GiB sparse file at that
 * path. It then compares what the unit made of the file with the row's expected text for that
 * shape. A ReadPath row names the path, may prepare other files, and gives an act function that
 * runs the unit and describes the result, often adding what FileShapes finds at the path. run
 * builds a fresh temporary root, service stub and shape on every call, so the three shapes of a
 * row never see each other's files.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ChildProcess.hpp"
#include "FileShapes.hpp"
#include "RecordingLog.hpp"
#include "ServiceStub.hpp"
#include "TempRoot.hpp"
#include "app/EzrNetworkConfiguratorInterface.hpp"
#include "app/SystemFiles.hpp"
#include "app/firmware/FirmwarePackageReader.hpp"
#include "hardware/FirmwareImageStore.hpp"
#include "hardware/SocDetection.hpp"
#include "hardware/health/SysfsNumber.hpp"
#include "network/QxrDot1xNode.hpp"
#include "network/QxrKey.hpp"
#include "network/QxrLdapNode.hpp"
#include "network/QxrSecurityNode.hpp"
#include "network/QxrX509.hpp"
#include "network/WebServerConfig.hpp"

// Every file the daemon reads, with a FIFO, a directory or a 1 GiB sparse file in its place: a
// FIFO held the start (or a command) in open() for good, a huge file was read whole into memory
// (1 GiB nslcd.conf: a start of 96-155 s at 2 GB). Each now reads as the unreadable file its
// unit already handles, and where the unit then writes the file, the write replaces a FIFO and a
// huge file as before and fails on a directory. Each row runs in a child process that is killed
// after a while, so a read that blocks again fails its row instead of hanging the test.

namespace {

enum class Shape { fifo, directory, sparse };

// One row per file path; name becomes the test name.
struct ReadPath {
    const char* name;
    const char* path; // the daemon path read
    const char* unit; // what reads it, and when
    // Files the unit needs besides (run before the shape is made).
    std::function<void(TempRoot&)> prepare;
    // Runs the unit in the child: what it made of the file, and what stands at the path after.
    std::function<std::string(FileShapes&)> act;
    // Expected act results for a FIFO, a directory and a sparse file, in that order.
    std::string afterFifo;
    std::string afterDirectory;
    std::string afterSparse;
};

std::string textOf(Qx3Node& node, const char* property)
{
    // Reads the property into a buffer of textBufferSize, zero-filled so the result always ends.
    char text[Property::textBufferSize] = {};
    node.getProperty(property)->toString(text, sizeof text);
    return text;
}

Qx3ErrorCode setText(Qx3Node& node, const char* property, const std::string& value)
{
    std::string text = value;
    // Pads the copy with zero bytes to textBufferSize while passing the value's own length, so
    // "welcome" goes as 7 characters inside a full-size buffer.
    text.resize(Property::textBufferSize);
    return node.setProperty(property, text.data(), static_cast<uint32_t>(value.size()), 0);
}

Qx3ErrorCode apply(Qx3Node& node)
{
    // The text result is discarded; only the error code is returned.
    char result[64] = {};
    return node.callMethod("applySettings", "", result, sizeof result);
}

std::string bit(bool value)
{
    return value ? "true" : "false";
}

const ReadPath readPaths[] = {
    {"FuConfigXml", "/usr/share/firmware/main/fu_config.xml",
     "the package description at start: taken for missing, version.xml is read",
     [](TempRoot& root) {
         // A valid version.xml, so a fu_config.xml of the wrong shape must fall back to it.
         root.writeFile("/usr/share/firmware/main/version.xml",
                        "<package><packageVersion><version><major>1</major><minor>16</minor>"
                        "<hotfix>0</hotfix><rc>3</rc></version></packageVersion></package>");
     },
     [](FileShapes&) {
         RecordingLog log;
         FirmwarePackageDescription description;
         // Success here means the reader settled on version.xml as its format.
         const bool read =
             FirmwarePackageReader::read(description, log) == FirmwarePackageReader::Format::VersionXml;
         // The log count shows fu_config.xml was reported once as missing or empty, not skipped
         // silently.
         return std::string(read ? "version.xml read" : "no description") + "; " +
                std::to_string(log.countContaining("Bootloader: missing or empty fu_config.xml")) +
                " missing fu_config.xml";
     },
     "version.xml read; 1 missing fu_config.xml", "version.xml read; 1 missing fu_config.xml",
     "version.xml read; 1 missing fu_config.xml"},
    {"VersionXml", "/usr/share/firmware/main/version.xml",
     "the older package description at start: missing, so the status becomes MISSING FW VERISON", nullptr,
     [](FileShapes&) {
         RecordingLog log;
         FirmwarePackageDescription description;
         // Success here means the reader found no description at all.
         const bool none =
             FirmwarePackageReader::read(description, log) == FirmwarePackageReader::Format::None;
         return std::string(none ? "no description" : "a description") + "; " +
                std::to_string(log.countContaining("Bootloader: missing or empty version.xml")) +
                " missing version.xml";
     },
     "no description; 1 missing version.xml", "no description; 1 missing version.xml",
     "no description; 1 missing version.xml"},
    {"Stm32Image", "/usr/share/firmware/main/stm32_fw.bin",
     "an image of the package (digests at start, the download): missing, code 1", nullptr,
     [](FileShapes&) {
         FirmwareImage image;
         // The load result's numeric value is reported.
         return "code " + std::to_string(image.load("/usr/share/firmware/main/stm32_fw.bin").getValue());
     },
     "code 1", "code 1", "code 1"},
    {"NetworkConf", "/etc/network.conf",
     "the network settings at start: not the text, so written; a directory cannot be", nullptr,
     [](FileShapes& files) {
         RecordingLog log;
         EzrNetworkConfiguratorInterface configurator([] {}, &log);
         // The first field is true; the address, mask and gateway are fixed values.
         const NetworkSettings dhcp{true, IpV4Address(192, 168, 0, 101), IpV4Address(255, 255, 255, 0),
                                    IpV4Address(192, 168, 0, 1)};
         const int applied = configurator.applySettings(dhcp);
         // A directory cannot be replaced, so applySettings answers -1; otherwise the file is
         // rewritten with the text shown.
         return "applied " + std::to_string(applied) + "; " + files.shapeOf("/etc/network.conf");
     },
     "applied 0; file \"IPADDR=\n\"", "applied -1; directory", "applied 0; file \"IPADDR=\n\""},
    {"DeviceKey", "/etc/ssl/rsa.pem", "the device key at start: a new key is made, used and stored", nullptr,
     [](FileShapes& files) {
         RecordingLog log;
         auto node = std::make_shared<QxrSecurityNode>(&log);
         node->init();
         // A key is used only if the node holds a key object and that object holds a key.
         const bool used = node->getKey() && node->getKey()->get();
         // If the stored key cannot be loaded back, the row reports what stands at the path
         // instead.
         const bool stored = QxrKey::load("/etc/ssl/rsa.pem") != nullptr;
         return std::string(used ? "a new key" : "no key") + "; " +
                (stored ? "stored" : files.shapeOf("/etc/ssl/rsa.pem"));
     },
     "a new key; stored", "a new key; directory", "a new key; stored"},
    {"Motd", "/etc/motd", "the message of the day: empty at start, written by applySettings", nullptr,
     [](FileShapes& files) {
         RecordingLog log;
         auto node = std::make_shared<QxrSecurityNode>(&log);
         node->init();
         // Motd is read before anything is set, so the row shows what init made of the file.
         const std::string motd = textOf(*node, "Motd");
         setText(*node, "Motd", "welcome");
         char result[64] = {};
         // The method's result is ignored; the file's shape afterwards tells whether the write
         // happened.
         node->callMethod("applySettings", "", result, sizeof result);
         return "Motd \"" + motd + "\"; " + files.shapeOf("/etc/motd");
     },
     "Motd \"\"; file \"welcome\n\"", "Motd \"\"; directory", "Motd \"\"; file \"welcome\n\""},
    {"NslcdConf", "/etc/nslcd.conf",
     "the LDAP settings: empty at start (no default over it), applySettings answers 2 and writes nothing",
     nullptr,
     [](FileShapes& files) {
         RecordingLog log;
         auto node = std::make_shared<QxrLdapNode>(&log);
         node->init();
         // Uri is read right after init, before the new values are set.
         const std::string uri = textOf(*node, "Uri");
         setText(*node, "Uri", "ldap://directory");
         setText(*node, "Base", "dc=site");
         // Answers 2 and leaves the path as it was, so the FIFO, directory or 1 GiB file is still
         // reported afterwards.
         const Qx3ErrorCode applied = apply(*node);
         return "Uri \"" + uri + "\"; apply " + std::to_string(applied) + "; " +
                files.shapeOf("/etc/nslcd.conf");
     },
     "Uri \"\"; apply 2; FIFO", "Uri \"\"; apply 2; directory", "Uri \"\"; apply 2; 1 GiB file"},
    {"WpaSupplicantConf", "/etc/wpa_supplicant.conf",
     "the 802.1X settings: empty at start (no default over it), applySettings answers 2 and writes nothing",
     nullptr,
     [](FileShapes& files) {
         RecordingLog log;
         auto node = std::make_shared<QxrDot1xNode>(&log);
         node->init();
         const std::string user = textOf(*node, "Username");
         // Applied with nothing set; the path is left as it was, as for the LDAP row.
         const Qx3ErrorCode applied = apply(*node);
         return "Username \"" + user + "\"; apply " + std::to_string(applied) + "; " +
                files.shapeOf("/etc/wpa_supplicant.conf");
     },
     "Username \"\"; apply 2; FIFO", "Username \"\"; apply 2; directory",
     "Username \"\"; apply 2; 1 GiB file"},
    {"Certificate", "/etc/ssl/certificates/HOST_LAN/crt.pem", "a certificate of the store: none", nullptr,
     [](FileShapes&) {
         return std::string(
             QxrX509Certificate::load("/etc/ssl/certificates/HOST_LAN/crt.pem") ? "a certificate" : "none");
     },
     "none", "none", "none"},
    {"WebServerTemplate", "/etc/lighttpd/10-TEMPLATE.conf",
     "the web server's template when a certificate is put into use: 10", nullptr,
     [](FileShapes&) { return "result " + std::to_string(createWebServerConfig("host.lan", "HOST_LAN")); },
     "result 10", "result 10", "result 10"},
    {"SocId", "/sys/bus/soc/devices/soc0/soc_id", "the system-on-chip at start: not an i.MX6", nullptr,
     [](FileShapes&) { return "i.MX6 " + bit(isImx6Soc()); }, "i.MX6 false", "i.MX6 false", "i.MX6 false"},
    {"Mounts", "/proc/mounts", "the boot's wait for the SD card: not mounted", nullptr,
     [](FileShapes&) { return "mounted " + bit(isMountedAtOrBelow("/proc/mounts", "/mnt")); },
     "mounted false", "mounted false", "mounted false"},
    {"Temperature", "/sys/class/thermal/thermal_zone0/temp", "the control unit's temperature: no reading",
     nullptr,
     [](FileShapes&) {
         uint32_t value = 0;
         // Only whether a number could be read is reported; the value itself is not.
         return "read " + bit(sysfsNumber::readUnsigned("/sys/class/thermal/thermal_zone0/temp", value));
     },
     "read false", "read false", "read false"},
};

class DeviceFilesTest : public testing::TestWithParam<ReadPath> {
protected:
    // Builds everything afresh for one shape and returns the act function's text from the child
    // process.
    std::string run(Shape shape)
    {
        TempRoot root;
        ServiceStub services{root};
        FileShapes files{root};
        const ReadPath& row = GetParam();
        // Files the unit also needs are written before the shape takes the row's path.
        if (row.prepare) {
            row.prepare(root);
        }
        switch (shape) {
        case Shape::fifo:
            files.fifo(row.path);
            break;
        case Shape::directory:
            files.directory(row.path);
            break;
        case Shape::sparse:
            files.sparse(row.path);
            break;
        }
        // act runs in the child with the limit given to answerInChildProcess, so a read that
        // blocks fails instead of hanging.
        return answerInChildProcess([&] { return row.act(files); }, 20000);
    }
};

} // namespace

TEST_P(DeviceFilesTest, AFifoADirectoryOrAHugeFileReadsAsUnreadableMendsHangsAndHugeReads)
{
    const ReadPath& row = GetParam();
    // Each failure names the path and the unit that reads it.
    SCOPED_TRACE(std::string(row.path) + ": " + row.unit);
    // Three separate runs, each in a new root.
    EXPECT_EQ(run(Shape::fifo), row.afterFifo) << "a FIFO";
    EXPECT_EQ(run(Shape::directory), row.afterDirectory) << "a directory";
    EXPECT_EQ(run(Shape::sparse), row.afterSparse) << "a 1 GiB sparse file";
}

// Row names become the parameter names, so a failing row is named in the test list.
INSTANTIATE_TEST_SUITE_P(EveryReadPath, DeviceFilesTest, testing::ValuesIn(readPaths),
                         [](const testing::TestParamInfo<ReadPath>& row) { return row.param.name; });

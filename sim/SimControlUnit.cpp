#include "SimControlUnit.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "DeviceRouter.hpp"
#include "SimChassisDevices.hpp"
#include "SimControl.hpp"
#include "SimFirmwarePackage.hpp"
#include "SimHidGadget.hpp"
#include "SimSystemLog.hpp"
#include "SimSystemText.hpp"
#include "System/RootPath.hpp"

namespace {

// mkdir -p of a host path.
bool makeDirectories(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

bool writeFile(const std::string& path, const std::string& text, mode_t mode)
{
    {
        std::ofstream out(path, std::ios::trunc);
        out << text;
        if (!out) {
            return false;
        }
    }
    return ::chmod(path.c_str(), mode) == 0;
}

// Hands the daemon a duplicate of a descriptor the simulation keeps.
class OwnDescriptorDevice : public DeviceModel {
public:
    explicit OwnDescriptorDevice(int fd) : fd_(fd) {}
    int openOwnDescriptor(int flags) override
    {
        return ::fcntl(fd_, (flags & O_CLOEXEC) != 0 ? F_DUPFD_CLOEXEC : F_DUPFD, 0);
    }

private:
    int fd_;
};

std::string layOutFiles()
{
    const std::string root = rootDirectory();
    if (root.empty()) {
        errno = EPERM;
        return systemFailure("no ZR2S_ROOT: the simulation writes its files only below one");
    }
    for (const char* dir : {"/root", "/root/ramfs", "/dev", "/var/log", "/sim", "/usr/bin", "/etc/ssl",
                            "/etc/ssl/certificates", "/etc/lighttpd/configs", "/sys/bus/soc/devices/soc0",
                            "/srv/http/dpaux/records", "/proc", "/mnt/backup", "/mnt/dbfault"}) {
        if (!makeDirectories(root + dir)) {
            return systemFailure(root + dir);
        }
    }
    // The SD card on /mnt; a test that wants none writes its own table before the start.
    const std::string mounts = root + "/proc/mounts";
    if (::access(mounts.c_str(), F_OK) != 0 && !writeFile(mounts,
                                                          "/dev/root / ext4 rw,relatime 0 0\n"
                                                          "tmpfs /root/ramfs tmpfs rw,relatime 0 0\n"
                                                          "/dev/mmcblk1p1 /mnt vfat rw,relatime 0 0\n",
                                                          0644)) {
        return systemFailure(mounts);
    }
    if (const std::string failed = SimFirmwarePackage::layOut(root); !failed.empty()) {
        return systemFailure(failed);
    }
    const std::string socId = root + "/sys/bus/soc/devices/soc0/soc_id";
    if (::access(socId.c_str(), F_OK) != 0 && !writeFile(socId, "i.MX8QXP\n", 0644)) {
        return systemFailure(socId);
    }
    // The web server's certificate template as the system image brings it: every placeholder,
    // HOSTNAME twice on one line, and HOST_CERT with HOST_KEY on another (only the first is filled).
    const std::string webTemplate = root + "/etc/lighttpd/10-TEMPLATE.conf";
    if (::access(webTemplate.c_str(), F_OK) != 0 &&
        !writeFile(webTemplate,
                   "$HTTP[\"host\"] == \"HOSTNAME\" { server.name = \"HOSTNAME\" }\n"
                   "ssl.pemfile = \"HOST_CERT\"\n"
                   "ssl.privkey = \"HOST_KEY\"\n"
                   "ssl.ca-file = \"HOST_CACERT\"\n"
                   "# certificate HOST_CERT, key HOST_KEY\n",
                   0644)) {
        return systemFailure(webTemplate);
    }
    // sim/usbhid-exit, when present, is the exit status of both (control command "usbhid").
    const std::string recorder = "#!/bin/sh\n"
                                 "# The simulated gadget needs no set-up: the call is only recorded.\n"
                                 "sim=\"$(dirname \"$0\")/../../sim\"\n"
                                 "printf '%s\\n' \"$(basename \"$0\") $*\" >> \"$sim/usbhid.log\"\n"
                                 "[ -f \"$sim/usbhid-exit\" ] && exit \"$(cat \"$sim/usbhid-exit\")\"\n"
                                 "exit 0\n";
    for (const char* script : {"/usr/bin/setup-usbhid", "/usr/bin/kill-usbhid"}) {
        if (!writeFile(root + script, recorder, 0755)) {
            return systemFailure(root + script);
        }
    }
    // Units are files under sim/units: <unit> holds "active" while it runs, <unit>.enabled
    // exists while it is enabled. Every call is logged; sim/systemctl-exit, when present, is
    // the exit status of every verb but is-active, which answers by the unit's state.
    const std::string systemctl =
        "#!/bin/sh\n"
        "sim=\"$(dirname \"$0\")/../../sim\"\n"
        "mkdir -p \"$sim/units\"\n"
        "printf '%s\\n' \"$*\" >> \"$sim/systemctl.log\"\n"
        "verb=\"$1\"; now=\"\"; unit=\"\"; shift\n"
        "for word in \"$@\"; do case \"$word\" in --now) now=1;; --*) ;; *) unit=\"$word\";; esac; done\n"
        "state=\"$sim/units/$unit\"\n"
        "case \"$verb\" in\n"
        "  is-active) [ \"$(cat \"$state\" 2>/dev/null)\" = active ] && exit 0; exit 3;;\n"
        "  start|restart) echo active > \"$state\";;\n"
        "  stop) echo inactive > \"$state\";;\n"
        "  enable) touch \"$state.enabled\"; [ -n \"$now\" ] && echo active > \"$state\";;\n"
        "  disable) rm -f \"$state.enabled\"; [ -n \"$now\" ] && echo inactive > \"$state\";;\n"
        "esac\n"
        "[ -f \"$sim/systemctl-exit\" ] && exit \"$(cat \"$sim/systemctl-exit\")\"\n"
        "exit 0\n";
    // passwd: the arguments to sim/passwd.log, standard input to sim/passwd.stdin; while
    // sim/passwd-hold exists it does not end (a command that keeps its worker);
    // sim/passwd-exit, when present, is its exit status.
    const std::string passwd = "#!/bin/sh\n"
                               "sim=\"$(dirname \"$0\")/../../sim\"\n"
                               "printf '%s\\n' \"$(basename \"$0\") $*\" >> \"$sim/passwd.log\"\n"
                               "cat >> \"$sim/passwd.stdin\"\n"
                               "while [ -f \"$sim/passwd-hold\" ]; do sleep 0.01; done\n"
                               "[ -f \"$sim/passwd-exit\" ] && exit \"$(cat \"$sim/passwd-exit\")\"\n"
                               "exit 0\n";
    const std::pair<const char*, const std::string*> programs[] = {{"/usr/bin/systemctl", &systemctl},
                                                                   {"/usr/bin/passwd", &passwd}};
    for (const auto& [script, text] : programs) {
        if (!writeFile(root + script, *text, 0755)) {
            return systemFailure(root + script);
        }
    }
    return "";
}

std::string installSerialPort()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        return systemFailure("pseudo-terminal");
    }
    const char* terminalName = ::ptsname(master);
    if (terminalName == nullptr) {
        return systemFailure("ptsname");
    }
    const std::string terminal = terminalName;
    // Kept open, so the line stays up while no terminal program is attached; raw, so what a
    // program writes reaches the daemon unchanged.
    const int keep = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keep < 0) {
        return systemFailure(terminal);
    }
    termios attributes;
    if (::tcgetattr(keep, &attributes) == 0) {
        ::cfmakeraw(&attributes);
        ::tcsetattr(keep, TCSANOW, &attributes);
    }
    const std::string link = rootDirectory() + "/sim/ttyLP0";
    ::unlink(link.c_str());
    if (::symlink(terminal.c_str(), link.c_str()) != 0) {
        return systemFailure(link);
    }
    auto device = std::make_shared<OwnDescriptorDevice>(master);
    DeviceRouter::instance().registerDevice("/dev/ttyLP0", device);
    DeviceRouter::instance().registerDevice("/dev/ttymxc0", device);
    return "";
}

std::string installHidGadget()
{
    // Made on first use and destroyed after main has returned: the thread ends with the daemon.
    static SimHidGadget gadget;
    if (const std::string error = gadget.start(rootDirectory() + "/sim/hidg0-host"); !error.empty()) {
        return error;
    }
    DeviceRouter::instance().registerDevice("/dev/hidg0",
                                            std::make_shared<OwnDescriptorDevice>(gadget.gadgetEnd()));
    return "";
}

std::string installSystemLog()
{
    // Made on first use and destroyed after main has returned: the thread ends with the daemon.
    static SimSystemLog systemLog;
    return systemLog.start(rootDirectory());
}

} // namespace

namespace {

// "usbhid fail <status>" makes the gadget's set-up and tear-down programs end with that
// status from now on, "usbhid ok" with 0.
void registerUsbHidCommand(const std::string& root)
{
    SimControl::instance().registerCommand(
        "usbhid",
        [root](const SimControl::Arguments& arguments) -> std::string {
            const std::string file = root + "/sim/usbhid-exit";
            if (arguments.size() == 1 && arguments[0] == "ok") {
                return ::unlink(file.c_str()) == 0 || errno == ENOENT ? "OK" : "ERR " + file;
            }
            char* end = nullptr;
            const long status = arguments.size() == 2 && arguments[0] == "fail"
                                    ? std::strtol(arguments[1].c_str(), &end, 10)
                                    : 0;
            if (end == nullptr || *end != '\0' || status < 1 || status > 255) {
                return "ERR usage: usbhid fail <status 1-255> | ok";
            }
            return writeFile(file, std::to_string(status) + "\n", 0644) ? "OK" : "ERR " + file;
        },
        "fail <status> | ok: the exit status of setup-usbhid and kill-usbhid");
}

} // namespace

std::string installSimControlUnit()
{
    // The far ends live below the root, so without one nothing is laid out.
    std::string error = layOutFiles();
    if (error.empty()) {
        error = installSystemLog();
    }
    if (error.empty()) {
        error = installSerialPort();
    }
    if (error.empty()) {
        error = installHidGadget();
    }
    if (error.empty()) {
        error = installSimChassisDevices();
    }
    if (error.empty()) {
        registerUsbHidCommand(rootDirectory());
    }
    return error;
}

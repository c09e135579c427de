/*
 * Gives each I/O board slot an STM32 flash model and a bootloader model, attaches each bootloader
 * to the SPI routing at the slot's address, and has the slot's link ports report from that flash.
 * installSimStm32Boards builds the single instance once. It makes the sim directories, writes the
 * blhost, cmp and sync scripts under the root, mirrors multiplexer selections into a channel file
 * the scripts read, attaches a key EEPROM on I2C bus 0, and ties GPIO 0 edges to onReset. The
 * stm32 and blhost control commands let tests inspect and alter the flash, the bootloader's
 * behaviour and the script's exit status.
 */
#include "SimStm32Boards.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "Eeprom24xxModel.hpp"
#include "FakeI2cAdapter.hpp"
#include "SimChassis.hpp"
#include "SimChassisDevices.hpp"
#include "SimFrameChips.hpp"
#include "SimIoBoards.hpp"
#include "SimStm32Bootloader.hpp"
#include "SimStm32Flash.hpp"
#include "SimSystemText.hpp"
#include "System/RootPath.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/UidRecordLayout.hpp"

namespace {

// Returned for any stm32 request that matches no form, including a known verb with the wrong count
// of words.
const char* const usage = "ERR usage: stm32 | stm32 in|out <board> [older | erase | nack <command> <count> | "
                          "damage | silent on|off | "
                          "busy <write polls> <erase polls> | chipupdate ok|fail | peek <address> <length> | "
                          "flip <address> <bit> | "
                          "counters]";

// Set once by installSimStm32Boards and never freed; a later install call returns early instead of
// making another.
SimStm32Boards* installed = nullptr;

// blhost: what the boards' Kinetis bootloader host does to the flash of the port the multiplexer
// reaches. The key text (an argument in double braces) is logged by its length only.
const char* const blhostProgram = R"PERL(#!/usr/bin/perl
use strict;
use warnings;
my $root = $0;
$root =~ s{/usr/bin/[^/]*$}{};
my $sim = "$root/sim";
my $channel = 'none';
if (open(my $in, '<', "$sim/spimux-channel")) {
    my $line = <$in>;
    close($in);
    $channel = $1 if defined $line && $line =~ /(\d+)/;
}
my @shown = map { /^\{\{/ ? '{{' . length($_) . ' characters}}' : $_ } @ARGV;
if (open(my $log, '>>', "$sim/blhost.log")) {
    print $log "channel=$channel @shown\n";
    close($log);
}
my $verb = $ARGV[2] // '';
if (open(my $fail, '<', "$sim/blhost-exit")) {
    my $line = <$fail> // '';
    close($fail);
    if ($line =~ /^(\d+)\s*(\S*)/ && ($2 eq '' || $2 eq $verb)) {
        exit($1);
    }
}
exit(2) if @ARGV < 3 || $ARGV[0] ne '--spi' || $channel eq 'none';
my $size = 262144;
mkdir("$sim/kinetis");
my $file = "$sim/kinetis/channel-$channel.flash";
my $flash = "\xFF" x $size;
if (open(my $in, '<:raw', $file)) {
    local $/;
    my $bytes = <$in>;
    close($in);
    substr($flash, 0, length($bytes)) = $bytes if defined $bytes && length($bytes) <= $size;
}
sub host { my ($path) = @_; return $path =~ m{^/} ? "$root$path" : $path; }
sub store {
    open(my $out, '>:raw', $file) or exit(3);
    print $out $flash;
    close($out) or exit(3);
}
sub range { my ($at, $length) = @_; exit(4) if $at < 0 || $length < 0 || $at + $length > $size; }
if ($verb eq 'flash-erase-all-unsecure') {
    $flash = "\xFF" x $size;
    store();
} elsif ($verb eq 'flash-erase-region' && @ARGV == 5) {
    my ($at, $length) = (hex($ARGV[3]), $ARGV[4]);
    range($at, $length);
    substr($flash, $at, $length) = "\xFF" x $length;
    store();
} elsif ($verb eq 'write-memory' && @ARGV == 5) {
    my $at = hex($ARGV[3]);
    my $data;
    if ($ARGV[4] =~ /^\{\{([0-9A-Fa-f]*)\}\}$/) {
        $data = pack('H*', $1);
    } else {
        open(my $in, '<:raw', host($ARGV[4])) or exit(5);
        local $/;
        $data = <$in> // '';
        close($in);
    }
    range($at, length($data));
    substr($flash, $at, length($data)) = $data;
    store();
} elsif ($verb eq 'read-memory' && @ARGV == 6) {
    my ($at, $length) = (hex($ARGV[3]), $ARGV[4]);
    range($at, $length);
    open(my $out, '>:raw', host($ARGV[5])) or exit(5);
    print $out substr($flash, $at, $length);
    close($out) or exit(5);
} else {
    exit(2);
}
exit(0);
)PERL";

// The cmp script logs its arguments to sim/cmp.log and drops -s. It reads both files, with
// absolute paths taken under the root, and exits 0 when the bytes are equal, 1 when they differ,
// and 2 for a wrong file count or an unreadable file.
const char* const cmpProgram = R"PERL(#!/usr/bin/perl
use strict;
use warnings;
my $root = $0;
$root =~ s{/usr/bin/[^/]*$}{};
if (open(my $log, '>>', "$root/sim/cmp.log")) {
    print $log "@ARGV\n";
    close($log);
}
my @files = grep { $_ ne '-s' } @ARGV;
exit(2) if @files != 2;
my @bytes;
for my $path (@files) {
    open(my $in, '<:raw', $path =~ m{^/} ? "$root$path" : $path) or exit(2);
    local $/;
    push(@bytes, <$in> // '');
    close($in);
}
exit($bytes[0] eq $bytes[1] ? 0 : 1);
)PERL";

// Where the daemon runs it: /bin/sync, one level below the root.
const char* const syncProgram = "#!/bin/sh\n"
                                "sim=\"$(dirname \"$0\")/../sim\"\n"
                                "printf '%s\\n' \"sync $*\" >> \"$sim/sync.log\"\n"
                                "exit 0\n";

// chmod runs only when the stream is still good after close, so a failed write or close skips it
// and reports false.
bool writeProgram(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
    out.close();
    return out && ::chmod(path.c_str(), 0755) == 0;
}

// The multiplexer's channel where the programs read it; one small write per change.
class ChannelFile {
public:
    // A failed open leaves fd_ negative, and write then does nothing; the object lives until the
    // process ends, so the descriptor stays open.
    explicit ChannelFile(const std::string& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
    {
    }
    void write(uint32_t channel)
    {
        // Repeated selections of the same channel skip the write; since last_ starts at
        // 0xFFFFFFFF, that value is not written until another channel has been.
        if (fd_ < 0 || channel == last_) {
            return;
        }
        last_ = channel;
        // Fixed width, so a reader never sees the tail of a longer number.
        char text[16];
        // "%-10u\n" pads every 32-bit value to ten characters, so each write is 11 bytes at offset
        // 0. Example: channel 5 becomes "5", nine spaces and a newline, and the script's /(\d+)/
        // takes the 5.
        const int length = std::snprintf(text, sizeof text, "%-10u\n", channel);
        (void)::pwrite(fd_, text, static_cast<size_t>(length), 0);
    }

private:
    int fd_;
    uint32_t last_ = 0xFFFFFFFF;
};

// Each 4096-byte port block has an input half at 0 and an output half at 2048. The first 1920
// bytes of a half come from defaultKeyByte, and the rest stay 0xFF except the last two bytes,
// which take fixed values. Example: port 1's output half starts at 4096 + 2048 = 6144.
std::vector<uint8_t> defaultKeyImage()
{
    std::vector<uint8_t> image(Eeprom24xxModel::size, 0xFF);
    for (unsigned port = 0; port < Eeprom24xxModel::size / 4096; ++port) {
        for (const bool isOutput : {false, true}) {
            const size_t block = port * 4096u + (isOutput ? 2048u : 0u);
            for (unsigned i = 0; i < 1920; ++i) {
                image[block + i] = SimStm32Boards::defaultKeyByte(isOutput, port, i);
            }
            image[block + 2046] = 0xDE;
            image[block + 2047] = 0xAD;
        }
    }
    return image;
}

// Boards count from 0 inside but are named from 1: output board 0 is "ob1", input board 2 is
// "ib3".
std::string slotName(bool isOutput, unsigned board)
{
    return std::string(isOutput ? "ob" : "ib") + std::to_string(board + 1);
}

// Older builds of the package images: every byte the same but the last, so they run and
// report digests the package does not have. Without a package, small stand-ins.
std::vector<std::pair<unsigned, std::vector<uint8_t>>> olderImages(SimStm32Flash& flash, bool isOutput)
{
    // Flipping the top bit of each image's last byte keeps the size and every other byte. Example:
    // a last byte 0x12 becomes 0x92.
    auto images = flash.packageImages();
    if (images.empty()) {
        images.emplace_back(0, std::vector<uint8_t>(4096, 0x5C));
        images.emplace_back(isOutput ? 1 : 2, std::vector<uint8_t>(1024, 0x3A));
    }
    for (auto& image : images) {
        image.second.back() ^= 0x80;
    }
    return images;
}

// The board's hardware version (major * 10 + minor) as the identity record gives it now; 0
// for a board the record has no word for.
std::function<unsigned()> hardwareVersionReader(SimFrameChips* chips, bool isOutput, unsigned board)
{
    // Without frame chips, or when the frame gives this board no version entry, the reader always
    // returns 0.
    const int index = chips != nullptr ? chips->frame().cardVersionIndex(board, isOutput) : -1;
    if (index < 0) {
        return [] { return 0u; };
    }
    // The offset is the add-on version area plus one hwVersionSize per entry, counting from the
    // first card entry. The reader captures only this offset and reads the EEPROM on each call, so
    // later edits to the record show at once.
    const uint32_t offset = UidRecordLayout::addonHwVersionOffset +
                            UidRecordLayout::hwVersionSize *
                                (FrameDescriptor::firstCardVersionEntry + static_cast<uint32_t>(index));
    return [offset] {
        // Example: minor 3 in word[2] and major 1 in word[3] give 13; a failed peek gives 0, as
        // for a board without an entry.
        uint8_t word[4] = {};
        // Bytes: letter, number, minor, major.
        return SimChassis::instance().identityEeprom().peek(offset, word, sizeof word)
                   ? word[3] * 10u + word[2]
                   : 0u;
    };
}

} // namespace

uint8_t SimStm32Boards::defaultKeyByte(bool isOutput, unsigned port, unsigned i)
{
    // One deterministic byte per position, wrapping at 256 through the cast. Example: output port
    // 1, i 2 gives 14 + 13 + 101 + 1 = 129.
    return static_cast<uint8_t>(i * 7u + port * 13u + (isOutput ? 101u : 0u) + 1u);
}

SimStm32Boards::SimStm32Boards(std::string root, SimIoBoards& boards, SimChassisDevices& devices,
                               SimFrameChips* chips)
    : root_(std::move(root)), boards_(boards), chips_(chips)
{
    const std::string packageDir = root_ + "/usr/share/firmware/main";
    for (const SimIoBoards::Slot& entry : boards_.slots()) {
        // flash and bootloader start null and are filled below before the slot is pushed.
        Slot slot{entry.isOutput, entry.board, nullptr, nullptr};
        slot.flash = std::make_shared<SimStm32Flash>(root_ + "/sim/boards/" +
                                                         slotName(entry.isOutput, entry.board) + ".flash",
                                                     packageDir, entry.isOutput, entry.displayPort);
        // The slot's address is its port 3's link channel: that port answers while the firmware runs.
        slot.bootloader = std::make_shared<SimStm32Bootloader>(slot.flash, entry.ports.back());
        // The bootloader sits in the routing at the slot's own address, so messages reach it only
        // while the multiplexer selects that channel.
        devices.routing->attach(SimIoBoards::controller, entry.address, slot.bootloader);
        std::shared_ptr<SimStm32Flash> flash = slot.flash;
        const std::function<unsigned()> hardwareVersion =
            hardwareVersionReader(chips_, entry.isOutput, entry.board);
        for (const auto& port : entry.ports) {
            // Every port of the slot reports from the same flash; a hardware version of 20 or more
            // (2.0 and up) marks the board as an STM32 board.
            port->setFlashReader([flash, hardwareVersion] {
                const SimStm32Flash::Report report = flash->report();
                SimBoardMcu::FlashState state;
                state.stm32Board = hardwareVersion() >= 20;
                state.known = report.known;
                state.runs = report.runs;
                // A digest becomes a string of its raw bytes, not of hex text.
                auto text = [](const std::array<uint8_t, SimStm32Flash::digestSize>& digest) {
                    return std::string(digest.begin(), digest.end());
                };
                state.stm32 = text(report.stm32);
                state.sii = text(report.sii);
                state.mcdp = text(report.mcdp);
                state.asic = text(report.asic);
                return state;
            });
        }
        std::vector<std::shared_ptr<SimBoardMcu>> ports = entry.ports;
        // The bootloader's go releases every port of the slot from reset.
        slot.bootloader->setOnGo([ports] {
            for (const auto& port : ports) {
                port->holdInReset(false);
            }
        });
        slots_.push_back(std::move(slot));
    }
}

// Linear search; null when no slot has that direction and board.
SimStm32Boards::Slot* SimStm32Boards::slot(bool isOutput, unsigned board)
{
    for (Slot& candidate : slots_) {
        if (candidate.isOutput == isOutput && candidate.board == board) {
            return &candidate;
        }
    }
    return nullptr;
}

bool SimStm32Boards::bootPinLow() const
{
    if (chips_ == nullptr) {
        return false;
    }
    // The boot pin's place depends on the frame type: type 3 uses expander 1 pin 12, type 0 uses
    // expander 0 pin 13, any other type expander 0 pin 15. A missing expander or pin model counts
    // as not low.
    const int32_t type = chips_->frame().frameType;
    const size_t expander = type == 3 ? 1 : 0;
    const uint8_t pin = type == 0 ? 13 : type == 3 ? 12 : 15;
    const auto& expanders = chips_->expanders();
    return expander < expanders.size() && expanders[expander].pins != nullptr &&
           !expanders[expander].pins->pinLevel(pin);
}

void SimStm32Boards::onReset(bool level)
{
    // Boot mode needs the reset line high and the boot pin low together; every bootloader gets the
    // inverted level and that mode. Example: level false gives each bootloader (true, false);
    // level true with the pin low gives (false, true).
    const bool bootMode = level && bootPinLow();
    for (const Slot& entry : slots_) {
        entry.bootloader->reset(!level, bootMode);
    }
    if (bootMode) {
        // Every board sits in its bootloader: no link port speaks.
        boards_.holdInReset(true);
    }
}

void SimStm32Boards::restart(const Slot& entry)
{
    SimIoBoards::Slot* found = boards_.slot(entry.isOutput, entry.board);
    // Ports are rebooted only when the slot's bootloader is not active, so a board in its
    // bootloader keeps its ports as they are.
    if (found == nullptr || entry.bootloader->isActive()) {
        return;
    }
    for (const auto& port : found->ports) {
        port->reboot();
    }
}

void SimStm32Boards::registerCommands(SimControl& control)
{
    // The lambdas capture this, which stays valid because the instance is never freed.
    control.registerCommand(
        "stm32", [this](const SimControl::Arguments& arguments) { return command(arguments); },
        "| in|out <board> [older | erase | nack <command> <count> | damage | silent on|off | busy <w> <e> | "
        "chipupdate ok|fail | peek <address> <length> | flip <address> <bit> | counters]: the boards' STM32 "
        "flash and bootloader");
    control.registerCommand(
        "blhost", [this](const SimControl::Arguments& arguments) { return blhostCommand(arguments); },
        "fail <status> [<command>] | ok: the exit status of /usr/bin/blhost");
}

std::string SimStm32Boards::blhostCommand(const SimControl::Arguments& arguments)
{
    const std::string file = root_ + "/sim/blhost-exit";
    // ok removes the exit file, and a file that is already gone counts as success.
    if (arguments.size() == 1 && arguments[0] == "ok") {
        return ::unlink(file.c_str()) == 0 || errno == ENOENT ? "OK" : "ERR " + systemFailure(file);
    }
    // The status must be 1 to 255. The file holds "<status>[ <command>]", which the script
    // compares with its third argument. Example: "fail 3 write-memory" makes only write-memory
    // calls exit 3, while "fail 3" makes every call exit 3.
    unsigned long status = 0;
    if ((arguments.size() != 2 && arguments.size() != 3) || arguments[0] != "fail" ||
        !parseControlNumber(arguments[1], 255, status) || status == 0) {
        return "ERR usage: blhost fail <status 1-255> [<command>] | ok";
    }
    std::ofstream out(file, std::ios::trunc);
    out << status << (arguments.size() == 3 ? " " + arguments[2] : "") << "\n";
    out.close();
    return out ? "OK" : "ERR " + systemFailure(file);
}

std::string SimStm32Boards::command(const SimControl::Arguments& arguments)
{
    // With no words, each slot is listed as name:mode, e.g. "OK ib1:firmware ob1:bootloader".
    if (arguments.empty()) {
        std::string answer = "OK";
        for (const Slot& entry : slots_) {
            answer += ' ';
            answer += slotName(entry.isOutput, entry.board);
            answer += entry.bootloader->isActive() ? ":bootloader" : ":firmware";
        }
        return answer;
    }
    unsigned long board = 0;
    // Board numbers up to 63 parse; slot() then rejects one the frame lacks.
    if (arguments.size() < 2 || (arguments[0] != "in" && arguments[0] != "out") ||
        !parseControlNumber(arguments[1], 63, board)) {
        return usage;
    }
    Slot* found = slot(arguments[0] == "out", static_cast<unsigned>(board));
    if (found == nullptr) {
        return "ERR the frame has no such board";
    }
    return slotCommand(*found, SimControl::Arguments(arguments.begin() + 2, arguments.end()));
}

std::string SimStm32Boards::slotCommand(Slot& entry, const SimControl::Arguments& arguments)
{
    SimStm32Flash& flash = *entry.flash;
    // flash= reads file when hasFile() is true, else package when the report knows the content,
    // else unknown.
    if (arguments.empty()) {
        const SimStm32Flash::Report report = flash.report();
        return std::string("OK mode=") + (entry.bootloader->isActive() ? "bootloader" : "firmware") +
               " flash=" +
               (flash.hasFile() ? "file"
                : report.known  ? "package"
                                : "unknown") +
               " runs=" + (report.runs ? "yes" : "no");
    }
    const std::string& verb = arguments[0];
    unsigned long value = 0;
    unsigned long other = 0;
    // older and erase reboot the ports afterwards so the firmware reports the new flash at once;
    // restart leaves a board in its bootloader alone.
    if (verb == "older" && arguments.size() == 1) {
        flash.writeImages(olderImages(flash, entry.isOutput));
        restart(entry);
        return "OK";
    }
    if (verb == "erase" && arguments.size() == 1) {
        flash.eraseAll();
        restart(entry);
        return "OK";
    }
    // nack takes a command byte up to 0xFF and a count up to 100000.
    if (verb == "nack" && arguments.size() == 3 && parseControlNumber(arguments[1], 0xFF, value) &&
        parseControlNumber(arguments[2], 100000, other)) {
        entry.bootloader->nackCommand(static_cast<uint8_t>(value), static_cast<unsigned>(other));
        return "OK";
    }
    if (verb == "damage" && arguments.size() == 1) {
        entry.bootloader->damageNextWrite();
        return "OK";
    }
    if (verb == "silent" && arguments.size() == 2 && (arguments[1] == "on" || arguments[1] == "off")) {
        entry.bootloader->setSilent(arguments[1] == "on");
        return "OK";
    }
    // Both poll counts run from 0 to 10000, the first for writes and the second for erases, as the
    // usage text gives them.
    if (verb == "busy" && arguments.size() == 3 && parseControlNumber(arguments[1], 10000, value) &&
        parseControlNumber(arguments[2], 10000, other)) {
        entry.bootloader->setBusyPolls(static_cast<unsigned>(value), static_cast<unsigned>(other));
        return "OK";
    }
    if (verb == "chipupdate" && arguments.size() == 2 && (arguments[1] == "ok" || arguments[1] == "fail")) {
        SimIoBoards::Slot* board = boards_.slot(entry.isOutput, entry.board);
        for (const auto& port : board->ports) {
            SimBoardMcu::Firmware firmware = port->firmware();
            firmware.chipUpdateFails = arguments[1] == "fail";
            port->setFirmware(firmware);
        }
        return "OK";
    }
    // peek lengths run from 1 to the chassis limit, and the answer is the bytes formatted by
    // formatControlHex.
    if (verb == "peek" && arguments.size() == 3 && parseControlNumber(arguments[1], 0xFFFFFFFF, value) &&
        parseControlNumber(arguments[2], SimChassis::maxPeekLength, other) && other > 0) {
        std::vector<uint8_t> bytes(other);
        if (!flash.read(static_cast<uint32_t>(value), bytes.data(), static_cast<uint32_t>(other))) {
            return "ERR outside the flash";
        }
        return "OK " + formatControlHex(bytes.data(), bytes.size());
    }
    // flip takes the byte's address and a bit number from 0 to 7.
    if (verb == "flip" && arguments.size() == 3 && parseControlNumber(arguments[1], 0xFFFFFFFF, value) &&
        parseControlNumber(arguments[2], 7, other)) {
        return flash.flipBit(static_cast<uint32_t>(value), static_cast<unsigned>(other))
                   ? "OK"
                   : "ERR outside the flash";
    }
    // A snapshot of the bootloader's counters, each as name=value in a fixed order.
    if (verb == "counters" && arguments.size() == 1) {
        const SimStm32Bootloader::Counters c = entry.bootloader->counters();
        return "OK syncs=" + std::to_string(c.syncs) + " commands=" + std::to_string(c.commands) +
               " nacks=" + std::to_string(c.nacks) + " blocks=" + std::to_string(c.blocksWritten) +
               " bytes=" + std::to_string(c.bytesWritten) + " masserases=" + std::to_string(c.massErases) +
               " pageerases=" + std::to_string(c.pageErases) + " reads=" + std::to_string(c.reads) +
               " busy=" + std::to_string(c.busyAnswers) + " gos=" + std::to_string(c.gos);
    }
    return usage;
}

// /usr/bin and /bin are made first because the scripts live there, and an existing directory is
// accepted. blhost and cmp find the root by stripping /usr/bin/<name> from their own path, while
// sync steps up from /bin.
std::string SimStm32Boards::writePrograms(const std::string& root)
{
    for (const char* dir : {"/usr/bin", "/bin"}) {
        if (::mkdir((root + dir).c_str(), 0755) != 0 && errno != EEXIST) {
            return systemFailure(root + dir);
        }
    }
    for (const auto& [name, text] : {std::pair<const char*, const char*>{"/usr/bin/blhost", blhostProgram},
                                     {"/usr/bin/cmp", cmpProgram},
                                     {"/bin/sync", syncProgram}}) {
        if (!writeProgram(root + name, text)) {
            return systemFailure(root + name);
        }
    }
    return "";
}

std::string installSimStm32Boards()
{
    const std::string root = rootDirectory();
    // These checks come before the already-installed check, so a missing root or device set is
    // reported even after an earlier install.
    SimChassisDevices* devices = simChassisDevices();
    SimIoBoards* boards = simIoBoards();
    if (root.empty() || devices == nullptr || boards == nullptr) {
        return "the root, the chassis devices or the boards are not in place";
    }
    if (installed != nullptr) {
        return "";
    }
    // /sim/boards holds the per-slot flash files; the blhost script also makes /sim/kinetis
    // itself.
    for (const char* dir : {"/sim/boards", "/sim/kinetis"}) {
        if (::mkdir((root + dir).c_str(), 0755) != 0 && errno != EEXIST) {
            return systemFailure(root + dir);
        }
    }
    std::string error = SimStm32Boards::writePrograms(root);
    if (!error.empty()) {
        return error;
    }
    // Lives until the process ends, as the routing and the GPIO listeners that use it.
    auto* channelFile = new ChannelFile(root + "/sim/spimux-channel");
    // The listener runs under the multiplexer's lock, so the file's writes follow the selection
    // order.
    devices->multiplexer->setSelectionListener(
        [channelFile](uint32_t channel) { channelFile->write(channel); });

    SimChassis& chassis = SimChassis::instance();
    if (auto bus0 = chassis.i2cAdapter(0)) {
        const std::string keyFile = root + "/sim/eeprom-i2c0-50.bin";
        // A missing key file is filled with the default image, while an existing one is loaded as
        // it is; either failure ends the install before the boards are made.
        const bool fresh = ::access(keyFile.c_str(), F_OK) != 0;
        auto keys = std::make_shared<Eeprom24xxModel>(keyFile);
        error = fresh ? keys->setImage(defaultKeyImage()) : keys->load();
        if (!error.empty()) {
            return error;
        }
        bus0->attach(SimStm32Boards::keyEepromAddress7, keys);
    }

    installed = new SimStm32Boards(root, *boards, *devices, chassis.frameChips());
    // An output board's default ASIC image is the one the daemon compares with: the newer one
    // from hardware version 1.3 on, as the identity record gives it.
    if (SimFrameChips* chips = chassis.frameChips()) {
        // setNewerAsic gets a reader rather than a value, so a later edit of the version word
        // changes the choice. Example: version 1.3 reads 13 and picks the newer image; 1.2 reads
        // 12 and does not.
        for (const SimStm32Boards::Slot& slot : installed->slots()) {
            if (!slot.isOutput || chips->frame().cardVersionIndex(slot.board, slot.isOutput) < 0) {
                continue;
            }
            const std::function<unsigned()> hardwareVersion =
                hardwareVersionReader(chips, slot.isOutput, slot.board);
            slot.flash->setNewerAsic([hardwareVersion] { return hardwareVersion() >= 13; });
        }
    }
    installed->registerCommands(SimControl::instance());
    SimStm32Boards* stm32 = installed;
    // onReset runs once with GPIO 0's current level before the edge listener is added, so the
    // bootloaders start in step with the line.
    installed->onReset(devices->gpio->level(0));
    // The lambda holds the raw pointer, which stays valid because the instance is never deleted.
    devices->gpio->addEdgeListener(
        0, [stm32](unsigned, bool level, std::chrono::nanoseconds) { stm32->onReset(level); });
    return "";
}

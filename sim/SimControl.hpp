#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The simulation's control socket, <root>/sim/control, and its start-up world file,
// <root>/sim/world: tests and people change the simulated world through them.
//
// Protocol: a Unix stream socket; a client connects, sends one request line (ended by LF or
// CRLF, or by closing its sending side) and gets one answer line, then the server closes the
// connection. Answers are "OK" or "OK <result>" on success and "ERR <reason>" on failure.
//
// Grammar of a request line: words separated by spaces or tabs, printable ASCII only; the
// first word names the command, the rest are its arguments. Numbers are decimal, or
// hexadecimal with "0x"; I2C addresses are 7-bit and always hexadecimal (57 or 0x57); byte
// strings are hexadecimal digit pairs, possibly split over several words (0a0b 0c).
// A line longer than maxLineLength is refused ("ERR line too long") without being read to
// its end. "help" lists the commands.
//
// Commands (each registered by the model that owns it):
//   help                                          the commands and their arguments
//   frame                                         OK <row> <part number> of the EEPROM record
//   frame <row>                                   rewrite the identity record for a frame row
//   uid build <row | 8-digit part number>         the same, or for any part number
//   uid board in|out <board> <major>.<minor>      a board's (0-based) hardware version in the
//                                                 record; the daemon reads it at its start
//   eeprom erase                                  every byte of the identity EEPROM 0xFF
//   eeprom busy [<polls>]                         acknowledge polls refused after each write
//                                                 (without a number: OK <polls>)
//   eeprom violations                             OK <writes that crossed a page>
//   i2c peek <bus> <addr7> <offset> <length>      OK <hex bytes> of a chip's registers
//   i2c poke <bus> <addr7> <offset> <hex bytes>   set a chip's registers
//   i2c fault <bus> <addr7> nack|eio|none [count] fail transfers to an address (count
//                                                 transfers, or until "none")
//   i2c fault <bus> <addr7>                       OK <fault> [<transfers left>]
//   pin <expander> <pin 0-15> 0|1                 the level the world puts on an expander pin
//   pin <expander> <pin 0-15>                     OK <that level> <level the chip reads back>
//   slot in|out <board> fitted|empty              a board slot's card-present pin (1: fitted)
//   slot in|out <board>                           OK fitted|empty
//   psu 1|2 ok|fail                               a power supply's state line (1: failed);
//                                                 only frames that report their supplies
//   psu 1|2                                       OK ok|fail
//   emc rail <0-4> <counts>                       a fan controller voltage reading (192 counts:
//                                                 nominal; 0 Vccp, 1 3.3 V, 2 12 V, 3 2.5 V, 4 5 V)
//   emc temp <0-2> <degrees>|none                 a temperature (0 internal, 1 and 2 remote);
//                                                 none: the chip's no-reading code
//   emc ready <reads>|never                       the ready bit shows after that many reads
//   emc nack <register> on|off                    refuse (NACK) one fan controller register
//   cecu temp <degrees>                           the control unit's board thermistor (converter
//                                                 counts through the thermistor curve)
//   cecu zone <degrees>                           the processor's thermal zone
//   cecu rail 5v0|core <millivolts>               a control unit supply rail's converter inputs
//   cecu raw <file> <counts>                      a sensor file's number (files: zone adc1.1
//                                                 adc1.3 adc1.5 adc0.3)
//   cecu file <file> absent|unreadable|present    remove a sensor file, make it unreadable, or
//                                                 write its default again
//   stmpe                                         OK <live LED on|off> <second LED on|off> of the
//                                                 i.MX6 control unit's LED expander
//   gpio <line 0-5>                               OK <level> of a GPIO driver line
//   gpio history [<count>]                        OK <line>:<level>@<ns> ..., the newest
//                                                 requests (at most 256), oldest first
//   mux                                           OK <selected channel> or OK none
//   mux history [<count>]                         OK <channel>@<ns> ..., as gpio history
//   mux refuse <count>                            the next count selections fail (EIO)
//   device <path> absent                          a simulated device (/dev/spidev1.1, ...) the
//                                                 chassis lacks: its opens fail with ENOENT
//   chip                                          OK <crosspoint chips of the frame>
//  On an M21x48 frame:
//   chip <n> routing                              OK <out pin>:<in pin> ... of connected outputs
//   chip <n> enables                              OK <out pin> ... whose transmitter is on
//   chip <n> peek <page> <reg> [<count>]          OK <hex bytes> of a chip's registers
//   chip <n> poke <page> <reg> <hex bytes>        set a chip's registers
//   chip <n> signal <input pin 0-47> 0|1          a signal on a chip input (0: loss of signal)
//   chip <n> code [M21148|M21048|garbage]         the chip fitted (without a kind: OK <kind>)
//   chip <n> temp <code 0-0xFFFF>                 the temperature monitor's next sample
//   chip <n> drop <page> <reg> on|off             writes to a register are lost
//   chip <n> corrupt <reads>                      the next register reads answer inverted data
//  On the other frames (four ADN4612, ports 0-11):
//   chip <n> routing                              OK <transmitter>:<receiver> ... of the active
//                                                 map, every transmitter, on or off
//   chip <n> enables | receivers                  OK <port> ... whose transmitter / receiver is on
//   chip <n> peek <reg> [<count>]                 OK <hex bytes> of a chip's registers
//   chip <n> poke <reg> <hex bytes>               set a chip's registers
//   chip <n> signal <receiver 0-11> 0|1           a signal on a receiver (0: loss of signal)
//   chip <n> junk <bits 0-3>                      bits 6-7 of the status registers
//   chip <n> drop <reg> <writes>                  the next writes to a register are lost
//   board                                         OK IB1:<hdmi|dp|empty> ... OB1:... per slot
//   board in|out <board> plug [hdmi|dp]           a board in the slot (of the frame's kind
//                                                 unless named), its card-present pin fitted;
//                                                 each port sends its identity and its boot
//                                                 configuration request, every 500 ms until
//                                                 answered, then its boot report
//   board in|out <board> unplug                   the slot empty: its ports fall silent
//   board in|out <board> reboot                   the board's ports boot again
//   board in|out <board> firmware                 OK current|old digests=<n> flags=right|wrong
//   board in|out <board> firmware current | old | digests <0-64> | flags right|wrong
//                                                 what the board reports from its next boot on:
//                                                 old: no protocol version nor digests; digests
//                                                 of that many bytes; wrong: isNewFw and
//                                                 isDpPort of the other kind
//   board in|out <board> <port 0-3> send <type> <text form>
//                                                 a message the port's microcontroller sends
//   board in|out <board> <port> raw <hex bytes>   bytes it sends as they are
//   board in|out <board> <port> damage tx|rx header|checksum|delimiter|endless|none
//                                                 the next frame it sends (tx) or gets (rx)
//                                                 damaged; endless: non-zero bytes until none
//   board in|out <board> <port> log [clear]       OK <type>:<text form> | ... of the messages
//                                                 it received, oldest first (at most 256)
//   board in|out <board> <port> counters          OK framesIn=.. badFramesIn=.. framesOut=..
//                                                 bytesIn=.. bytesOut=.. exchanges=..
//                                                 framesDropped=.. (its 64 KiB queue was full)
//   board in|out <board> <port> logentry <level 0-4> <parameter> <tag> <text>
//                                                 a log entry of the board: OK sent, or OK dropped
//                                                 below the minimum level the core set (31)
//   board in|out <board> <port> minlevel          OK <minimum level> <level messages received>
//   board in|out <board> <port> testloop echo|damaged|skip|silent
//                                                 how it answers echo tests: intact, one data
//                                                 byte changed, the number 2 ahead, or not at all
//   board in|out <board> <port> edid send <file>  an output sends a display's EDID file (type 77)
//   board in|out <board> <port> edid              OK <hex> of the EDID an input got last
//   board in|out <board> <port> cec ack|nack|failed|none
//                                                 the device's report on each command it gets
//   board in|out <board> <port> debug normal|silent|late|nack|garbled
//                                                 how its two chips answer register requests
//                                                 (late: 2.5 s after the request, and the
//                                                 answers behind it no earlier)
//   board in|out <board> <port> regs <chip 0-1> <reg> [<count>]
//                                                 OK <hex bytes> of a chip's registers
//   board in|out <board> <port> console           OK enabled=true|false|unset, as the core set it;
//                                                 console text is echoed back
//   board in|out <board> <port> uart              OK mode=.. baud=.. databits=.. stopbits=..
//                                                 parity=..; data loops back while mode is not 0
//   board in|out <board> <port> uart loopback on|off
//                                                 whether the core's data also comes back (on)
//   board in|out <board> <port> uart feed <hex>   bytes arrive on the line: the board sends them
//                                                 at its next tick, in chunks of at most 64
//   board in|out <board> <port> uart stream <count> <bytes per second>
//                                                 count bytes arrive on the line at that rate,
//                                                 byte i being i mod 251
//   board in|out <board> <port> uart line [clear] OK <hex> of what went out on the line, oldest
//                                                 first (the last MiB); clear empties it after
//   board in|out <board> <port> uart stats        OK chunks=.. largest=.. overflow=.. fifo=..
//                                                 line=.. streamLeft=..: data chunks from the
//                                                 core, the largest, bytes lost to a full FIFO
//   board in|out <board> <port> bootconfig        OK requests=<n> answers=<n> answered=yes|no
//                                                 standby=on|off contradictions=none|<field>=
//                                                 <value>,... since its boot: answered once an
//                                                 answer was taken (with ack unless the firmware
//                                                 is old); the answers' fields that do not fit
//  The world at a board port; <port> is IB<n>/<p> or OB<n>/<p> (1-based) or in|out <board> <port>
//  (0-based, as above). A change is reported at once (video status 42, audio status 84) and
//  again after the boot report of a board that boots with it:
//   source plug <port> format=VIC<n>|edid=<file> [depth=8|10|12|16] [space=rgb|yuv422|yuv444|yuv420]
//          [range=default|limited|full] [hdcp=0|1|2] [type=0|1] [audio=pcm|compressed|none]
//          [freq=32|44.1|48|88.2|96|176.4|192|22.05|24|768] [signal=hdmi|dvi] [totals=on|off]
//          [link=rbr|hbr|hbr2] [lanes=1|2|4]
//                                                 OK <width>x<height><p|i> vic=<n>: a source sends a
//                                                 VIC's timing (the timing database) or an EDID's
//                                                 preferred one (its video format preference, else
//                                                 its first detailed timing; the VIC whose timing it
//                                                 is goes into the InfoFrame), 8 bits RGB, default
//                                                 range, no HDCP, PCM at 48 kHz unless told. The
//                                                 board reports the TMDS clock (pixel clock, halved
//                                                 for 4:2:0, times depth / 8 except for 4:2:2) as
//                                                 pixelClock, 1/40 and scrambling above 340 MHz,
//                                                 the AVI InfoFrame as 16 bytes (82, version, 0d,
//                                                 data byte n at index n + 2, no checksum), and on
//                                                 DisplayPort the link (the lowest rate that carries
//                                                 the signal on 4 lanes unless told) and the sync
//                                                 timing. An input reports totals and the colour
//                                                 space and range; an output (the signal it sends)
//                                                 neither totals (unless totals=on) nor colour, and
//                                                 then its active width in TMDS clocks. Audio: the
//                                                 sampling frequency, 5 channel status bytes and the
//                                                 13-byte audio InfoFrame.
//   source unplug <port>                          no source: connected and signal present false
//   display plug <port> [edid=<file>] [hdcp=0|1|2] [ksv=<10 hex digits>[,...]] [depth=<0-7>]
//                                                 a display at an output: its EDID (77, as "edid
//                                                 send"), its receivers (39: the KSVs, depth, HDCP 1
//                                                 device downstream for hdcp=1), then connected and
//                                                 maxSupportedHdcpVersion in the video status; on
//                                                 DisplayPort the trained link (the forced values
//                                                 while DpOutForcedMode is applied)
//   display unplug <port>                         an empty 39, connected false
//   status <port> <field>=<value>...              the StatusMessage fields (any case) the board
//                                                 reports from now on over its own; one status goes
//                                                 at once with the fields set so far
//   status <port> firmware <field>=<value>...     the same for the FirmwareInfoMessage (53), also
//                                                 at every later boot
//   status <port>                                 OK 52:<fields set> | 96:<video settings applied>
//                                                 | 47:<audio settings applied>
//  The boards apply the core's video settings (96) and audio settings (47) and read back what
//  they applied: enable5V, enableScrambling, enableHdmi2TmdsClockRatio, mute and, on
//  DisplayPort boards, DpOutForcedMode, -LaneCount, -LinkRate, -VoltageLevel and
//  -PreemphasisLevel (at most 3) and DpOutEnablePower in a 96; audioMode in a 47. A 96 is
//  answered with the video status; an output whose enable5V is disabled reports hdmi5V 0.
//   stm32                                         OK ib1:bootloader|firmware ... per slot
//   stm32 in|out <board>                          OK mode=bootloader|firmware flash=file|package|
//                                                 unknown runs=yes|no of the slot's STM32
//   stm32 in|out <board> older                    the flash holds older images (each differs from
//                                                 the package's in its last byte); the board restarts
//   stm32 in|out <board> erase                    the flash erased; the board restarts and stays silent
//   stm32 in|out <board> nack <command> <count>   the bootloader NACKs the next count frames of the
//                                                 command (0x31: the data frame of a write)
//   stm32 in|out <board> damage                   the next write's data frame arrives with a byte
//                                                 changed (its checksum fails: NACK)
//   stm32 in|out <board> silent on|off            the bootloader answers nothing (0x00)
//   stm32 in|out <board> busy <write> <erase>     ACK reads answering busy after each write / erase
//   stm32 in|out <board> chipupdate ok|fail       the result a requested chip update reports
//   stm32 in|out <board> peek <address> <length>  OK <hex bytes> of the flash (from 0x08000000)
//   stm32 in|out <board> flip <address> <bit 0-7> a bit of the flash inverted
//   stm32 in|out <board> counters                 OK syncs=.. commands=.. nacks=.. blocks=.. bytes=..
//                                                 masserases=.. pageerases=.. reads=.. busy=.. gos=..
//   blhost fail <status> [<command>] | ok         /usr/bin/blhost ends with that status (for every
//                                                 call, or that command's only) without acting
// With the boot pin low when line 0 rises every board starts its STM32 bootloader at its slot's
// address (see SimStm32Boards.hpp); with it high, its firmware from its flash.
// The boards hang on GPIO line 0: while it is low they are silent, on its rise they boot again.
// Bus 0 is /dev/i2c-0. Crosspoint chips are numbered from 0 in the frame's order, their pins
// as the chip numbers them; a board's port i sits on multiplexer channel a + 8 x (3 - i) of
// SPI controller 0, a being the slot's address in the frame table. Expanders are numbered
// from 0 in the frame's address order, boards from 0 per direction (board 0 is IB1 or OB1).
// The expanders and the fan controller are those of the frame the chassis started as;
// "frame <row>" rewrites the record only. Time stamps are CLOCK_MONOTONIC nanoseconds.
//
// World file: the same lines, one per line; blank lines and lines starting with '#' are
// skipped. It runs once, when the simulation installs its devices and before the daemon
// opens any, so a fault or a world set there is already in place at the boot.
//
// The server is a std::thread of the simulation (not a platform Thread: it belongs to no
// daemon subsystem). It serves several connections at a time, so a silent or slow client
// never holds up the next; each connection is closed after clientTimeoutMs without a full
// line. Handlers run on that thread, one at a time.
class SimControl {
public:
    using Arguments = std::vector<std::string>;
    // Takes the words after the command name; returns the whole answer line ("OK ...",
    // "ERR ..."), without a line end.
    using Handler = std::function<std::string(const Arguments&)>;

    static constexpr size_t maxLineLength = 1024;
    static constexpr int defaultClientTimeoutMs = 2000;
    static constexpr size_t maxClients = 16;

    // The simulation's own table, served at <root>/sim/control by the device factory.
    static SimControl& instance();

    SimControl() = default;
    // Stops and joins the server.
    ~SimControl();
    SimControl(const SimControl&) = delete;
    SimControl& operator=(const SimControl&) = delete;

    // Adds or replaces a command. help is one line: the arguments and what it does.
    void registerCommand(const std::string& name, Handler handler, const std::string& help);

    // Runs one request line through the table: the answer line.
    std::string execute(const std::string& line);

    // Runs every line of a world file; a failing line is reported on errors with its line
    // number and the rest still run. A missing file is no world at all. The number of
    // failing lines, or -1 when the file exists but cannot be read.
    int runWorldFile(const std::string& path, std::FILE* errors = stderr);

    // Binds the socket at socketPath (replacing a stale one) and starts serving. Empty on
    // success or when already serving, else what failed.
    std::string start(const std::string& socketPath, int clientTimeoutMs = defaultClientTimeoutMs);
    // Closes every connection, ends the thread, joins it and removes the socket. Harmless
    // when not serving.
    void stop();
    bool serving() const { return thread_.joinable(); }

private:
    struct Command {
        Handler handler;
        std::string help;
    };
    struct Client;

    std::string helpLine() const;
    void serve();
    void closeClient(Client& client);

    mutable std::mutex mutex_; // the table; handlers run outside it
    std::map<std::string, Command> commands_;

    std::string socketPath_;
    int listener_ = -1;
    int wake_ = -1; // eventfd: stop() writes it
    int clientTimeoutMs_ = defaultClientTimeoutMs;
    std::thread thread_;
};

// Splits a request line into words; false when it holds a character that is neither
// printable ASCII nor a space or tab.
bool splitControlLine(const std::string& line, std::vector<std::string>& words);
// A number of the control grammar (decimal, or hexadecimal with 0x) no larger than max.
bool parseControlNumber(const std::string& word, unsigned long max, unsigned long& value);
// Hexadecimal digit pairs, over one or several words, appended to bytes.
bool parseControlHex(const std::vector<std::string>& words, size_t first, std::vector<uint8_t>& bytes);
std::string formatControlHex(const uint8_t* bytes, size_t length);

/*
 * Turns the command line into a SimOptions and later puts those options on a controller.
 * ParseSimOptions walks the arguments once and hands values to small parsers that return false for
 * bad text; the first failure ends the walk with a reason in the error string. Model, serial
 * number, version, variant and model text are held back until the walk is over, so their order on
 * the command line does not matter. ApplySimOptions then passes behaviour, sample time, array
 * space and the stored program to the controller.
 */
#include "sim/SimOptions.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <cmath>
#include <cstdlib>

#include "devicelink/DeviceNameDirectory.h"
#include "sim/PageQueries.h"

namespace ctlsim {

namespace {

bool ParseNumber(const std::string& text, unsigned long max, unsigned long& value)
{
    // Digits only: strtoul on its own would skip leading blanks and take a sign, so that "-1"
    // would wrap round to a huge number.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtoul stops at ULONG_MAX instead of wrapping, so for a port both 70000 and a number of
    // thirty digits fail the test against 65535. The output is written even when the result is
    // false, which is why the callers pass a local.
    value = std::strtoul(text.c_str(), nullptr, 10);
    return value <= max;
}

// Writes the caller's value only on success; bad text leaves the default that was there.
bool ParseU32(const std::string& text, std::uint32_t& value)
{
    unsigned long parsed = 0;
    if (!ParseNumber(text, 0xFFFFFFFFul, parsed)) return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

// The limit of 65535 makes the narrowing cast lossless. Port 0 passes here: "--eth" takes it as
// any free port, while ParseEventPorts refuses it by a test of its own.
bool ParsePort(const std::string& text, std::uint16_t& port)
{
    unsigned long parsed = 0;
    if (!ParseNumber(text, 65535, parsed)) return false;
    port = static_cast<std::uint16_t>(parsed);
    return true;
}

bool ParseEthernet(const std::string& text, EthernetConfig& config)
{
    // Without a colon, find gives npos, substr takes the whole text as the address and CommandPort
    // keeps its value. A colon with nothing after it is refused, as ParsePort does not take empty
    // text. The form of the address is not checked here.
    std::size_t colon = text.find(':');
    config.Address = text.substr(0, colon);
    if (config.Address.empty()) return false;
    return colon == std::string::npos || ParsePort(text.substr(colon + 1), config.CommandPort);
}

bool ParseEventPorts(const std::string& text, EthernetConfig& config)
{
    // "none" is stored as the pair 0 and 0. A range can never produce it, because the branch below
    // refuses 0 as a first port.
    if (text == "none") {
        config.FirstEventPort = config.LastEventPort = 0;
        return true;
    }
    std::size_t dash = text.find('-');
    // The tests run from left to right, so the comparisons see both ports already parsed:
    // "2000-6999" passes, "2000-2000" is a range of one port and "6999-2000" fails. The ports are
    // written along the way, so after a false result the config may be half changed.
    return dash != std::string::npos && ParsePort(text.substr(0, dash), config.FirstEventPort) &&
           ParsePort(text.substr(dash + 1), config.LastEventPort) && config.FirstEventPort != 0 &&
           config.FirstEventPort <= config.LastEventPort;
}

bool ParseSplit(const std::string& text, SimBehaviour& behaviour)
{
    // "20,5" sets pieces of 20 bytes and a gap of 5 ms; "20" alone sets the size and keeps the gap
    // that was there.
    std::size_t comma = text.find(',');
    if (!ParseU32(text.substr(0, comma), behaviour.SplitReplyBytes)) return false;
    return comma == std::string::npos || ParseU32(text.substr(comma + 1), behaviour.SplitGapMs);
}

// "LINES,COLUMNS"
bool ParseProgramLimits(const std::string& text, SimBehaviour& behaviour)
{
    // Both numbers are required. A third one is refused too: in "100,40,1" the text after the
    // first comma is "40,1", which is not all digits.
    std::size_t comma = text.find(',');
    return comma != std::string::npos && ParseU32(text.substr(0, comma), behaviour.ProgramLines) &&
           ParseU32(text.substr(comma + 1), behaviour.ProgramColumns);
}

// Adds to the names already there, so a repeated "--refuse" extends the set. Empty names are
// passed over: "EI,,CF," adds just EI and CF. No text is bad here, hence no result.
void AddRefused(const std::string& text, SimBehaviour& behaviour)
{
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        // After the last comma, find gives npos, and npos less start is still more than the
        // characters left, so substr takes the rest. A trailing comma puts start at the end of the
        // text, where substr may still begin and gives an empty name.
        std::string name = text.substr(start, comma - start);
        if (!name.empty()) behaviour.RefusedCommands.insert(name);
        if (comma == std::string::npos) return;
        start = comma + 1;
    }
}

// "--slow NAME=MS".
bool ParseSlowCommand(const std::string& text, SimBehaviour& behaviour)
{
    const std::size_t equals = text.find('=');
    // A name is required before the first '='; what follows must be a plain number, so "BX=500" is
    // good while "=500" and "BX=" are not.
    if (equals == 0 || equals == std::string::npos) return false;
    std::uint32_t delayMs = 0;
    if (!ParseU32(text.substr(equals + 1), delayMs)) return false;
    // Naming the same command again replaces its delay.
    behaviour.SlowCommands[text.substr(0, equals)] = delayMs;
    return true;
}

// "--tm": microseconds from 31.25 to 10000, as "TM" accepts them.
bool ParseSampleTime(const std::string& text, std::uint64_t& sampleTimeNs)
{
    constexpr double kMinUs = 31.25;
    constexpr double kMaxUs = 10000.0;
    constexpr double kNsPerUs = 1000.0;
    char* end = nullptr;
    const double microseconds = std::strtod(text.c_str(), &end);
    // strtod leaves end on the terminator for empty text, so that case needs its own test. The
    // range is written as a negated "inside" test because every comparison with NaN is false:
    // "nan" is thereby refused.
    if (text.empty() || *end != '\0' || !(microseconds >= kMinUs && microseconds <= kMaxUs))
        return false;
    // Rounds to the nearest nanosecond instead of cutting off: 31.25 gives 31250, and 976.5625
    // gives 976562.5, stored as 976563.
    sampleTimeNs = static_cast<std::uint64_t>(std::llround(microseconds * kNsPerUs));
    return true;
}

// Takes 1 to 255. Zero is refused because ParseSimOptions uses it for "no variant asked for";
// whether the model has the variant is left to SetVariant.
bool ParseVariant(const std::string& text, int& variant)
{
    std::uint32_t value = 0;
    if (!ParseU32(text, value) || value == 0 || value > 255) return false;
    variant = static_cast<int>(value);
    return true;
}

}  // namespace

// "A:KT,FRICTION[,VISCOUS]": the plant of one axis.
bool ParsePlant(const std::string& text, SimBehaviour& behaviour)
{
    // The length test comes first, as the tests after it read the first two characters. The letter
    // range keeps the later index within 0 to 7.
    if (text.size() < 3 || text[1] != ':' || text[0] < 'A' || text[0] > 'H') return false;
    std::vector<double> values;
    std::size_t start = 2;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma - start);
        char* end = nullptr;
        const double value = std::strtod(part.c_str(), &end);
        // Refuses an empty part, as in "A:1e6,", trailing characters, infinities, NaN and negative
        // numbers. Zero is allowed.
        if (part.empty() || *end != '\0' || !std::isfinite(value) || value < 0) return false;
        values.push_back(value);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The plant is touched only after the whole list has passed, so a bad value changes nothing.
    // "B:2e6,0.1" gives plant 1 a gain of 2e6 and a friction of 0.1, and leaves its viscous term
    // as it was.
    if (values.size() < 2 || values.size() > 3) return false;
    AxisPlant& plant = behaviour.Plants[static_cast<std::size_t>(text[0] - 'A')];
    plant.Gain = values[0];
    plant.Friction = values[1];
    if (values.size() == 3) plant.Viscous = values[2];
    return true;
}

// One axis letter 'A'..'H': its plant, or nothing.
AxisPlant* PlantOf(const std::string& text, SimBehaviour& behaviour)
{
    // The pointer refers into the behaviour passed in, so the caller can set a flag through it;
    // null means that the text is no single letter from A to H.
    if (text.size() != 1 || text[0] < 'A' || text[0] > 'H') return nullptr;
    return &behaviour.Plants[static_cast<std::size_t>(text[0] - 'A')];
}

// Switches without a value are tried first, then options that take the next argument. Options are
// written as they are met, so after a false result the caller holds a partly filled SimOptions and
// should go by the error text alone.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error)
{
    // The locals start from the identity's present values, so an option that is not given keeps
    // its default. A variant of 0 and an empty model text stand for "not given".
    int variant = 0;
    std::string model = options.Identity.ModelName;
    std::uint32_t serial = options.Identity.SerialNumber;
    std::string version = options.Identity.Version;
    std::string modelText;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            // Help does not end the walk: a bad option after it still makes the parse fail.
            options.Help = true;
            continue;
        }
        if (option == "--mute") {
            options.Behaviour.Mute = true;
            continue;
        }
        if (option == "--demo-jog") {
            options.Behaviour.DemoJog = true;
            continue;
        }
        if (option == "--recording") {
            options.Behaviour.Recording = true;
            continue;
        }
        if (option == "--search") {
            // "--search" and "--no-search" each set both flags, so the last one given wins and no
            // mixture is left over.
            options.Search = true;
            options.SearchRequired = true;
            continue;
        }
        if (option == "--no-search") {
            options.Search = false;
            options.SearchRequired = false;
            continue;
        }
        // Must come before the test for a following argument, since a flag may well be the last
        // one on the line.
        if (ParsePageQueryFlag(option, options.Behaviour)) continue;
        if (i + 1 >= args.size()) {
            // The option's name has not been looked up yet at this point, so the text goes by its
            // form: a last argument beginning with "--" is said to need a value, any other is
            // called unknown.
            error =
                option.rfind("--", 0) == 0 ? option + " needs a value" : "unknown option " + option;
            return false;
        }
        // Takes the next argument whatever it looks like, even if it begins with "--", and moves
        // the index past it.
        const std::string& value = args[++i];
        // Starts as true so that options which take any text, such as "--model" or "--transcript",
        // need not set it.
        bool good = true;
        if (option == "--eth") {
            options.Ethernet = true;
            good = ParseEthernet(value, options.Eth);
        } else if (option == "--event-ports") {
            good = ParseEventPorts(value, options.Eth);
        } else if (option == "--model") {
            model = value;
        } else if (option == "--model-text") {
            modelText = value;
            good = !value.empty();
        } else if (option == "--serial") {
            good = ParseU32(value, serial);
        } else if (option == "--revision") {
            version = value;
            good = !value.empty();
        } else if (option == "--burn-time") {
            good = ParseU32(value, options.Behaviour.BurnTimeMs);
        } else if (option == "--reply-delay") {
            good = ParseU32(value, options.Behaviour.ReplyDelayMs);
        } else if (option == "--split-replies") {
            good = ParseSplit(value, options.Behaviour);
        } else if (option == "--refuse") {
            AddRefused(value, options.Behaviour);
        } else if (option == "--slow") {
            good = ParseSlowCommand(value, options.Behaviour);
        } else if (option == "--chatter") {
            // Zero is refused here, whereas "--garbage" and "--drop-records" accept it.
            good = ParseU32(value, options.Behaviour.ChatterIntervalMs) &&
                   options.Behaviour.ChatterIntervalMs > 0;
        } else if (option == "--reply") {
            // Splits at the first '=', so the answer may hold more of them. "MG_TM= 0.0000"
            // answers the line "MG_TM" with " 0.0000", its leading blank kept; an empty answer is
            // accepted, an empty line is not.
            const std::size_t equals = value.find('=');
            good = equals != std::string::npos && equals > 0;
            if (good)
                options.Behaviour.FixedReplies[value.substr(0, equals)] = value.substr(equals + 1);
        } else if (option == "--analog-demo") {
            good = value == "on" || value == "off";
            options.Behaviour.AnalogDemo = value != "off";
        } else if (option == "--drop-records") {
            good = ParseU32(value, options.Behaviour.DropRecordsEvery);
        } else if (option == "--garbage") {
            good = ParseU32(value, options.Behaviour.GarbageIntervalMs);
        } else if (option == "--drop-link-after") {
            good = ParseU32(value, options.Behaviour.DropLinkAfterCommands);
        } else if (option == "--handle-answer") {
            options.Behaviour.HandleAnswer = value;
        } else if (option == "--reboot-time") {
            good = ParseU32(value, options.Behaviour.RebootMs);
        } else if (option == "--line-rate") {
            good = ParseU32(value, options.LineRate) && options.LineRate > 0;
        } else if (option == "--field") {
            good = ParseRecordFieldOverride(value, options.Behaviour.RecordFields);
        } else if (option == "--moving") {
            options.Behaviour.MovingAxes = value;
        } else if (option == "--time-scale") {
            good = ParseU32(value, options.Behaviour.TimeScale) &&
                   options.Behaviour.TimeScale >= 1 && options.Behaviour.TimeScale <= kMaxTimeScale;
        } else if (option == "--plant") {
            good = ParsePlant(value, options.Behaviour);
        } else if (option == "--freeze-axis") {
            // Sets a flag on the same plant that "--plant" fills. ParsePlant leaves both flags
            // alone, so these options may come in any order.
            AxisPlant* plant = PlantOf(value, options.Behaviour);
            good = plant != nullptr;
            if (good) plant->Frozen = true;
        } else if (option == "--reverse-offset") {
            AxisPlant* plant = PlantOf(value, options.Behaviour);
            good = plant != nullptr;
            if (good) plant->ReverseOffset = true;
        } else if (option == "--array-space") {
            std::uint32_t space = 0;
            good = ParseU32(value, space) && space > 0 && space <= kMaxArraySpace;
            options.ArraySpace = space;
        } else if (option == "--program") {
            options.ProgramFile = value;
            good = !value.empty();
        } else if (option == "--program-limits") {
            good = ParseProgramLimits(value, options.Behaviour);
        } else if (option == "--refuse-line") {
            options.Behaviour.RefusedProgramText = value;
            good = !value.empty();
        } else if (option == "--bootp") {
            options.BootpInterface = value;
            good = !value.empty();
        } else if (option == "--serial-port") {
            options.SerialPort = value;
            good = !value.empty();
        } else if (option == "--pci") {
            options.PciName = value;
            good = platform::IsPlainDeviceName(value.c_str());
        } else if (option == "--transcript") {
            options.TranscriptPath = value;
        } else if (option == "--tm") {
            good = ParseSampleTime(value, options.SampleTimeNs);
        } else if (option == "--io-variant") {
            // Kept in a local, because the variant can be set only once the model is known, and
            // "--model" may come later.
            good = ParseVariant(value, variant);
        } else if (ParsePageQueryOption(option, value, options.Behaviour, good)) {
        } else {
            // Reached when ParsePageQueryOption returns false as well. When it returns true, its
            // empty branch falls through to the common test of good below.
            error = "unknown option " + option;
            return false;
        }
        if (!good) {
            error = "bad value for " + option + ": " + value;
            return false;
        }
    }
    options.Identity.Version = version;
    // The model name is looked up once, after the walk, with whichever name and serial number were
    // given last.
    if (!ControllerIdentity::FromModelName(model, serial, options.Identity)) {
        error = "unknown model " + model;
        return false;
    }
    // Needs the identity that FromModelName has just filled, as the variant is one of that model.
    if (variant != 0 && !options.Identity.SetVariant(variant)) {
        error =
            "model " + options.Identity.ModelName + " has no variant " + std::to_string(variant);
        return false;
    }
    // Comes last because it replaces just the name: the lookups and the error text above need the
    // name from the model table.
    if (!modelText.empty()) options.Identity.ModelName = modelText;
    return true;
}

std::string SimUsage()
{
    // The figures in this text are typed in, not taken from the code. A change to kMaxTimeScale,
    // to a default in SimOptions or to the limits in ParseSampleTime needs the matching line
    // changed here too.
    return "Usage: tervo-sim --eth ADDRESS[:PORT] [options]\n"
           "       tervo-sim --serial-port pty|TTY and/or --pci NAME [options]\n"
           "       tervo-sim --bootp INTERFACE [options]\n"
           "Simulates one controller. Prints \"ready\" once it listens; runs until SIGINT or SIGTERM.\n"
           "\n"
           "  --eth ADDRESS[:PORT]     listen for TCP and UDP commands on this IPv4 address, port 23\n"
           "                           unless PORT is given (0: any free port)\n"
           "  --event-ports FIRST-LAST UDP ports on which the controller's event handles are reached and\n"
           "                           keep-alives arrive (default 2000-6999); \"none\" binds none\n"
           "  --model NAME             controller model from the model table (default VXR7040)\n"
           "  --model-text TEXT        the model's name in the revision text (e.g. ZEB-Q500 for the\n"
           "                           remote-I/O model ZEB-Q400); id, MAC and axes stay the model's\n"
           "  --serial NUMBER          serial number (default 12345); the MAC follows model and serial\n"
           "  --revision TEXT          firmware version in the revision text (default 2.1.0)\n"
           "  --reply-delay MS         wait this long before every reply\n"
           "  --burn-time MS           how long BN, BP and BV take (default 0: at once)\n"
           "  --split-replies BYTES[,GAP_MS]\n"
           "                           send replies in pieces of BYTES, GAP_MS apart (default gap 5)\n"
           "  --mute                   take commands but never answer them\n"
           "  --refuse NAME[,NAME...]  answer these commands with '?' (repeatable), e.g. EI,CF\n"
           "  --slow NAME=MS           the reply to command NAME (e.g. BX) waits MS; the replies\n"
           "                           after it on the same channel wait their turn (repeatable)\n"
           "  --chatter MS             every MS send a message line \"chatter N\" and an interrupt,\n"
           "                           walking through the statuses a controller raises\n"
           "  --reply LINE=TEXT        answer the command line LINE with TEXT ('?': refuse it),\n"
           "                           e.g. \"MG_TM= 0.0000\" (repeatable)\n"
           "  --analog-demo on|off     the analog inputs carry demo signals (default on): axis A\n"
           "                           and input 0 a 1 Hz sine, the next a triangle, a square and a\n"
           "                           sawtooth, later inputs slower, within the word's range; off,\n"
           "                           they stand at the middle of that range\n"
           "  --drop-records K         every K-th data record is not sent (its slot passes)\n"
           "  --garbage MS             send garbage text on every command channel every MS\n"
           "  --drop-link-after N      drop every connection after N commands and stay off the link\n"
           "  --handle-answer TEXT     answer \"WH\" with TEXT instead of IH<letter> (e.g. IHI)\n"
           "  --reboot-time MS         after \"RS\" stay off the link for MS\n"
           "  --line-rate BAUD         pace the serial line both ways at 10 bit times per byte\n"
           "  --field KEY=VALUE        every data record carries VALUE in its field KEY (a key of\n"
           "                           map.xml without the device, e.g. Axis:AxisA:Motor=12345);\n"
           "                           repeatable\n"
           "  --moving AXES            these axes (letters, e.g. AB) answer \"MG_BG<axis>\" with 1\n"
           "  --demo-jog               the data record's axes move at fixed speeds (they stand\n"
           "                           still by default)\n"
           "  --recording              \"MG_RC\" answers 1: the controller records into its arrays\n"
           "  --time-scale N           controller time runs N times faster than the clock (1 to 1000)\n"
           "  --plant AXIS:KT,FRICTION[,VISCOUS]\n"
           "                           the motor and load of an axis: counts/s^2 a volt, the volts\n"
           "                           friction takes, 1/s of speed lost (default 1e6,0.05,0)\n"
           "  --freeze-axis AXIS       the axis never moves, whatever drives it\n"
           "  --reverse-offset AXIS    the axis's open-loop offset (OF) acts reversed\n"
           "  --array-space N          elements all arrays together may hold (default 16000)\n"
           "  --program FILE           store the program in FILE at start (CR LF or LF lines)\n"
           "  --program-limits L,C     a program download of more than L lines, or with a line of C\n"
           "                           characters or more, is refused\n"
           "  --refuse-line TEXT       a program line holding TEXT is refused\n"
           "  --transcript FILE        append every byte received, time-stamped, to FILE\n"
           "  --tm MICROSECONDS        sample time at power-up (31.25 to 10000, default 1000); a\n"
           "                           sample lasts TM/1024 ms and \"DR n\" sends a record every n\n"
           "  --io-variant N           variant of a remote-I/O model (ZEB-Q400: 1 to 4 by its record\n"
           "                           layout, 5 reports itself as ZEB-Q500, 6 is the smallest unit\n"
           "                           with 16 digital I/O); default 1\n"
           "  --search                 answer the network search (group 239.255.19.56, port 23) with\n"
           "                           the revision text, from the Ethernet address, as a controller\n"
           "                           always does: the default; with this switch a search that cannot\n"
           "                           be joined (an address without multicast) ends the simulator\n"
           "  --no-search              stay silent to the network search\n"
           "  --bootp INTERFACE        start without an address: broadcast BOOTP requests from the\n"
           "                           controller's MAC on INTERFACE until a reply comes, put the\n"
           "                           offered address (/24) on INTERFACE and listen there as with --eth\n"
           "                           (needs CAP_NET_ADMIN)\n"
           "  --serial-port pty|TTY    also be a serial controller (echo on, messages with bit 7 set):\n"
           "                           \"pty\" opens a pseudo-terminal pair and prints \"serial PATH\"\n"
           "                           with the tty to open; TTY uses that tty as the controller's end\n"
           "  --pci NAME               also be a PCI card: serve the socket NAME (e.g. HXPCI0) in the\n"
           "                           device-name folder ($TERVO_DEVICE_DIR, default\n"
           "                           ~/.config/tervo/devices)\n" +
           PageQueryUsage() +
           "  --help                   show this text\n"
           "With TERVO_NEIGHBOUR_DIR set, the Ethernet address's hardware address (the MAC, which\n"
           "names model and serial number) is published in that folder while the simulator runs, so\n"
           "that a service on the same host finds it for a loopback address, where no link carries it.\n";
}

// Accepts CR LF, LF and CR as line ends, even mixed, and keeps empty lines: "A\r\nB\n\nC" becomes
// "A\rB\r\rC\r".
std::string StoredProgramText(const std::string& fileBytes)
{
    std::string program;
    std::string line;
    for (std::size_t i = 0; i < fileBytes.size(); ++i) {
        const char c = fileBytes[i];
        if (c == '\r' || c == '\n') {
            // Steps over the LF of a CR LF pair; otherwise it would count as a second line end and
            // add an empty line after each line.
            if (c == '\r' && i + 1 < fileBytes.size() && fileBytes[i + 1] == '\n') ++i;
            program += line + '\r';
            line.clear();
        } else {
            line += c;
        }
    }
    // Closes a last line that has no line end. A file that does end with one gets no extra empty
    // line, and empty input gives an empty program.
    if (!line.empty()) program += line + '\r';
    return program;
}

bool ApplySimOptions(const SimOptions& options, Controller& controller, std::string& error)
{
    // These settings are made before the program file is opened, so they stay in force on the
    // controller even if reading it fails.
    controller.SetBehaviour(options.Behaviour);
    controller.SetPowerUpSampleTimeNs(options.SampleTimeNs);
    controller.Transfers().Arrays().SetSpace(options.ArraySpace);
    if (options.ProgramFile.empty()) return true;
    // Binary mode hands over the line ends as they are in the file on any platform;
    // StoredProgramText does the conversion.
    std::ifstream file(options.ProgramFile, std::ios::binary);
    std::ostringstream bytes;
    // Inserting a buffer that yields no characters sets the fail bit, so an empty file takes this
    // branch just like one that cannot be opened.
    if (!file || !(bytes << file.rdbuf())) {
        error = "cannot read the program " + options.ProgramFile;
        return false;
    }
    controller.Transfers().SetProgram(StoredProgramText(bytes.str()));
    return true;
}

}  // namespace ctlsim

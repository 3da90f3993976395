#pragma once
// The controller model helper: how a controller's model id, model name and serial number
// are derived from what the service learns about it (a MAC address, an identity reply to
// Ctrl-R Ctrl-V, the PCI identifiers of a card). The service, the simulator and the
// suite's data files all read the one model table below, so a simulated controller is
// named exactly as the service and the suite expect.
//
// Rules (these are the whole contract; nothing here reports an error):
//
// Model names and ids
//   A model id is an 8-bit number. 0 is "unknown", 254 (MODEL_OS) a controller running its
//   operating-system mode (the mode in which firmware is loaded), 255 is never handed out
//   (clients treat it like 0). Every other id that the helper returns is a row of the table.
//   A model text belongs to the row whose NamePrefix it starts with, letter case ignored;
//   when several prefixes fit, the longest wins ("VXR1840" is 37, "VXR1820" is 48, every
//   "ZEB-Q..." text is 65). A text that fits no row is model 0.
//
// Identity reply (the controller's answer to 0x12 0x16 0x0D)
//   "<model name> Rev <version>" on its first line, for example "VXR7040 Rev 1.0c" or
//   "OS0000". The model name is the first word of the reply after leading blanks, tabs,
//   carriage returns and line feeds; the word ends at a blank, tab, carriage return, line
//   feed, comma or the end. It names a model only when it starts with 'A' to 'Z', has 2 to
//   31 characters, holds at least one digit, and uses only letters, digits, '-', '_' and
//   '.'. Anything else ("?", an empty reply, a bare "Rev 1.0") names no model.
//
// MAC addresses (BOOTP requests, network search)
//   Every controller's MAC is BOOTP_OUI, then its model id, then its serial number as a
//   16-bit big-endian value: 02:54:56:24:30:39 is a VXR7040 (36) with serial number 12345.
//   A MAC without BOOTP_OUI, a null pointer or a size below 6 give model 0 and serial
//   0xFFFFFFFF (unknown); a model byte that is not in the table gives model 0 and still
//   its serial number.
//
// PCI identifiers (the first two of the card's three identifiers)
//   The first is PCI_VENDOR_TERVO, the second the PciDevice of a table row; any other pair
//   is model 0. The third identifier (the card's revision) names nothing.
//
// Model ids the service treats specially (each has a row below, so the paths can be run):
//   254 MODEL_OS         no event set-up; shorter preparation before a firmware download
//    65, 49              no interrupt output over Ethernet (remote I/O units)
//    50, 51              no data records over PCI
//    37                  needs "DU 1\r" over PCI before it sends data records
//    36                  the suite checks for moving axes before a program download
//    33                  no pacing of serial download blocks

#include <cstddef>
#include <cstdint>

// ---- Model ids -------------------------------------------------------------------------

constexpr std::uint8_t MODEL_UNKNOWN = 0;
constexpr std::uint8_t MODEL_VXR1010 = 33;   // small serial/Ethernet controller, unpaced serial
constexpr std::uint8_t MODEL_VXR2040 = 34;   // 4-axis controller
constexpr std::uint8_t MODEL_VXR7040 = 36;   // 4-axis controller, axis check before download
constexpr std::uint8_t MODEL_VXR1840 = 37;   // PCI card, needs "DU 1\r"
constexpr std::uint8_t MODEL_VXR4080 = 40;   // 8-axis controller
constexpr std::uint8_t MODEL_VXR1800 = 48;   // PCI card
constexpr std::uint8_t MODEL_ZEB_R100 = 49;  // remote I/O unit, no Ethernet interrupts
constexpr std::uint8_t MODEL_VXR1850 = 50;   // PCI card without data records
constexpr std::uint8_t MODEL_VXR1851 = 51;   // PCI card without data records
constexpr std::uint8_t MODEL_ZEB_Q400 = 65;  // remote I/O unit ("ZEB-Q500" texts too)
constexpr std::uint8_t MODEL_OS = 254;       // operating-system (firmware-loading) mode
constexpr std::uint8_t MODEL_NONE = 255;     // never returned; clients treat it like 0

// The model text that a controller in its operating-system mode reports.
constexpr const char* MODEL_OS_NAME = "OS0000";

// Size of every model-name buffer: 31 characters and the NUL.
constexpr int kModelNameSize = 32;

// ---- The model table -------------------------------------------------------------------

// Links a model can be reached over (bits of TervoModel::Links).
enum TervoModelLink : std::uint8_t {
    LINK_ETHERNET = 0x01,
    LINK_SERIAL = 0x02,
    LINK_PCI = 0x04,
};

// How a model departs from the common behaviour (bits of TervoModel::Quirks). The service
// decides on the model ids themselves; the bits say the same for the simulator and tests.
enum TervoModelQuirk : std::uint8_t {
    QUIRK_NONE = 0x00,
    QUIRK_NO_ETH_INTERRUPTS = 0x01,    // no interrupt output over Ethernet
    QUIRK_NO_PCI_DATA_RECORDS = 0x02,  // no data records over PCI
    QUIRK_PCI_NEEDS_DU1 = 0x04,        // data records over PCI only after "DU 1\r"
    QUIRK_AXIS_CHECK = 0x08,           // moving axes refuse a program download
    QUIRK_UNPACED_SERIAL = 0x10,       // serial download blocks go without pauses
    QUIRK_OS_MODE = 0x20,              // operating-system mode: no events, no queries
};

// What a controller answers to "QZ": the layout of its data record, which is
// 4 + Qz1 x Qz4 + Qz2 + Qz3 bytes long (a 4-byte header, Qz2 general bytes, Qz3 I/O bytes and
// Qz1 axis blocks of Qz4 bytes each). The suite's map.xml places every item in such a record;
// its device for the model has exactly this length.
struct TervoRecordLayout {
    std::uint8_t Qz1;  // axis blocks in the record
    std::uint8_t Qz2;  // general bytes
    std::uint8_t Qz3;  // I/O bytes
    std::uint8_t Qz4;  // bytes per axis block
};

struct TervoModel {
    std::uint8_t Id;           // model id as the service reports it
    const char* Name;          // the model's name (what TervoGetModelIdStr writes)
    const char* NamePrefix;    // model texts that start with this are this model
    std::uint8_t Links;        // TervoModelLink bits
    std::uint16_t PciDevice;   // second PCI identifier of the card, 0 when no PCI card
    std::uint8_t Axes;         // number of axes the controller reports ("MG_BV")
    std::uint8_t Quirks;       // TervoModelQuirk bits
    const char* Description;   // one line for people
    TervoRecordLayout Record;  // its "QZ" answer (for a unit with variants: variant 1's)
};

// First PCI identifier of every card of the family.
constexpr std::uint16_t PCI_VENDOR_TERVO = 0x7E70;

// Remote-I/O units report one axis: clients refuse an axis count below 1.
inline constexpr TervoModel kTervoModels[] = {
    {MODEL_VXR1010,
     "VXR1010",
     "VXR10",
     LINK_ETHERNET | LINK_SERIAL,
     0,
     1,
     QUIRK_UNPACED_SERIAL,
     "Single-axis controller",
     {1, 40, 16, 36}},
    {MODEL_VXR2040,
     "VXR2040",
     "VXR20",
     LINK_ETHERNET | LINK_SERIAL,
     0,
     4,
     QUIRK_NONE,
     "Four-axis controller",
     {4, 40, 20, 36}},
    {MODEL_VXR7040,
     "VXR7040",
     "VXR7",
     LINK_ETHERNET | LINK_SERIAL,
     0,
     4,
     QUIRK_AXIS_CHECK,
     "Four-axis motion controller",
     {4, 40, 20, 36}},
    {MODEL_VXR1840,
     "VXR1840",
     "VXR184",
     LINK_PCI,
     0x1840,
     4,
     QUIRK_PCI_NEEDS_DU1,
     "Four-axis PCI card",
     {4, 40, 20, 36}},
    {MODEL_VXR4080,
     "VXR4080",
     "VXR40",
     LINK_ETHERNET | LINK_SERIAL,
     0,
     8,
     QUIRK_NONE,
     "Eight-axis controller",
     {8, 52, 20, 36}},
    {MODEL_VXR1800,
     "VXR1800",
     "VXR18",
     LINK_PCI,
     0x1800,
     2,
     QUIRK_NONE,
     "Two-axis PCI card",
     {2, 40, 20, 36}},
    {MODEL_ZEB_R100,
     "ZEB-R100",
     "ZEB-R",
     LINK_ETHERNET,
     0,
     2,
     QUIRK_NO_ETH_INTERRUPTS,
     "Remote I/O unit with two axes",
     {2, 32, 20, 28}},
    {MODEL_VXR1850,
     "VXR1850",
     "VXR1850",
     LINK_PCI | LINK_SERIAL,
     0x1850,
     4,
     QUIRK_NO_PCI_DATA_RECORDS,
     "Four-axis PCI card without data records",
     {4, 40, 20, 36}},
    {MODEL_VXR1851,
     "VXR1851",
     "VXR1851",
     LINK_PCI | LINK_SERIAL,
     0x1851,
     8,
     QUIRK_NO_PCI_DATA_RECORDS,
     "Eight-axis PCI card without data records",
     {8, 52, 20, 36}},
    {MODEL_ZEB_Q400,
     "ZEB-Q400",
     "ZEB-Q",
     LINK_ETHERNET,
     0,
     1,
     QUIRK_NO_ETH_INTERRUPTS,
     "Remote I/O unit with analog inputs",
     {0, 8, 52, 0}},
    {MODEL_OS,
     MODEL_OS_NAME,
     MODEL_OS_NAME,
     LINK_ETHERNET | LINK_SERIAL | LINK_PCI,
     0,
     0,
     QUIRK_OS_MODE,
     "Controller in operating-system mode",
     {0, 0, 0, 0}},
};
inline constexpr std::size_t kTervoModelCount = sizeof(kTervoModels) / sizeof(kTervoModels[0]);

// Remote-I/O units come in variants that differ in their banks, channels and encoders, and so
// in their data record. The third number of the "QZ" answer tells them apart; the suite then
// reads the map device of the catalogue's mapSet followed by MapSuffix. The smallest unit (48)
// keeps the catalogue's mapSet as it is. The unit that reports itself as "ZEB-Q500" has a
// catalogue entry of its own (model id 0x1041 there).
struct TervoModelVariant {
    std::uint8_t Id;       // model id of the unit
    std::uint8_t Variant;  // 1, 2, ...: how the simulator is told to be this variant
    const char* Name;      // the model text the unit reports
    const char*
        MapSuffix;  // added to the catalogue's mapSet; empty for a catalogue entry of its own
    TervoRecordLayout Record;  // its "QZ" answer
};

inline constexpr TervoModelVariant kTervoModelVariants[] = {
    {MODEL_ZEB_Q400, 1, "ZEB-Q400", "_1", {0, 8, 52, 0}},
    {MODEL_ZEB_Q400, 2, "ZEB-Q400", "_2", {0, 8, 68, 0}},
    {MODEL_ZEB_Q400, 3, "ZEB-Q400", "_3", {0, 8, 60, 0}},
    {MODEL_ZEB_Q400, 4, "ZEB-Q400", "_4", {0, 8, 64, 0}},
    {MODEL_ZEB_Q400, 5, "ZEB-Q500", "", {0, 8, 76, 0}},
    {MODEL_ZEB_Q400, 6, "ZEB-Q400", "", {0, 8, 48, 0}},
};

// The catalogue's model id of the "ZEB-Q500" texts of model 0x41.
constexpr int kZebQ500CatalogueId = 0x1041;

// The name TervoGetModelIdStr writes for model 0 and for ids outside the table.
constexpr const char* MODEL_UNKNOWN_NAME = "Unknown";

// ---- MAC addresses ---------------------------------------------------------------------

constexpr int kMacSize = 6;
// Vendor prefix of every controller's MAC address (locally administered, so it can never
// be a real vendor's). The BOOTP server answers only MACs that begin with it.
inline constexpr std::uint8_t BOOTP_OUI[3] = {0x02, 0x54, 0x56};

// ---- Firmware-mode command -------------------------------------------------------------
// The command that sends a controller into its firmware-update mode carries a guard value
// of two 16-bit words, so that no stray text can start a firmware update:
//   serial and PCI:  FIRMWARE_MODE_LETTER, the words in upper-case hex, a comma between,
//                    and a carriage return:               "Y7E7A,5EED\r"
//   Ethernet:        the two header bytes, then each word with CONTROLLER_HEX_PREFIX:
//                    0xFA 0x5E "$7E7A,$5EED\r"
constexpr std::uint16_t FIRMWARE_GUARD_WORD_1 = 0x7E7A;
constexpr std::uint16_t FIRMWARE_GUARD_WORD_2 = 0x5EED;
constexpr char FIRMWARE_MODE_LETTER = 'Y';
inline constexpr std::uint8_t FIRMWARE_ETH_HEADER[2] = {0xFA, 0x5E};
constexpr char CONTROLLER_HEX_PREFIX = '$';

// ---- The six functions the service uses ------------------------------------------------

// Writes the model name of an identity reply into model (cleared first, at most size-1
// characters). Nonzero when a name was written, 0 when the reply names none.
int TervoParseModelStrFromCtrlRV(const char* reply, char* model, int size);

// The model id of a model text; 0 when it fits no row (or is null).
std::uint8_t TervoGetModelIdFromStr(const char* model);

// The model id of a PCI card from its first two identifiers; 0 when unknown.
std::uint8_t TervoGetModelIdFromPciInfo(std::uint16_t first, std::uint16_t second);

// Writes the model's name into buffer (cleared first, at most size-1 characters):
// MODEL_UNKNOWN_NAME for 0 and for ids outside the table. Returns buffer (nullptr when
// there is no buffer or size is below 1).
char* TervoGetModelIdStr(std::uint8_t id, char* buffer, int size);

// The serial number in a MAC address; 0xFFFFFFFF when the MAC is not the family's.
std::uint32_t TervoGetSerialFromMac(const std::uint8_t* mac, int size);

// The model id in a MAC address; 0 when the MAC is not the family's or the id unknown.
std::uint8_t TervoGetModelIdFromMac(const std::uint8_t* mac, int size);

// ---- For the simulator and the tests ---------------------------------------------------

constexpr std::uint32_t SERIAL_UNKNOWN = 0xFFFFFFFF;
// Largest serial number a MAC address can carry.
constexpr std::uint32_t kMaxMacSerial = 0xFFFF;

// The table row of a model id, nullptr when the id has none.
const TervoModel* TervoFindModel(std::uint8_t id);

// A variant of a model, nullptr when the model has no such variant.
const TervoModelVariant* TervoFindModelVariant(std::uint8_t id, int variant);

// Writes the MAC address of a controller of this model and serial number (the serial cut
// to its low 16 bits) into mac[0..5].
void TervoMakeMac(std::uint8_t id, std::uint32_t serial, std::uint8_t* mac);

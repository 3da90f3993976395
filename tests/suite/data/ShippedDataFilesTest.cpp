// Our data files under data/ agree with one another and with the helper's model table. The
// readers fall back silently, so this is what keeps a typo from emptying a view.

#include "data/commands/CommandSetReader.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "data/records/DataRecordMap.h"
#include "data/DataFileDocument.h"
#include "data/TervoDataDir.h"
#include "tools/config/items/ConfigDefinitionFile.h"

#include "DataDirFixture.h"

#include "helper/TervoHelper.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <iterator>

#include <gtest/gtest.h>

namespace {

// Commands the suite sends or checks on its own; each needs an entry of its language.
const char* const kCommandsTheSuiteSends[] = {"DR", "TC", "ST", "MG", "QZ", "QP", "UL", "DL",
                                              "QU", "QD", "LA", "DA", "DM", "AB", "MO", "BN",
                                              "RS", "EO", "CF", "EI", "CW", "WH", "TM", "XQ"};
// The catalogue's model id of a variant holds the table's model id in its low byte.
constexpr int kVariantModelMask = 0xFF;

// Remote-I/O units name their map device by the third number of their "QZ" reply.
const char* const kRemoteIoSuffixes[] = {"_1", "_2", "_3", "_4"};

// Configuration items the tool handles by key; each needs a definition in "utility.xml".
const char* const kConfigKeysHandledByName[] = {"VF", "PF", "LZ", "EO", "GA", "BA", "MO", "MT",
                                                "SI", "SS", "AF", "DB", "AQ", "DH", "IA"};

// A block or item a Viewer panel reads, and how many bytes of it.
struct PanelRead {
    const char* key;  // after "<mapSet>:"
    // Counted from the key's own offset, not from the start of the record. A block of 24 bytes
    // found at offset 10 therefore needs a record of at least 34 bytes.
    int size;
};
// Every page reads the sample counter.
const PanelRead kEveryPage[] = {{"Header:Sample", 2}};
// "EI0" and "EO0" stand for one read of 8 bytes that starts at the named item and runs on over
// what follows it. The later items are looked up by name only through kDragMotionIo.
const PanelRead kMotionIo[] = {
    {"GeneralIo:I0", 2}, {"GeneralIo:O0", 2}, {"GeneralIo:EI0", 8}, {"GeneralIo:EO0", 8}};
const PanelRead kPlanes[] = {{"Coordinated:SPlane", 12}, {"Coordinated:TPlane", 12}};
// A block and an item with the same prefix are listed separately because each is looked up under
// its own key. The first row checks 24 bytes from the block's start, the second 4 bytes from
// wherever the map places the item.
const PanelRead kPage1[] = {{"GeneralStatus", 24}, {"GeneralStatus:AmplifierStatus", 4}};
const PanelRead kPage3[] = {{"GeneralIo", 16},    {"GeneralStatus:AmplifierStatus", 4},
                            {"Axis:AxisA", 36},   {"GeneralIo:AI2", 2},
                            {"GeneralIo:AO1", 2}, {"GeneralIo:AO2", 2}};
// Short because page 4 is also checked against kEveryPage, kMotionIo and kPlanes; only what those
// lists lack stands here. The same holds for kPage5 and kPage1.
const PanelRead kPage4[] = {{"GeneralStatus", 2}};
const PanelRead kPage5[] = {{"GeneralStatus", 12}};
const PanelRead kPage2[] = {{"GeneralStatus", 2},
                            {"MISC", 12},
                            {"GeneralIo", 36},
                            {"GeneralIo:DIn", 1},
                            {"GeneralIo:DOut", 2}};
// The remote-I/O units with three or more banks, and the 64-output unit, read 40 bytes of
// "GeneralIo"; the six-bank unit also banks 3 to 6 from "GeneralIo:Out3".
const PanelRead kPage2LongIo[] = {{"GeneralIo", 40}};
const PanelRead kPage2SixBanks[] = {{"GeneralIo:Out3", 8}};

// The keys the panels of each page put into their drag texts (the Watch and the Scope take
// them), without the axis keys, which depend on the model's axes.
const char* const kDragGeneralStatus[] = {"Header:Sample", "GeneralStatus:ThreadStatus",
                                          "GeneralStatus:ErrorCode"};
const char* const kDragMotionIo[] = {
    "GeneralIo",     "GeneralIo:I0",  "GeneralIo:I1",  "GeneralIo:O0",  "GeneralIo:O1",
    "GeneralIo:EI0", "GeneralIo:EI1", "GeneralIo:EI2", "GeneralIo:EI3", "GeneralIo:EI4",
    "GeneralIo:EI5", "GeneralIo:EI6", "GeneralIo:EI7", "GeneralIo:EO0", "GeneralIo:EO1",
    "GeneralIo:EO2", "GeneralIo:EO3", "GeneralIo:EO4", "GeneralIo:EO5", "GeneralIo:EO6",
    "GeneralIo:EO7"};
const char* const kDragPlanes[] = {"Coordinated:SPlane",           "Coordinated:SPlane:Status",
                                   "Coordinated:SPlane:SegCount",  "Coordinated:SPlane:Distance",
                                   "Coordinated:SPlane:FreeSpace", "Coordinated:TPlane",
                                   "Coordinated:TPlane:Status",    "Coordinated:TPlane:SegCount",
                                   "Coordinated:TPlane:Distance",  "Coordinated:TPlane:FreeSpace"};
const char* const kDragPage1[] = {
    "GeneralStatus:AmplifierStatus", "GeneralStatus:HandleA", "GeneralStatus:HandleB",
    "GeneralStatus:HandleC",         "GeneralStatus:HandleD", "GeneralStatus:HandleE",
    "GeneralStatus:HandleF",         "GeneralStatus:HandleG", "GeneralStatus:HandleH"};
const char* const kDragPage3[] = {"GeneralStatus:AmplifierStatus",
                                  "GeneralIo:I0",
                                  "GeneralIo:I1",
                                  "GeneralIo:O0",
                                  "GeneralIo:O1",
                                  "Axis:AxisA:Analog",
                                  "GeneralIo:AI2",
                                  "GeneralIo:AO1",
                                  "GeneralIo:AO2"};
// The remote-I/O status panel; on page 4 its counter rows are hidden and never dragged.
const char* const kDragRemoteStatus[] = {"Header:Sample", "GeneralStatus:ErrorCode",
                                         "GeneralStatus:Status"};
const char* const kDragCounters[] = {"MISC:Pulse", "MISC:ZC", "MISC:ZD"};
const char* const kDragRemoteIo[] = {"GeneralIo:DIn", "GeneralIo:DOut"};
// The analog channels; the 64-output unit has none and hides them.
const char* const kDragAnalog[] = {
    "GeneralIo:AI0", "GeneralIo:AI1", "GeneralIo:AI2", "GeneralIo:AI3",
    "GeneralIo:AI4", "GeneralIo:AI5", "GeneralIo:AI6", "GeneralIo:AI7",
    "GeneralIo:AO0", "GeneralIo:AO1", "GeneralIo:AO2", "GeneralIo:AO3",
    "GeneralIo:AO4", "GeneralIo:AO5", "GeneralIo:AO6", "GeneralIo:AO7"};
// The items of an axis the axis panels drag: the first eight in both layouts, hall input and
// user data in the 36-byte one.
const char* const kDragAxisItems[] = {"Status", "Switches", "StopCode",   "Reference",
                                      "Motor",  "Error",    "AuxPos",     "Velocity",
                                      "Torque", "Analog",   "HallStatus", "User"};
// Cuts kDragAxisItems by position: the first ten names end with "Analog", which leaves out
// "HallStatus" and "User". A new name must go behind "Analog" if the short layout lacks it, or
// this count must change with it.
constexpr int kDragItemsOfShortAxes = 10;

// The byte size of a field descriptor; 0 for groups.
int FieldSize(const RecordFieldDescriptor& descriptor)
{
    // Only DataByte takes its size from the descriptor's length; the other types have a fixed
    // width whatever length says. A DataByte of length 0 yields 0 just as a group does, and the
    // map test rejects that for a plain field.
    switch (descriptor.dataType) {
    case DataBit:
        return 1;
    case DataByte:
        return descriptor.length;
    case DataWord:
        return 2;
    case DataLong:
        return 4;
    default:
        return 0;
    }
}

// The tests share no results: gtest builds a new fixture for each one, and each test reads the
// files again through its own readers. The helpers are static and keep nothing between calls.
class ShippedDataFilesTest : public ::testing::Test
{
protected:
    // The record length the map gives a device (its "length" attribute).
    static int RecordLength(const QString& device)
    {
        // Parses the XML directly instead of asking DataRecordMap, so the length that field
        // offsets are measured against does not come from the reader under test. The file is
        // parsed anew on each call.
        QFile file(TervoDataFilePath(QStringLiteral("map.xml")));
        QDomDocument document;
        // An unreadable file gives 0, and so does a missing device or attribute further down,
        // since toInt() of an empty text is 0. No read of a positive size fits into 0 bytes, so
        // the callers' length checks fail rather than pass by accident.
        if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file)) return 0;
        return document.documentElement()
            .firstChildElement(device)
            .attribute(QStringLiteral("length"))
            .toInt();
    }
    // The devices a model's records can come from.
    static QStringList DevicesOf(const ControllerInfo& info)
    {
        // Compares the whole flag, without kVariantModelMask. Every other catalogue entry has a
        // single device, named exactly like its map set.
        if (info.flag != MODEL_ZEB_Q400) return {info.mapSet};
        // The unsuffixed device is the two-bank unit's ("QZ" third number 48).
        QStringList devices = {info.mapSet};
        // With the map set "M", the result is "M", "M_1", "M_2", "M_3" and "M_4". The page test
        // looks at these endings again to decide which longer reads apply, so the suffixes must
        // stay in step with it.
        for (const char* suffix : kRemoteIoSuffixes)
            devices.append(info.mapSet + QLatin1String(suffix));
        return devices;
    }
    // Checks each read in two steps: the key must exist in the table, then its last byte must lie
    // within the record. All failures are non-fatal, so one run reports every bad key of a device.
    static void ExpectReads(const RecordFieldTable& table, const QString& device, int length,
                            const PanelRead* reads, std::size_t count)
    {
        for (std::size_t index = 0; index < count; ++index) {
            const QString key = device + QLatin1Char(':') + QLatin1String(reads[index].key);
            const auto found = table.find(key);
            if (found == table.end()) {
                // Reported by hand and skipped, because the next check would dereference the end
                // iterator.
                ADD_FAILURE() << "no " << key.toStdString();
                continue;
            }
            // The sum is the first byte after the read, so equality is allowed: 2 bytes at offset
            // 4 end at 6 and fit a record of length 6.
            EXPECT_LE(found->second->offset + reads[index].size, length) << key.toStdString();
        }
    }
    // Every key is a field or block of the device.
    template <std::size_t N>
    static void ExpectKeys(const RecordFieldTable& table, const QString& device,
                           const char* const (&keys)[N])
    {
        for (const char* key : keys) {
            // The table holds keys with the device in front, such as "<device>:GeneralIo:I0",
            // while the lists leave it out so that one list serves several devices.
            EXPECT_EQ(table.count(device + QLatin1Char(':') + QLatin1String(key)), 1u)
                << "no " << device.toStdString() << ":" << key;
        }
    }
    // Takes the count from the array type, so a row added to a list is checked without a number to
    // update. The call inside has five arguments and so reaches the pointer overload, not this one
    // again.
    template <std::size_t N>
    static void ExpectReads(const RecordFieldTable& table, const QString& device, int length,
                            const PanelRead (&reads)[N])
    {
        ExpectReads(table, device, length, reads, N);
    }

    // Our "utility.xml", parsed.
    static QDomDocument ConfigDocument()
    {
        const std::optional<QDomDocument> document =
            ReadDataFileDocument(QLatin1String(kConfigDefinitionFileName));
        // A file that cannot be read becomes a null document, which avoids dereferencing an empty
        // optional. The tests then have to notice the lack of content themselves, which is why
        // they demand definitions and item rows.
        return document ? *document : QDomDocument();
    }

    // Built before the test body and destroyed after it, so it is in place before any reader in a
    // test opens a file.
    ScopedDataDir dataDir{ShippedDataDir()};
};

TEST_F(ShippedDataFilesTest, CatalogueHasAnExistingDefaultAndOneModelPerTableRow)
{
    const QList<ControllerInfo> infos = ListControllerInfos();
    ASSERT_FALSE(infos.isEmpty());
    EXPECT_FALSE(DefaultControllerInfo().name.isEmpty());
    for (const ControllerInfo& info : infos) {
        SCOPED_TRACE(info.name.toStdString());
        // Looks the entry up again by its own id. If two elements shared an id, the lookup could
        // return only one of them for both, and the other's name would differ.
        EXPECT_EQ(ControllerInfoById(info.flag).name, info.name) << "one element per model id";
        // Only the variant entry is reduced to its low byte; for example, 0x1A5 would become 0xA5.
        // Other flags are used as they are.
        const int modelId =
            info.flag == kZebQ500CatalogueId ? (info.flag & kVariantModelMask) : info.flag;
        const TervoModel* model = TervoFindModel(static_cast<std::uint8_t>(modelId));
        // Fatal, since the name and axis checks below dereference the model.
        ASSERT_NE(model, nullptr) << "flag " << info.flag << " is no model of the helper's table";
        // Skipped for an id the mask has changed: that entry has a name of its own, while the
        // table row carries the name of the base model.
        if (info.flag == modelId) {
            EXPECT_EQ(info.name, QLatin1String(model->Name));
        }
        EXPECT_EQ(info.maxAxis, model->Axes) << "\"MG_BV\" answers the table's axis count";
        EXPECT_FALSE(info.codeSet.isEmpty());
        EXPECT_FALSE(info.mapSet.isEmpty());
        EXPECT_GE(info.maxAxis, 1) << "the connection page refuses an axis count below 1";
        EXPECT_LE(info.maxDrRate, 10) << "the Viewer asks for 10 (8 on PCI)";
    }
    // An id without an element yields an entry with an empty name. An element added for this id
    // would replace the defaults.
    EXPECT_TRUE(ControllerInfoById(MODEL_OS).name.isEmpty()) << "the OS mode takes the defaults";
    // These are the page numbers the switch in the Viewer page test knows. If no model used one of
    // them, that page's read and drag lists would go unchecked without any failure.
    for (const int watchId : {1, 2, 3, 4, 5}) {
        bool found = false;
        for (const ControllerInfo& info : infos)
            found = found || info.watchId == watchId;
        EXPECT_TRUE(found) << "no model shows Viewer page " << watchId;
    }
}

TEST_F(ShippedDataFilesTest, EveryCodeSetExistsAndNamesOnlyKnownEntries)
{
    // The file is read twice on purpose: the reader gives the entries it understood, the plain
    // document below gives the names as written. Comparing both shows names the reader dropped.
    CommandSetReader reader(QStringLiteral("codeset.xml"));
    reader.Load();
    QFile file(TervoDataFilePath(QStringLiteral("codeset.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    ASSERT_TRUE(document.setContent(&file));
    for (const ControllerInfo& info : ListControllerInfos()) {
        SCOPED_TRACE(info.codeSet.toStdString());
        const QDomElement codeSet = document.documentElement().firstChildElement(info.codeSet);
        ASSERT_FALSE(codeSet.isNull()) << "no code set " << info.codeSet.toStdString();
        // Walks the types by number, so it relies on the values from CommandTypeKeyword to
        // CommandTypeSubroutine being consecutive. A type added outside this range would not be
        // checked.
        for (int type = CommandTypeKeyword; type <= CommandTypeSubroutine; ++type) {
            // Empty parts are dropped, so "DR,,TC" counts as two names. White space around a name
            // stays in and is trimmed only for the failure message.
            const QStringList names = codeSet.firstChildElement(CommandTypeTag(type))
                                          .text()
                                          .split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString& name : names)
                EXPECT_EQ(reader.Find(name).type, type) << name.trimmed().toStdString();
            // Catches a name that is defined but does not come back as an entry of this set: with
            // 40 names listed, 39 entries fail here.
            EXPECT_EQ(reader.EntriesOf(info.codeSet, type).size(), names.size());
        }
        QStringList operators;
        for (const CommandEntry& entry : reader.EntriesOf(info.codeSet, CommandTypeOperator))
            operators.append(entry.key);
        // Tested against the operators of this code set, not the reader's whole list, because a
        // command may be defined and still be absent from one model's set.
        for (const char* command : kCommandsTheSuiteSends)
            EXPECT_TRUE(operators.contains(QLatin1String(command))) << command;
    }
    for (const QString& key : reader.Operators()) {
        const CommandEntry entry = reader.Find(key);
        // The operand is optional. When it is given, it must itself be an entry of type operand,
        // not merely a known name.
        if (!entry.operand.isEmpty()) {
            EXPECT_EQ(reader.Find(entry.operand).type, CommandTypeOperand) << key.toStdString();
        }
    }
    EXPECT_FALSE(reader.ReadGroups().isEmpty());
}

// The Editor's Output dock loads an entry's reference page from the common reference folder
// while the command is typed; the help viewer finds the same page by the help key. A page that
// does not resolve leaves the dock's help empty without a word.
TEST_F(ShippedDataFilesTest, EveryEntryWithHelpHasAReferencePageThatResolves)
{
    CommandSetReader reader(QStringLiteral("codeset.xml"));
    reader.Load();
    const QString reference = TervoDataDir() + QStringLiteral("/doc/comref/");
    int pages = 0;
    // Holds pointers to the reader's own lists, so no list is copied and the reader must outlive
    // the loop. The lists span all code sets, which checks each entry once instead of once per
    // model.
    for (const QStringList* keys : {&reader.Keywords(), &reader.Functions(), &reader.Operators(),
                                    &reader.Operands(), &reader.Subroutines()}) {
        for (const QString& key : *keys) {
            const CommandEntry entry = reader.Find(key);
            if (entry.helpKey.isEmpty()) {
                // The two fields go together: an entry without a help key must not name a page
                // either, since the help viewer could not find it by key.
                EXPECT_TRUE(entry.refPage.isEmpty()) << key.toStdString();
                continue;
            }
            ASSERT_FALSE(entry.refPage.isEmpty()) << key.toStdString();
            // Keeps both ways to a page in agreement. A help key "DR" demands the reference page
            // "DR.html".
            EXPECT_EQ(entry.refPage, entry.helpKey + QStringLiteral(".html")) << key.toStdString();
            QFile page(reference + entry.refPage);
            ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
            // Each page is titled with the entry's name and description.
            const QString name = entry.type == CommandTypeSubroutine ? entry.display : entry.key;
            // The name and description are escaped before the search because the page is HTML: a
            // description with "&" has to appear as "&amp;". The heading's end tag is left out of
            // the search, so further text may follow the description. Subroutines are titled with
            // their display text, the other types with their key.
            EXPECT_TRUE(QString::fromLatin1(page.readAll())
                            .contains(QStringLiteral("<h1>") + name.toHtmlEscaped() +
                                      QStringLiteral(": ") + entry.description.toHtmlEscaped()))
                << key.toStdString();
            ++pages;
        }
    }
    // Without this, a data file in which every help key was empty would pass, as the loop would
    // skip each entry.
    EXPECT_GT(pages, 0);
}

// The groups the command helper's tool bar shows, and the entries the completion and the helper
// meet in every code set: each argument class, the axis and value letters, prefixes of one
// another, Terminal-only and program-only entries.
TEST_F(ShippedDataFilesTest, EveryCodeSetGroupsItsEntriesAndHoldsEveryCompletionCase)
{
    CommandSetReader reader(QStringLiteral("codeset.xml"));
    reader.Load();
    QSet<QString> groups;
    QStringList defaults;
    for (const CommandGroupEntry& group : reader.ReadGroups()) {
        groups.insert(group.key);
        if (group.isDefault) defaults.append(group.key);
    }
    // Comparing the whole list checks the number as well as the name: no default group, or a
    // second one, fails just like a wrong one.
    EXPECT_EQ(defaults, QStringList{QStringLiteral("motion")});
    EXPECT_TRUE(groups.contains(QStringLiteral("ToolBarHide")));

    for (const ControllerInfo& info : ListControllerInfos()) {
        SCOPED_TRACE(info.codeSet.toStdString());
        QList<CommandEntry> all;
        for (int type = CommandTypeKeyword; type <= CommandTypeSubroutine; ++type)
            all += reader.EntriesOf(info.codeSet, type);
        QSet<int> classes;
        QSet<QString> axisValueLetters;  // "xv", "yv", "wv", "xe", "xs" ...
        bool brackets = false, terminalOnly = false, programOnly = false;
        for (const CommandEntry& entry : all) {
            // Operands get no menu entry; the routines go to the default group.
            if (entry.type != CommandTypeOperand && entry.type != CommandTypeSubroutine) {
                // An entry whose group is not declared fails here, as it would belong to no group
                // that ReadGroups lists.
                EXPECT_TRUE(groups.contains(entry.group)) << entry.key.toStdString();
            }
            if (entry.type == CommandTypeOperator) classes.insert(entry.argumentClass);
            // Records each pair of an axis and a value letter that occur in the same append text,
            // in whatever order. A text holding "x", "y" and "v" adds both "xv" and "yv".
            const char axes[] = {'x', 'y', 'w'};
            const char values[] = {'v', 'e', 's'};
            for (char axis : axes) {
                for (char value : values) {
                    if (entry.append.contains(QLatin1Char(axis)) &&
                        entry.append.contains(QLatin1Char(value)))
                        axisValueLetters.insert(QString(QLatin1Char(axis)) + QLatin1Char(value));
                }
            }
            // The three flags only gather evidence over the whole set: one matching entry is
            // enough, and later entries cannot clear a flag.
            brackets |= entry.bFlag;
            terminalOnly |= !entry.embedded;
            programOnly |= !entry.command;
        }
        // These are the kinds that must occur in each set, not the full range of allowed ones; an
        // operator of another kind does not fail.
        for (int kind : {1, 6, 7, 8, 9, 11})
            EXPECT_TRUE(classes.contains(kind)) << "no operator of argument kind " << kind;
        for (const char* letters : {"xv", "yv", "wv", "xe", "xs", "ye"})
            EXPECT_TRUE(axisValueLetters.contains(QLatin1String(letters))) << letters;
        EXPECT_TRUE(brackets);
        EXPECT_TRUE(terminalOnly);
        EXPECT_TRUE(programOnly);
        // Both orders of each pair are tried, since the shorter pattern may stand before or after
        // the longer one. Equal patterns are excluded so that an entry does not count as its own
        // prefix. The casts give the list a single element type.
        for (int type : {int(CommandTypeFunction), int(CommandTypeOperand)}) {
            bool prefix = false;
            for (const CommandEntry& a : reader.EntriesOf(info.codeSet, type)) {
                for (const CommandEntry& b : reader.EntriesOf(info.codeSet, type))
                    prefix |= a.pattern != b.pattern && b.pattern.startsWith(a.pattern);
            }
            EXPECT_TRUE(prefix) << "no pattern of type " << type << " begins another";
        }
        for (const char* routine : {"AMPERR", "COMINT", "MCTIME", "SERERR", "TCPERR"})
            EXPECT_EQ(reader.Find(QLatin1String(routine)).type, int(CommandTypeSubroutine));
    }
    EXPECT_EQ(reader.Find(QStringLiteral("HX")).argumentClass, 6);  // a thread, not an input
}

TEST_F(ShippedDataFilesTest, EveryModelsRecordLengthIsWhatItsQzAnswerAnnounces)
{
    const auto lengthOf = [](const TervoRecordLayout& qz) {
        // The 4 bytes are the record header, which the sample counter follows. Only Qz1 and Qz4
        // are multiplied; Qz2 and Qz3 are added as sizes. With Qz1 = 2, Qz4 = 36, Qz2 = 50 and Qz3
        // = 20, the length would be 4 + 72 + 50 + 20 = 146.
        return 4 + qz.Qz1 * qz.Qz4 + qz.Qz2 + qz.Qz3;
    };
    for (const ControllerInfo& info : ListControllerInfos()) {
        SCOPED_TRACE(info.name.toStdString());
        // Applied to every entry here, unlike in the catalogue test. An id that fits into one byte
        // comes through unchanged, and the variant entry arrives at its base model's row.
        const int modelId = info.flag & kVariantModelMask;
        const TervoModel* model = TervoFindModel(static_cast<std::uint8_t>(modelId));
        ASSERT_NE(model, nullptr);
        bool hasVariants = false;
        for (const TervoModelVariant& variant : kTervoModelVariants) {
            if (variant.Id != modelId) continue;
            // Set before the variant is sorted out below. Otherwise a model whose variants all
            // belong to the other catalogue entry would be compared with the plain table record as
            // well.
            hasVariants = true;
            // A variant of another model text is the catalogue entry of its own.
            const bool ownEntry =
                QString::fromLatin1(variant.Name) != QString::fromLatin1(model->Name);
            // Splits the variants of one model id between two catalogue entries: those with the
            // model's own name are checked against the base entry, those with a different name
            // against the variant entry. Each is thus looked up under the right map set.
            if (ownEntry != (info.flag == kZebQ500CatalogueId)) continue;
            const QString device = info.mapSet + QLatin1String(variant.MapSuffix);
            EXPECT_EQ(RecordLength(device), lengthOf(variant.Record)) << device.toStdString();
        }
        if (!hasVariants) {
            // Used only when the table lists no variant; then the model's own record describes the
            // single device.
            EXPECT_EQ(RecordLength(info.mapSet), lengthOf(model->Record))
                << info.mapSet.toStdString();
        }
    }
}

TEST_F(ShippedDataFilesTest, EveryMapDeviceHoldsItsFieldsAndHasNoTypeCycle)
{
    DataRecordMap map(QStringLiteral("map.xml"));
    const QList<MapDeviceEntry> devices = map.ListDevices();
    ASSERT_FALSE(devices.isEmpty());
    for (const MapDeviceEntry& device : devices) {
        SCOPED_TRACE(device.name.toStdString());
        RecordFieldTable table;
        // A default ControllerInfo and no trimming give the device as the file describes it,
        // independent of any model, so devices that no catalogue entry uses are covered too.
        const QStringList keys = map.Read(device.name, table, ControllerInfo(), false);
        ASSERT_FALSE(keys.isEmpty());
        // The returned list keeps a repeated key twice while the table can hold it once, so 51
        // keys against 50 table entries reveal one duplicate.
        EXPECT_EQ(std::size_t(keys.size()), table.size()) << "a key used twice";
        const int length = RecordLength(device.name);
        EXPECT_GT(length, 4);
        EXPECT_LE(length, 450) << "a record travels in one controller packet";
        int end = 0;
        // Declared per device, because the same scope text may well occur in several devices.
        // Entries without a scope text are left out, or all of them would count as duplicates of
        // each other.
        QSet<QString> scopes;
        for (const auto& [key, descriptor] : table) {
            // The Scope and the Watch know an item by its scope text.
            if (!descriptor->scope.isEmpty()) {
                EXPECT_FALSE(scopes.contains(descriptor->scope))
                    << "scope text used twice: " << key.toStdString();
                scopes.insert(descriptor->scope);
            }
            EXPECT_GE(descriptor->offset, 0) << key.toStdString();
            // A type's scope text with an "n" but no nData would send a NUL to the controller.
            EXPECT_FALSE(descriptor->scope.contains(QChar())) << key.toStdString();
            // Finds the end of the furthest field; groups have no size of their own and are passed
            // over. A DataLong at offset 36 moves the end to 40, so the record must be at least 40
            // bytes long.
            if (descriptor->kind == KindField || descriptor->kind == KindTypedField)
                end = std::max(end, descriptor->offset + FieldSize(*descriptor));
            // Only plain fields must have a size. A typed field may yield 0 here without failing.
            if (descriptor->kind == KindField) {
                EXPECT_GT(FieldSize(*descriptor), 0) << key.toStdString();
            }
        }
        EXPECT_LE(end, length) << "a field lies beyond the record";
        // Fatal, because at() would throw for a missing key in the two checks below.
        ASSERT_TRUE(table.count(device.name + QStringLiteral(":Header:Sample")));
        EXPECT_EQ(table.at(device.name + QStringLiteral(":Header:Sample"))->scope,
                  QStringLiteral("TIME"));
        EXPECT_EQ(table.at(device.name + QStringLiteral(":Header:Sample"))->offset, 4)
            << "the sample counter follows the record header";
    }
}

TEST_F(ShippedDataFilesTest, EveryModelsDeviceHoldsWhatItsViewerPageReads)
{
    DataRecordMap map(QStringLiteral("map.xml"));
    for (const ControllerInfo& info : ListControllerInfos()) {
        for (const QString& device : DevicesOf(info)) {
            SCOPED_TRACE(device.toStdString());
            // New for each device, so a key read for one variant cannot satisfy the checks of the
            // next.
            RecordFieldTable table;
            // The Viewer reads the whole map, untrimmed.
            ASSERT_FALSE(map.Read(device, table, info, false).isEmpty())
                << "no map device " << device.toStdString();
            const int length = RecordLength(device);
            ExpectReads(table, device, length, kEveryPage);
            // Picks only what is particular to one page. The lists shared by several pages follow
            // after the switch, so a new page number needs a case here and a decision in each
            // condition below.
            switch (info.watchId) {
            case 1:
                ExpectReads(table, device, length, kPage1);
                break;
            case 2:
                ExpectReads(table, device, length, kPage2);
                break;
            case 3:
                ExpectReads(table, device, length, kPage3);
                break;
            case 4:
                ExpectReads(table, device, length, kPage4);
                break;
            case 5:
                ExpectReads(table, device, length, kPage5);
                break;
            default:
                ADD_FAILURE() << "no Viewer page for watchId " << info.watchId;
            }
            if (info.watchId == 1 || info.watchId == 4 || info.watchId == 5) {
                ExpectReads(table, device, length, kMotionIo);
                ExpectReads(table, device, length, kPlanes);
                ExpectKeys(table, device, kDragMotionIo);
            }
            // Wider than the condition above: page 3 must offer the plane keys for dragging,
            // though its plane blocks are not checked for the 12-byte reads.
            if (info.watchId != 2) ExpectKeys(table, device, kDragPlanes);
            if (info.watchId == 1 || info.watchId == 3 || info.watchId == 5)
                ExpectKeys(table, device, kDragGeneralStatus);
            if (info.watchId == 1) ExpectKeys(table, device, kDragPage1);
            if (info.watchId == 3) ExpectKeys(table, device, kDragPage3);
            if (info.watchId == 2 || info.watchId == 4)
                ExpectKeys(table, device, kDragRemoteStatus);
            if (info.watchId == 2) {
                ExpectKeys(table, device, kDragCounters);
                ExpectKeys(table, device, kDragRemoteIo);
                const bool q = info.flag == kZebQ500CatalogueId;
                if (!q) ExpectKeys(table, device, kDragAnalog);
                // The unsuffixed device and "_4" are left out, so for them the 36 bytes of
                // "GeneralIo" in kPage2 are enough.
                if (q || device.endsWith(QLatin1String("_1")) ||
                    device.endsWith(QLatin1String("_2")) || device.endsWith(QLatin1String("_3")))
                    ExpectReads(table, device, length, kPage2LongIo);
                if (device.endsWith(QLatin1String("_3")))
                    ExpectReads(table, device, length, kPage2SixBanks);
            }
            // Page 4 belongs to the short axis layout. This size also decides below where "Analog"
            // must lie and how many drag items are expected.
            const int axisSize = info.watchId == 4 ? 28 : 36;
            // Page 2 is excluded in the condition, so its models pass without axis blocks although
            // the catalogue demands an axis count of at least 1.
            for (int axis = 0; axis < info.maxAxis && info.watchId != 2; ++axis) {
                const QString key =
                    device + QStringLiteral(":Axis:Axis") + QChar(QLatin1Char('A' + axis));
                // Fatal, as the offset is taken with at() right after. Axis 0 gives "AxisA" and
                // axis 7 gives "AxisH".
                ASSERT_TRUE(table.count(key)) << key.toStdString();
                EXPECT_LE(table.at(key)->offset + axisSize, length);
                EXPECT_TRUE(table.count(key + QStringLiteral(":Status")));
                EXPECT_TRUE(table.count(key + QStringLiteral(":Switches")));
                EXPECT_TRUE(table.count(key + QStringLiteral(":Analog")));
                // Compares the distance within the axis block, so it holds wherever the axis lies
                // in the record. In the short layout, 26 leaves the last 2 of the 28 bytes for
                // "Analog"; in the long one, it starts at 28 of 36.
                EXPECT_EQ(table.at(key + QStringLiteral(":Analog"))->offset - table.at(key)->offset,
                          axisSize == 36 ? 28 : 26);
                const int dragItems =
                    axisSize == 36 ? int(std::size(kDragAxisItems)) : kDragItemsOfShortAxes;
                for (int item = 0; item < dragItems; ++item) {
                    const QString itemKey =
                        key + QLatin1Char(':') + QLatin1String(kDragAxisItems[item]);
                    EXPECT_TRUE(table.count(itemKey)) << itemKey.toStdString();
                }
            }
            // The Source tool's trimmed read gives no axis beyond the model's.
            map.Read(device, table, info, true);
            // The letter after the model's last axis: with 4 axes this is "AxisE". The trimmed
            // read uses the table that the untrimmed one has filled, so an axis left over from the
            // first read would fail here as well.
            const QString beyond =
                device + QStringLiteral(":Axis:Axis") + QChar(QLatin1Char('A' + info.maxAxis));
            EXPECT_EQ(table.count(beyond), 0u);
        }
        // The base device of a remote-I/O unit is listed too, for a variant the suite does not know.
        RecordFieldTable table;
        EXPECT_FALSE(map.Read(info.mapSet, table, info, false).isEmpty())
            << info.mapSet.toStdString();
    }
}

}  // namespace

TEST_F(ShippedDataFilesTest, ConfigurationItemsAreWellFormedAndCoverTheKeysTheToolHandles)
{
    // The definitions are independent of any model; which of them a model shows is the matter of
    // the layout test that follows.
    const QList<ConfigItem> definitions = ReadConfigDefinitions(ConfigDocument());
    ASSERT_FALSE(definitions.isEmpty());
    // Controller commands are upper case; lower-case letters are the placeholders alone.
    const QRegularExpression axisTemplate(QStringLiteral("^[^a-z]*([xs][^a-z]*)*$"));
    // The two patterns differ only in the lower-case letters they admit. "MG _VFx" passes the axis
    // pattern and fails this one, "VF v" does the reverse, and a text without lower-case letters
    // passes both.
    const QRegularExpression otherTemplate(QStringLiteral("^[^a-z]*([vi][^a-z]*)*$"));
    QSet<QString> keys;
    for (const ConfigItem& item : definitions) {
        SCOPED_TRACE(item.key.toStdString());
        EXPECT_FALSE(keys.contains(item.key)) << "one definition per key";
        keys.insert(item.key);
        EXPECT_FALSE(item.text.isEmpty());
        const QRegularExpression& pattern = item.IsAxisLike() ? axisTemplate : otherTemplate;
        EXPECT_TRUE(pattern.match(item.get).hasMatch()) << item.get.toStdString();
        EXPECT_TRUE(pattern.match(item.set).hasMatch()) << item.set.toStdString();
        if (item.IsAxisLike()) {
            // Without the "x", the query would be the same text for every axis.
            EXPECT_TRUE(item.get.contains(QLatin1Char('x')));
        }
        // A definition with this array type has to bring a query along; with other types the query
        // may be empty.
        if (item.arrayType == QLatin1String("?")) {
            EXPECT_FALSE(item.arrayQuery.isEmpty());
        }
    }
    for (const char* key : kConfigKeysHandledByName)
        EXPECT_TRUE(keys.contains(QLatin1String(key))) << key;
    // "PF=2" would be a variable assignment in the controller's language.
    for (const ConfigItem& item : definitions) {
        // Demands the exact text with a space between command and value: the key "PF" must have
        // "PF v". "EO" is the one reserved key exempt from this form.
        if (item.kind == ConfigKindReserved && item.key != QLatin1String("EO")) {
            EXPECT_EQ(item.set, item.key + QStringLiteral(" v"));
        }
    }
}

TEST_F(ShippedDataFilesTest, EveryModelHasAConfigurationLayoutWithHelpPages)
{
    const QDomDocument document = ConfigDocument();
    const QList<ConfigItem> definitions = ReadConfigDefinitions(document);
    // Every refCheck of our layouts is met by this revision text.
    const QString everyRevision = QStringLiteral("Rev 1.0c cer");
    for (const ControllerInfo& info : ListControllerInfos()) {
        SCOPED_TRACE(info.name.toStdString());
        int itemRows = 0;
        // The section numbers run without gaps between the two constants. The rows are chosen by
        // the model's name, so a name that differs between catalogue and layout would show up as
        // zero item rows at the end.
        for (int section = kFirstConfigSection; section <= kLastConfigSection; ++section) {
            for (const ConfigItem& row :
                 ReadDisplayRows(document, info.name, everyRevision, section, definitions)) {
                if (row.IsItem()) ++itemRows;
                // ConfigKindReserved is compared with a section number here and with an item's
                // kind below. Items of that kind are accepted only in the section of the same
                // number.
                if (section != ConfigKindReserved && row.IsItem()) {
                    EXPECT_NE(row.kind, ConfigKindReserved) << "special items are not rows";
                }
                if (row.kind == ConfigKindPlane) {
                    // A plane row makes sense only for a model whose catalogue entry has planes;
                    // the imaginary axes below follow the same rule.
                    EXPECT_GT(info.maxPlane, 0);
                }
                if (row.kind == ConfigKindImaginary) {
                    EXPECT_GT(info.maxImagine, 0);
                }
                if (row.helpKey.isEmpty()) continue;
                // These pages lie in a folder per code set, not in the common reference folder.
                // Models with different code sets thus need their own copy of the page for the
                // same help key.
                const QString page = TervoDataDir() + QStringLiteral("/doc/") + info.codeSet +
                                     QLatin1Char('/') + row.helpKey + QStringLiteral(".html");
                EXPECT_TRUE(QFileInfo(page).isFile()) << page.toStdString();
            }
        }
        // Counted over all sections, so a single section may be empty, but a model without any
        // item row fails.
        EXPECT_GT(itemRows, 0);
    }
}

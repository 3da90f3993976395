/*
 * Fills the command table with what a configuration client asks for: stored parameters, brushless
 * axes, identification, burns and format operands. RegisterStore reads the definition file, picks
 * items by what the table already holds, and shares one ParameterStore among the handlers it
 * registers, so this has to run after the other command families. A statement first meets the
 * claim function, which turns it into a "cfg:<key>" name; the handler of that name claims the text
 * again to find its item and runs it. The operands read the controller state at the moment of the
 * call.
 */
#include "sim/config/ConfigCommands.h"

#include <algorithm>
#include <memory>

#include <QDomDocument>
#include <QString>

#include "data/DataFileDocument.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "sim/ErrorTable.h"
#include "sim/config/ParameterStore.h"
#include "sim/language/VariableCommands.h"
#include "tools/config/items/ConfigDefinitionFile.h"

namespace ctlsim {

namespace {

// Claimed statements run under "cfg:<key>", a name no statement of the controller's own has.
constexpr const char* kClaimPrefix = "cfg:";
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kBrushlessKey = "BA";
// Items the simulator accepted before without keeping their value: the store keeps them now,
// and still takes them on every model (the service ends a firmware download with "DH0;BN").
constexpr const char* kTakenOver[] = {"DH"};
// The remote-I/O model names the resolution of its analog inputs in its identification.
constexpr std::uint8_t kRemoteIoModelId = 0x41;
constexpr const char* kAnalogInputsLine = "analog inputs = 12 bits range 0 to 5";

// What items answer before they are written, where "0" would not be a value the controller has.
const std::pair<const char*, const char*> kDefaults[] = {
    {"IA", "192,168,0,40"}, {"CC", "9600,0,1,0"}, {"SS", "0,0,0,0,0"},
    {"SI", "0,0,0,0,0,0"},  {"MT", "1"},          {"AQ", "1"},
};

// Gives one byte per character, which suits the store: it sorts its items by the first byte of
// their forms.
std::string Latin1(const QString& text)
{
    return text.toLatin1().toStdString();
}

// A key listed in kTakenOver goes to the store even when a handler exists, and RegisterStore marks
// its item Everywhere, so the layout check does not refuse it.
bool TakenOver(const std::string& key)
{
    for (const char* name : kTakenOver)
        if (key == name) return true;
    return false;
}

// Whether the store keeps an item: one no handler runs yet, or an axis-like one whose filled-in
// forms ("VST=?") no handler's name rule reaches.
bool StoreKeeps(const CommandTable& table, const ConfigItem& item, bool& delegate)
{
    // Cleared first, so that each early return leaves the caller with a defined answer.
    delegate = false;
    if (item.readOnly) return false;  // its get form is a query the controller answers anyway
    const std::string key = Latin1(item.key);
    const CommandHandler* existing = table.Find(key);
    if (!existing || TakenOver(key)) return true;
    // The set form must hold an 'x' because a delegate is called with the axis letter in front of
    // the value; without a letter there would be nothing to hand over.
    if (item.IsAxisLike() && !table.IsAxisCommand(key) && item.set.contains(QLatin1Char('x'))) {
        delegate = true;
        return true;
    }
    return false;
}

// The keys of the items the model's table shows under a revision text.
ParameterStore::LayoutKeys LayoutKeysOf(const QDomDocument& document, const QString& modelName,
                                        const QList<ConfigItem>& definitions)
{
    // Captured by value because the store calls this after RegisterStore has returned. Copies of a
    // QDomDocument share one tree, so the copy is cheap.
    return [document, modelName, definitions](const std::string& revision) {
        std::set<std::string> keys;
        for (int section = kFirstConfigSection; section <= kLastConfigSection; ++section) {
            const QList<ConfigItem> rows = ReadDisplayRows(
                document, modelName, QString::fromLatin1(revision.c_str()), section, definitions);
            // Rows that are no items give no key, and the set merges a key that several sections
            // show.
            for (const ConfigItem& row : rows)
                if (row.IsItem()) keys.insert(Latin1(row.key));
        }
        return keys;
    };
}

void RegisterStore(CommandTable& table, const SimModel& model)
{
    const std::optional<QDomDocument> document =
        ReadDataFileDocument(QLatin1String(kConfigDefinitionFileName));
    // Without the definitions neither the store nor "BA" is registered; the identification, the
    // burns and the operands still are.
    if (!document) return;
    const QList<ConfigItem> definitions = ReadConfigDefinitions(*document);
    // The two vectors run in step: delegates[n] belongs to items[n], and n becomes the item's
    // index in the store. A skipped definition must therefore add to neither.
    std::vector<ParameterStore::Item> items;
    std::vector<const CommandHandler*> delegates;
    for (const ConfigItem& definition : definitions) {
        bool delegate = false;
        if (!StoreKeeps(table, definition, delegate)) continue;
        ParameterStore::Item item;
        item.Key = Latin1(definition.key);
        item.Section = definition.section;
        item.Get = Latin1(definition.get);
        item.Set = Latin1(definition.set);
        item.IsArray = !definition.arrayType.isEmpty();
        item.Everywhere = TakenOver(item.Key);
        // Other arrays leave the query empty, and MatchItem skips an empty query.
        if (definition.arrayType == QLatin1String("?"))
            item.ArrayQuery = Latin1(definition.arrayQuery);
        items.push_back(item);
        delegates.push_back(delegate ? table.Find(item.Key) : nullptr);
    }
    const QString modelName = ControllerInfoById(model.CatalogueId).name;
    // Shared, because the claim function and the handlers all hold it; it lives as long as the
    // last of them.
    auto store = std::make_shared<ParameterStore>(std::move(items),
                                                  LayoutKeysOf(*document, modelName, definitions));
    // The handlers are copied into the store here, before the Register calls below change the
    // table these pointers came from.
    for (std::size_t index = 0; index < delegates.size(); ++index)
        if (delegates[index]) store->SetDelegate(static_cast<int>(index), *delegates[index]);
    for (const auto& entry : kDefaults)
        store->SetDefault(entry.first, entry.second);

    // The handler is not tied to its item but claims the statement again, so items with the same
    // key can share one name. Args must hold the whole statement here, not just what follows the
    // key.
    for (const ParameterStore::Item& item : store->Items()) {
        table.Register(kClaimPrefix + item.Key, [store](CommandCall& call) {
            store->Run(store->Claim(TrimBlanks(call.Args)), call);
        });
    }
    table.RegisterClaim([store](const std::string& command) {
        const int index = store->Claim(TrimBlanks(command));
        // An empty name tells the table that the store does not want the statement.
        return index < 0 ? std::string()
                         : kClaimPrefix + store->Items()[static_cast<std::size_t>(index)].Key;
    });

    // At least one axis, and no more than there are axis variables: a MaxAxis of 0 gives 1.
    const int axes = std::min(std::max(model.MaxAxis, 1), kAxisVariableCount);
    table.Register(kBrushlessKey, [store, axes](CommandCall& call) {
        const std::string args = TrimBlanks(call.Args);
        if (args.empty()) return;
        const bool none = args == "N";
        if (!none) {
            // The letters are checked before the first write, so a refused command changes
            // nothing. With four axes 'A' to 'D' pass, while "AE" and "A,B" are refused.
            for (char letter : args)
                if (letter < 'A' || letter >= 'A' + axes) return call.Refuse(ERROR_BAD_ARGUMENT);
        }
        // Writes every axis, not just those named, so that earlier choices are cleared: with four
        // axes "AC" stores 1, 0, 1, 0 and "N" stores four zeros.
        for (int index = 0; index < axes; ++index) {
            const char letter = static_cast<char>('A' + index);
            const bool brushless = !none && args.find(letter) != std::string::npos;
            store->SetValue(kBrushlessKey, std::string(1, letter), brushless ? "1" : "0");
        }
    });
}

// The identity is read at each call and so follows a change of revision, while the axis count and
// the memory size come from the model copied at registration.
void Identification(CommandCall& call, const SimModel& model)
{
    const ControllerIdentity& identity = call.Context.Identity();
    std::vector<std::string> lines = {
        "controller = " + identity.ModelName,
        "firmware = " + identity.Version,
        "serial number = " + std::to_string(identity.SerialNumber),
        "axes = " + std::to_string(model.MaxAxis),
        "program memory = " + std::to_string(model.MaxProgLine) + " lines of " +
            std::to_string(model.MaxProgCol),
    };
    if (identity.ModelId == kRemoteIoModelId) lines.push_back(kAnalogInputsLine);
    // The separator goes before each line but the first, so the response does not end with one.
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : kLineEnd) + line;
    call.Response = text;
}

// The reader succeeds only when nothing follows the name: "_VF" is answered, while a rest such as
// the "A" of "_VFA" makes it fail. The value is written either way, so callers must look at the
// result first.
void RegisterFormatOperand(CommandTable& table, const char* name,
                           double (*read)(const ControllerState&))
{
    table.RegisterOperand(name,
                          [read](CommandContext& context, const std::string& rest, double& value) {
                              value = read(context.State());
                              return rest.empty();
                          });
}

}  // namespace

// What is registered here holds its own copy of the model's data or a share of the store, so the
// model and identity passed in need not outlive the call.
void RegisterConfigCommands(CommandTable& table, const ControllerIdentity& identity,
                            const SimModel& model)
{
    (void)identity;  // the identification reads the identity of the moment
    RegisterStore(table, model);
    table.Register("ID", [model](CommandCall& call) { Identification(call, model); });
    for (const char* burn : {"BN", "BP", "BV"}) {
        // A burn only delays the reply and stores nothing. The time is read at each call, so a
        // later change of the behaviour takes effect.
        table.Register(burn, [](CommandCall& call) {
            call.ReplyDelayMs = call.Context.Behaviour().BurnTimeMs;
        });
    }
    // "VF 10.4" reads back as 10.4: digits, and decimals as tenths.
    RegisterFormatOperand(table, "_VF", [](const ControllerState& state) {
        return state.ValueDigits + state.ValueDecimals / 10.0;
    });
    RegisterFormatOperand(table, "_PF", [](const ControllerState& state) {
        return state.PositionDigits + state.PositionDecimals / 10.0;
    });
    RegisterFormatOperand(table, "_LZ", [](const ControllerState& state) {
        return state.DropLeadingZeros ? 1.0 : 0.0;
    });
    RegisterFormatOperand(table, "_EO",
                          [](const ControllerState& state) { return state.Echo ? 1.0 : 0.0; });
}

}  // namespace ctlsim

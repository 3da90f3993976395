/*
 * Recognises configuration commands by templates and keeps the texts they write, one for each key
 * and letter or channel. Claim finds the first item whose forms fit a command; Run matches that
 * item again, checks that the model shows it, offers the command to a delegate and only then reads
 * or writes its own texts. Run therefore needs the index that Claim gave for the same text. The
 * class has no lock, and Run changes both the texts and the cached layout, so callers must not use
 * it from several threads at once.
 */
#include "sim/config/ParameterStore.h"

#include <cmath>
#include <cstdlib>

#include "sim/ErrorTable.h"
#include "sim/language/NumberFormat.h"
#include "sim/language/VariableCommands.h"

namespace ctlsim {

namespace {

// The sections of utility.xml by number.
constexpr int kAxisSection = 3;
constexpr int kPlaneSection = 4;
constexpr int kImaginarySection = 5;

// The letters an 'x' stands for: axes count up from 'A', planes from 'S', imaginary axes down
// from 'N'.
bool IsLetterOf(int section, char letter)
{
    switch (section) {
    case kAxisSection:
        return letter >= 'A' && letter <= 'H';
    case kPlaneSection:
        return letter >= 'S' && letter <= 'Z';
    case kImaginarySection:
        return letter >= 'I' && letter <= 'N';
    // Other sections have no letters, so a form with an 'x' never matches there.
    default:
        return false;
    }
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A plain decimal number, as the controller would format it back.
bool ParseNumber(const std::string& text, double& value)
{
    // The filter keeps out what strtod would also take, such as "1e5", "0x10" or "nan"; these stay
    // plain text. "1-2" passes the filter but fails below, because strtod stops at the '-'.
    if (text.empty() || text.find_first_not_of("+-.0123456789") != std::string::npos) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(value);
}

// A form's character that stands for something the command fills in (or for blanks).
bool IsPlaceholder(char c)
{
    return c == ' ' || c == 'x' || c == 'i' || c == 's' || c == 'v';
}

// Matches one filled-in template (see the header); the placeholders' texts go into the fields.
bool MatchForm(const std::string& form, int section, const std::string& command,
               std::string& letter, std::string& channel, std::string& value)
{
    // Both positions only move forward, without backtracking. The form "OP v" with the command "OP
    // ,,1" takes 'O' and 'P', skips the blank and leaves ",,1" as the value.
    std::size_t at = 0;
    for (std::size_t f = 0; f < form.size(); ++f) {
        const char wanted = form[f];
        if (wanted == ' ') {
            while (at < command.size() && command[at] == ' ')
                ++at;
        } else if (wanted == 'x') {
            if (at >= command.size() || !IsLetterOf(section, command[at])) return false;
            letter = command.substr(at++, 1);
        } else if (wanted == 'i') {
            // Takes as many digits as there are, and at least one.
            const std::size_t first = at;
            while (at < command.size() && IsDigit(command[at]))
                ++at;
            if (at == first) return false;
            channel = command.substr(first, at - first);
        } else if (wanted == 's' || wanted == 'v') {
            // The value runs to the end of the statement: nothing may follow it in the form.
            if (f + 1 != form.size()) return false;
            // An empty value still matches, so that the item is claimed and Run can refuse it as a
            // bad argument.
            value = TrimBlanks(command.substr(at));
            at = command.size();
        } else {
            if (at >= command.size() || command[at] != wanted) return false;
            ++at;
        }
    }
    // Trailing blanks are allowed; any other text left over means that the form does not fit.
    while (at < command.size() && command[at] == ' ')
        ++at;
    return at == command.size();
}

// With neither letter nor channel the key is "KEY/", so a single value has its own place beside
// "KEY/A" or "KEY/0".
std::string StoreKey(const std::string& key, const std::string& where)
{
    return key + "/" + where;
}

}  // namespace

ParameterStore::ParameterStore(std::vector<Item> items, LayoutKeys layoutKeys)
    : items_(std::move(items)), layoutKeys_(std::move(layoutKeys))
{
    // Enters each item under the characters its forms can begin with. The array works as a set, so
    // an item whose get and set forms begin alike is entered once. Indexes go in ascending order,
    // which lets Claim return the lowest one that fits.
    for (std::size_t index = 0; index < items_.size(); ++index) {
        const Item& item = items_[index];
        std::array<bool, 256> starts{};
        for (const std::string* form : {&item.Get, &item.Set, &item.ArrayQuery}) {
            if (form->empty()) continue;
            // A form that begins with a placeholder or a blank is entered under all 256 characters
            // rather than working out which ones fit.
            if (IsPlaceholder((*form)[0]))
                starts.fill(true);
            else
                starts[static_cast<unsigned char>((*form)[0])] = true;
        }
        for (std::size_t first = 0; first < starts.size(); ++first)
            if (starts[first]) candidates_[first].push_back(static_cast<int>(index));
    }
}

bool ParameterStore::MatchItem(const Item& item, const std::string& command, Match& match) const
{
    match = Match();
    if (!item.ArrayQuery.empty() && command == item.ArrayQuery) {
        match.IsGet = match.IsQuery = true;
        return true;
    }
    // The get form has to be tried before the set form: "VST=?" could also be read as setting the
    // value "?".
    if (!item.Get.empty() &&
        MatchForm(item.Get, item.Section, command, match.Letter, match.Channel, match.Value)) {
        match.IsGet = true;
        return true;
    }
    // A get form that failed halfway may have left a letter or channel behind.
    match = Match();
    return !item.Set.empty() &&
           MatchForm(item.Set, item.Section, command, match.Letter, match.Channel, match.Value);
}

int ParameterStore::Claim(const std::string& command) const
{
    if (command.empty()) return -1;
    Match match;
    // The cast keeps bytes above 127 from becoming negative indexes.
    for (int index : candidates_[static_cast<unsigned char>(command[0])])
        if (MatchItem(items_[static_cast<std::size_t>(index)], command, match)) return index;
    return -1;
}

void ParameterStore::SetDelegate(int item, CommandHandler handler)
{
    delegates_[item] = std::move(handler);
}

bool ParameterStore::Present(const std::string& key, const std::string& revision)
{
    // One revision is remembered, because building the set reads the display rows again. The flag
    // is needed for the first call, when an empty revision would equal the empty cached one.
    // Without a layout function the set is empty and only Everywhere items run.
    if (!cached_ || revision != cachedRevision_) {
        cachedKeys_ = layoutKeys_ ? layoutKeys_(revision) : std::set<std::string>();
        cachedRevision_ = revision;
        cached_ = true;
    }
    return cachedKeys_.count(key) != 0;
}

bool ParameterStore::RunDelegate(int item, const Match& match, CommandCall& call)
{
    auto found = delegates_.find(item);
    if (found == delegates_.end() || match.Letter.empty()) return false;
    // The delegate gets a call of its own: "VST=?" becomes the arguments "T=?". If it refuses, its
    // error stays in the inner call and Run goes on with the stored value.
    CommandCall inner(call.Context, call.Channel, call.Handle, call.Name,
                      match.Letter + "=" + (match.IsGet ? std::string("?") : match.Value));
    found->second(inner);
    if (inner.Error) return false;
    call.Response = inner.Response;
    return true;
}

void ParameterStore::Run(int index, CommandCall& call)
{
    // Also catches the -1 that Claim returns when nothing fits.
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return call.Refuse(ERROR_UNKNOWN_COMMAND);
    const Item& item = items_[static_cast<std::size_t>(index)];
    Match match;
    if (!MatchItem(item, TrimBlanks(call.Args), match)) return call.Refuse(ERROR_BAD_ARGUMENT);
    if (!item.Everywhere && !Present(item.Key, call.Context.Identity().RevisionText()))
        return call.Refuse(ERROR_UNKNOWN_COMMAND);
    if (match.IsQuery) {
        call.Response = FormatValue(call.Context.State(), kQueriedLastChannel);
        return;
    }
    // Readable queries have already matched the get form, so a '?' left in a value is not stored
    // as text.
    if (!match.IsGet && (match.Value.empty() || match.Value.find('?') != std::string::npos))
        return call.Refuse(ERROR_BAD_ARGUMENT);
    if (RunDelegate(index, match, call)) return;

    const std::string where = match.Letter.empty() ? match.Channel : match.Letter;
    if (match.IsGet) {
        // Numbers are answered in the controller's present format, other texts such as
        // "192,168,0,40" just as they were written.
        const std::string value = Value(item.Key, where);
        double number = 0;
        call.Response =
            ParseNumber(value, number) ? FormatValue(call.Context.State(), number) : value;
        return;
    }
    // "OP ,,1": an array item without a channel in its form writes channel n after n commas.
    if (item.IsArray && match.Channel.empty()) {
        const std::vector<std::string> fields = SplitArguments(match.Value);
        bool any = false;
        for (std::size_t channel = 0; channel < fields.size(); ++channel) {
            // An empty field keeps its channel's old value: ",,1" writes only channel 2. With no
            // filled field at all, as in ",,", the command is refused.
            if (fields[channel].empty()) continue;
            SetValue(item.Key, std::to_string(channel), fields[channel]);
            any = true;
        }
        if (!any) call.Refuse(ERROR_BAD_ARGUMENT);
        return;
    }
    SetValue(item.Key, where, match.Value);
}

// The written text comes first, then the key's default, then "0". The default belongs to the key
// alone and so serves each letter or channel not yet written.
std::string ParameterStore::Value(const std::string& key, const std::string& where) const
{
    auto found = values_.find(StoreKey(key, where));
    if (found != values_.end()) return found->second;
    auto fallback = defaults_.find(key);
    return fallback == defaults_.end() ? std::string("0") : fallback->second;
}

// The key is not checked against the items, so "BA" can be kept here even if no item has that key.
void ParameterStore::SetValue(const std::string& key, const std::string& where,
                              const std::string& value)
{
    values_[StoreKey(key, where)] = value;
}

}  // namespace ctlsim

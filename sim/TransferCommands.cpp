#include "sim/TransferCommands.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "sim/ByteCapture.h"
#include "sim/ControllerState.h"
#include "sim/ErrorTable.h"
#include "sim/language/NumberFormat.h"
#include "sim/language/VariableStore.h"

namespace ctlsim {

namespace {

constexpr char kEndOfTransfer = '\\';
constexpr char kCtrlZ = 0x1A;
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kMasterReset = "\x12\x13";

std::string Trim(const std::string& text)
{
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        parts.push_back(Trim(text.substr(start, at - start)));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// "NAME[SIZE]" (SIZE may be empty with allowEmpty): false when it is not that.
bool ParseArrayRef(const std::string& text, std::string& name, std::string& size)
{
    std::size_t open = text.find('[');
    if (open == std::string::npos || text.empty() || text.back() != ']') return false;
    name = Trim(text.substr(0, open));
    size = text.substr(open + 1, text.size() - open - 2);
    return IsVariableName(name);
}

bool ParseCount(const std::string& text, long& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return *end == '\0' && value >= 0 && value <= 100000;
}

// Program lines up to a backslash at the start of a line. The first refused line is answered
// with '?' at once and sets the error "TC" reports; what follows is ignored up to the backslash,
// and the program stays as it was.
class ProgramDownload : public ByteCapture
{
public:
    ProgramDownload(std::shared_ptr<TransferStore> store, ControllerState& state,
                    const SimBehaviour& behaviour, const SimModel& model)
        : store_(std::move(store)), state_(state),
          maxLines_(behaviour.ProgramLines > 0 ? behaviour.ProgramLines
                                               : std::size_t(model.MaxProgLine)),
          maxColumns_(behaviour.ProgramColumns > 0 ? behaviour.ProgramColumns
                                                   : std::size_t(model.MaxProgCol)),
          refusedText_(behaviour.RefusedProgramText)
    {
        // "MG_ED" tells the line this download refuses, -1 while it refuses none.
        state_.Program.ErrorLine = -1;
    }

    CaptureStep Take(unsigned char byte) override
    {
        CaptureStep step;
        if (byte == '\n') return step;
        if (byte == kEndOfTransfer && line_.empty()) {
            step.Done = true;
            step.Reply = refused_ ? "?" : ":";
            if (!refused_) store_->SetProgram(program_);
            return step;
        }
        line_ += static_cast<char>(byte);
        if (byte != '\r') return step;
        const int refusal = refused_ ? ERROR_NONE : Refusal(line_.substr(0, line_.size() - 1));
        if (refusal != ERROR_NONE) {
            refused_ = true;
            state_.Program.ErrorLine = static_cast<int>(lines_);
            step.Reply = "?";
            step.Error = refusal;
        } else if (!refused_) {
            program_ += line_;
            ++lines_;
        }
        line_.clear();
        return step;
    }

private:
    // Why the controller refuses a line, or ERROR_NONE when it takes it.
    int Refusal(const std::string& text) const
    {
        if (maxColumns_ > 0 && text.size() >= maxColumns_) return ERROR_LINE_TOO_LONG;
        if (maxLines_ > 0 && lines_ >= maxLines_) return ERROR_PROGRAM_TOO_LONG;
        if (!refusedText_.empty() && text.find(refusedText_) != std::string::npos)
            return ERROR_BAD_PROGRAM_LINE;
        return ERROR_NONE;
    }

    std::shared_ptr<TransferStore> store_;
    ControllerState& state_;  // the controller's, which outlives its channels' captures
    const std::size_t maxLines_;
    const std::size_t maxColumns_;
    const std::string refusedText_;
    std::string program_;
    std::string line_;
    std::size_t lines_ = 0;
    bool refused_ = false;
};

// A value as the controller takes it: optional sign, digits and fraction, or '$' and hex digits.
bool ParseArrayValue(const std::string& text, double& value)
{
    char* end = nullptr;
    if (text.size() > 1 && text[0] == '$') {
        if (text.find_first_not_of("0123456789ABCDEFabcdef", 1) != std::string::npos) return false;
        value = static_cast<double>(std::strtoll(text.c_str() + 1, &end, 16));
        return true;
    }
    if (text.empty() || text.find_first_not_of("+-.0123456789") != std::string::npos) return false;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}

// An array value in the controller's fixed form ("1.5000"), as an upload gives it back.
std::string ArrayValueText(double value)
{
    char formatted[64];
    std::snprintf(formatted, sizeof formatted, "%.4f", value);
    return formatted;
}

// Values separated by ',' up to a backslash.
class ArrayDownload : public ByteCapture
{
public:
    ArrayDownload(std::shared_ptr<TransferStore> store, std::string name)
        : store_(std::move(store)), name_(std::move(name))
    {}

    CaptureStep Take(unsigned char byte) override
    {
        CaptureStep step;
        if (byte != kEndOfTransfer) {
            if (byte != '\r' && byte != '\n') text_ += static_cast<char>(byte);
            return step;
        }
        step.Done = true;
        std::vector<std::string> texts;
        if (!Trim(text_).empty()) texts = Split(text_, ',');
        std::vector<double> values(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (!ParseArrayValue(texts[i], values[i])) {
                step.Reply = "?";
                step.Error = ERROR_BAD_ARGUMENT;
                return step;
            }
        }
        const bool stored = store_->Arrays().SetValues(name_, values);
        step.Reply = stored ? ":" : "?";
        step.Error = stored ? ERROR_NONE : ERROR_BAD_ARGUMENT;
        return step;
    }

private:
    std::shared_ptr<TransferStore> store_;
    std::string name_;
    std::string text_;
};

void Upload(CommandCall& call, const TransferStore& store)
{
    if (!Trim(call.Args).empty()) return call.Refuse(ERROR_BAD_ARGUMENT);
    std::string listing;
    for (char c : store.Program()) {
        if (c == '\r')
            listing += kLineEnd;
        else
            listing += c;
    }
    call.Binary = true;
    call.Response = listing + kCtrlZ;
}

void Download(CommandCall& call, const std::shared_ptr<TransferStore>& store)
{
    if (!Trim(call.Args).empty()) return call.Refuse(ERROR_BAD_ARGUMENT);
    call.Silent = true;
    // The model's catalogue entry gives the program limits, as the suite's compressor reads them;
    // a test switch may set others.
    call.Capture = std::make_shared<ProgramDownload>(
        store, call.Context.State(), call.Context.Behaviour(), call.Context.Model());
}

void DefineArrays(CommandCall& call, TransferStore& store)
{
    std::vector<std::pair<std::string, long>> arrays;
    for (const std::string& part : Split(call.Args, ',')) {
        std::string name;
        std::string size;
        long count = 0;
        if (!ParseArrayRef(part, name, size) || !ParseCount(size, count) || count == 0)
            return call.Refuse(ERROR_BAD_ARGUMENT);
        arrays.emplace_back(name, count);
    }
    // An existing array is re-dimensioned; beyond the array space the command fails.
    for (const auto& array : arrays)
        if (!store.Arrays().Define(array.first, static_cast<std::size_t>(array.second)))
            return call.Refuse(ERROR_BAD_ARGUMENT);
}

void ListArrays(CommandCall& call, TransferStore& store)
{
    std::string listing;
    for (const auto& array : store.Arrays().List()) {
        if (!listing.empty()) listing += kLineEnd;
        listing += " " + array.first + "[" + std::to_string(array.second) + "]";
    }
    call.Response = listing;
}

// "QU A[],first,last,1": the last value may be left out (to the end); the fourth field is the
// separator kind, of which only 1 (commas) is simulated.
void UploadArray(CommandCall& call, TransferStore& store)
{
    std::vector<std::string> fields = Split(call.Args, ',');
    std::string name;
    std::string size;
    std::vector<double> values;
    // "QU A[]": every value on a line of its own, in the "VF" format.
    if (fields.size() == 1) {
        if (!ParseArrayRef(fields[0], name, size) || !size.empty() ||
            !store.Arrays().Values(name, values))
            return call.Refuse(ERROR_BAD_ARGUMENT);
        std::string text;
        for (std::size_t i = 0; i < values.size(); ++i)
            text += (i == 0 ? "" : kLineEnd) + FormatValue(call.Context.State(), values[i]);
        call.Response = text;
        return;
    }
    long first = 0;
    long last = -1;
    if (fields.size() != 4 || !ParseArrayRef(fields[0], name, size) || !size.empty() ||
        !ParseCount(fields[1], first) || fields[3] != "1" ||
        (!fields[2].empty() && !ParseCount(fields[2], last)))
        return call.Refuse(ERROR_BAD_ARGUMENT);
    if (!store.Arrays().Values(name, values)) return call.Refuse(ERROR_BAD_ARGUMENT);
    if (fields[2].empty()) last = static_cast<long>(values.size()) - 1;
    if (first > last || last >= static_cast<long>(values.size()))
        return call.Refuse(ERROR_BAD_ARGUMENT);
    std::string text;
    for (long i = first; i <= last; ++i)
        text += (i == first ? "" : ", ") + ArrayValueText(values[static_cast<std::size_t>(i)]);
    call.Response = text;
}

void DownloadArray(CommandCall& call, const std::shared_ptr<TransferStore>& store)
{
    std::string name;
    std::string size;
    if (!ParseArrayRef(Trim(call.Args), name, size) || !size.empty() || !store->Arrays().Has(name))
        return call.Refuse(ERROR_BAD_ARGUMENT);
    call.Silent = true;
    call.Capture = std::make_shared<ArrayDownload>(store, name);
}

}  // namespace

void RegisterTransferCommands(CommandTable& table, std::shared_ptr<TransferStore> store)
{
    table.Register("UL", [store](CommandCall& call) { Upload(call, *store); });
    table.Register("DL", [store](CommandCall& call) { Download(call, store); });
    // A backslash outside a transfer ends nothing and is taken: a client that ends a refused
    // download once more must not replace the reason of the refusal that "TC1" reports.
    table.Register(std::string(1, kEndOfTransfer), [](CommandCall&) {});
    table.Register("DM", [store](CommandCall& call) { DefineArrays(call, *store); });
    table.Register("LA", [store](CommandCall& call) { ListArrays(call, *store); });
    table.Register("QU", [store](CommandCall& call) { UploadArray(call, *store); });
    table.Register("QD", [store](CommandCall& call) { DownloadArray(call, store); });
    table.Register(kMasterReset, [store](CommandCall& call) {
        store->Clear();
        call.Reset = true;
    });
}

}  // namespace ctlsim

#include "sim/StandardCommands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sim/ErrorTable.h"

namespace ctlsim {

namespace {

constexpr char kSerialPortHandle = 'S';  // "CFS": messages to the serial port
constexpr const char* kCloseHandleSuffix = "=>-1";
// "TM" accepts sample times from 31.25 to 10000 microseconds.
constexpr double kMinSampleTimeUs = 31.25;
constexpr double kMaxSampleTimeUs = 10000.0;
constexpr double kNanosecondsPerMicrosecond = 1000.0;
// "QP" names the program limits on a line of its own, the "PR" line.
constexpr const char* kProgramLimitsTag = "PR";

std::string Trim(const std::string& text)
{
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// A whole decimal integer (optionally negative); false for anything else, empty included.
bool ParseInt(const std::string& text, int& value)
{
    std::string trimmed = Trim(text);
    if (trimmed.empty()) return false;
    char* end = nullptr;
    long parsed = std::strtol(trimmed.c_str(), &end, 10);
    if (*end != '\0' || parsed < -100000 || parsed > 100000) return false;
    value = static_cast<int>(parsed);
    return true;
}

std::vector<std::string> SplitFields(const std::string& args)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = args.find(',', start);
        fields.push_back(Trim(args.substr(start, comma - start)));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

bool IsHandleLetter(char c)
{
    return c >= 'A' && c < 'A' + kHandleCount;
}

std::string Number(long value)
{
    return " " + std::to_string(value);
}

// What "MG" prints for a number that is no integer: a blank and four decimals.
std::string Decimal(double value)
{
    char text[48];
    std::snprintf(text, sizeof text, " %.4f", value);
    return text;
}

// A whole decimal number with an optional fraction; false for anything else.
bool ParseDecimal(const std::string& text, double& value)
{
    std::string trimmed = Trim(text);
    if (trimmed.empty()) return false;
    char* end = nullptr;
    value = std::strtod(trimmed.c_str(), &end);
    return *end == '\0' && std::isfinite(value);
}

void Identify(CommandCall& call)
{
    call.Response = call.Context.Identity().RevisionText();
}

void Echo(CommandCall& call)
{
    int value = 0;
    std::string args = Trim(call.Args);
    if (args.empty())
        value = 1;
    else if (!ParseInt(args, value) || (value != 0 && value != 1))
        return call.Refuse(ERROR_BAD_ARGUMENT);
    call.Context.State().Echo = value == 1;
}

// "MG" with one operand: a quoted text, a number or a system variable.
void Message(CommandCall& call)
{
    std::string operand = Trim(call.Args);
    int number = 0;
    if (operand == "_BN")
        call.Response = Number(call.Context.Identity().SerialNumber);
    else if (operand == "_BV")
        call.Response = Decimal(call.Context.Model().MaxAxis);
    else if (operand == "_TM")
        call.Response = Decimal(call.Context.State().SampleTimeNs / kNanosecondsPerMicrosecond);
    else if (operand.size() == 4 && operand.compare(0, 3, "_BG") == 0)
        call.Response = call.Context.Behaviour().MovingAxes.find(operand[3]) == std::string::npos
                            ? " 0.0000"
                            : " 1.0000";
    else if (operand.size() >= 2 && operand.front() == '"' && operand.back() == '"')
        call.Response = operand.substr(1, operand.size() - 2);
    else if (ParseInt(operand, number))
        call.Response = Number(number);
    else
        call.Refuse(ERROR_BAD_ARGUMENT);
}

void WhichHandle(CommandCall& call)
{
    const std::string& forced = call.Context.Behaviour().HandleAnswer;
    call.Response = forced.empty() ? std::string("IH") + call.Handle : forced;
}

void ConfigureMessages(CommandCall& call)
{
    std::string args = Trim(call.Args);
    if (args.size() != 1) return call.Refuse(ERROR_BAD_ARGUMENT);
    if (args[0] == kSerialPortHandle) {
        call.Context.State().MessageHandle = 0;
        return;
    }
    if (!IsHandleLetter(args[0])) return call.Refuse(ERROR_BAD_ARGUMENT);
    if (!call.Context.HandleInUse(args[0])) return call.Refuse(ERROR_NO_SUCH_HANDLE);
    call.Context.State().MessageHandle = args[0];
}

// A handle number field: empty keeps `current`, -1 switches off, 0..7 must be in use.
bool ParseHandleField(CommandCall& call, const std::string& field, int& handle)
{
    if (field.empty()) return true;
    int value = 0;
    if (!ParseInt(field, value) || value < kNoHandle || value >= kHandleCount) {
        call.Refuse(ERROR_BAD_ARGUMENT);
        return false;
    }
    if (value != kNoHandle && !call.Context.HandleInUse(static_cast<char>('A' + value))) {
        call.Refuse(ERROR_NO_SUCH_HANDLE);
        return false;
    }
    handle = value;
    return true;
}

// "EI mask,unused,handle": each field may be left empty to keep its value.
void EnableInterrupts(CommandCall& call)
{
    std::vector<std::string> fields = SplitFields(call.Args);
    if (fields.size() > 3) return call.Refuse(ERROR_BAD_ARGUMENT);
    ControllerState& state = call.Context.State();
    int mask = state.InterruptMask;
    if (!fields[0].empty() && !ParseInt(fields[0], mask)) return call.Refuse(ERROR_BAD_ARGUMENT);
    int handle = state.InterruptHandle;
    if (fields.size() == 3 && !ParseHandleField(call, fields[2], handle)) return;
    state.InterruptMask = mask;
    state.InterruptHandle = handle;
}

// "DR period,handle": a record every `period` samples; each field may be left empty to keep
// its value; period 0 stops. Periods below the model's smallest one are refused.
void DataRecordRate(CommandCall& call)
{
    std::vector<std::string> fields = SplitFields(call.Args);
    if (fields.size() > 2) return call.Refuse(ERROR_BAD_ARGUMENT);
    ControllerState& state = call.Context.State();
    int period = state.RecordPeriod;
    if (!fields[0].empty()) {
        if (!ParseInt(fields[0], period) ||
            (period != 0 && (period < call.Context.Model().MaxDrRate || period > kMaxRecordPeriod)))
            return call.Refuse(ERROR_BAD_ARGUMENT);
    }
    int handle = state.RecordHandle;
    if (fields.size() == 2 && !ParseHandleField(call, fields[1], handle)) return;
    if (period != state.RecordPeriod && period != 0)
        state.NextRecordSample = call.Context.SampleNow() + std::uint64_t(period);
    state.RecordPeriod = period;
    state.RecordHandle = handle;
}

// "TM value": the sample time in microseconds (the Tuner writes three decimals).
void SampleTime(CommandCall& call)
{
    double microseconds = 0.0;
    if (!ParseDecimal(call.Args, microseconds) || microseconds < kMinSampleTimeUs ||
        microseconds > kMaxSampleTimeUs)
        return call.Refuse(ERROR_BAD_ARGUMENT);
    call.Context.SetSampleTimeNs(
        static_cast<std::uint64_t>(std::llround(microseconds * kNanosecondsPerMicrosecond)));
}

void RecordLayout(CommandCall& call)
{
    call.Response = " " + call.Context.Layout().QzText();
}

// "QP": the program limits of the model, "PR,<columns>,<lines>,0".
void ProgramLimits(CommandCall& call)
{
    const SimModel& model = call.Context.Model();
    call.Response = std::string(kProgramLimitsTag) + "," + std::to_string(model.MaxProgCol) + "," +
                    std::to_string(model.MaxProgLine) + ",0";
}

void BinaryRecord(CommandCall& call)
{
    call.Binary = true;
    call.Response = call.Context.CurrentRecord();
}

// "IH<L>=>-1" lets go of handle L, "IHS=>-1" of the handle the command came on. Opening
// handles to other hosts is not simulated.
void CloseHandle(CommandCall& call)
{
    std::string args = Trim(call.Args);
    if (args.size() != 1 + std::string(kCloseHandleSuffix).size() ||
        args.substr(1) != kCloseHandleSuffix)
        return call.Refuse(ERROR_NOT_SUPPORTED);
    char letter = args[0] == 'S' ? call.Handle : args[0];
    if (!IsHandleLetter(letter)) return call.Refuse(ERROR_BAD_ARGUMENT);
    if (call.Context.HandleInUse(letter)) call.CloseHandles.push_back(letter);
}

void TellError(CommandCall& call)
{
    std::string args = Trim(call.Args);
    int detail = 0;
    if (!args.empty() && (!ParseInt(args, detail) || (detail != 0 && detail != 1)))
        return call.Refuse(ERROR_BAD_ARGUMENT);
    int code = call.Context.State().LastError;
    call.Response = Number(code);
    if (detail == 1) call.Response += std::string(" ") + ErrorText(code);
}

void ResetController(CommandCall& call)
{
    call.Reset = true;
}

// Commands that change nothing the simulator models but must be accepted.
void Accept(CommandCall&) {}

}  // namespace

void RegisterStandardCommands(CommandTable& table)
{
    table.Register("", Accept);
    table.Register("\x12\x16", Identify);
    table.Register("EO", Echo);
    table.Register("MG", Message);
    table.Register("WH", WhichHandle);
    table.Register("CF", ConfigureMessages);
    table.Register("EI", EnableInterrupts);
    table.Register("DR", DataRecordRate);
    table.Register("QZ", RecordLayout);
    table.Register("QP", ProgramLimits);
    table.Register("TM", SampleTime);
    table.Register("QR", BinaryRecord);
    table.Register("IH", CloseHandle);
    table.Register("TC", TellError);
    table.Register("RS", ResetController);
    table.Register("ST", Accept);
    table.Register("BN", Accept);
    table.Register("DH", Accept);
}

}  // namespace ctlsim

#pragma once
// One command as a handler sees it, and what the handler can reach of the controller.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/ByteCapture.h"
#include "sim/ControllerIdentity.h"
#include "sim/ControllerState.h"
#include "sim/DataRecord.h"
#include "sim/SimBehaviour.h"
#include "sim/SimModel.h"
#include "sim/SimOutput.h"
#include "sim/language/ArrayStore.h"
#include "sim/language/VariableStore.h"

namespace ctlsim {

class CommandTable;

// The parts of the controller a command handler may use. Called with the controller locked.
class CommandContext
{
public:
    virtual ~CommandContext() = default;
    virtual ControllerState& State() = 0;
    virtual const ControllerIdentity& Identity() const = 0;
    virtual const DataRecordLayout& Layout() const = 0;
    // The catalogue figures and the record of the controller's model.
    virtual const SimModel& Model() const = 0;
    // The sample count now, and a new sample time that takes effect at once.
    virtual std::uint64_t SampleNow() const = 0;
    virtual void SetSampleTimeNs(std::uint64_t sampleTimeNs) = 0;
    virtual const SimBehaviour& Behaviour() const = 0;
    virtual bool HandleInUse(char letter) const = 0;
    virtual std::uint64_t NowMs() const = 0;
    // The data record as it would go out now.
    virtual std::string CurrentRecord() = 0;
    // The registry the statement came through (operands, other commands).
    virtual const CommandTable& Table() const = 0;
    virtual VariableStore& Variables() = 0;
    virtual ArrayStore& Arrays() = 0;
    // The stored program, as lines each ended by a carriage return.
    virtual std::string StoredProgram() const = 0;
};

struct CommandCall {
    CommandCall(CommandContext& context, ChannelId channel, char handle, std::string name,
                std::string args)
        : Context(context), Channel(channel), Handle(handle), Name(std::move(name)),
          Args(std::move(args))
    {}

    CommandContext& Context;
    const ChannelId Channel;
    const char Handle;       // the letter of the handle the command came on
    const std::string Name;  // the key it was found under
    const std::string Args;  // everything after the name, up to the terminator

    std::string Response;            // the answer's text; CR LF and ':' are added unless Binary
    bool Binary = false;             // Response goes out as it is, followed only by ':'
    int Error = 0;                   // non-zero refuses the command with '?' and sets "TC"
    std::vector<char> CloseHandles;  // handles to let go of once the reply is out
    bool Reset = false;              // the controller restarts once the reply is out
    std::uint32_t ReplyDelayMs = 0;  // the reply waits this much longer (commands that take time)
    bool Silent = false;             // nothing at all is answered (a transfer mode opens)
    // Not null: the bytes that follow on this channel go to it until it ends (transfer modes).
    std::shared_ptr<ByteCapture> Capture;

    void Refuse(int code) { Error = code; }
};

}  // namespace ctlsim

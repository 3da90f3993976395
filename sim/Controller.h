#pragma once
// The simulated controller: its state, the command interpreter over the command table, the
// handles of its peers and the output it sends, all independent of any transport.
//
// A front end opens one channel per peer (each gets a handle letter 'A'..'H'), hands it the
// bytes that arrive with Receive, and calls Poll whenever NextDueMs comes (or Wake was
// called). Replies and unsolicited output leave through the front end's SimOutput.
//
// Thread-safe: one lock guards everything; the SimOutput is called with that lock held and
// must not call back into the controller.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/CommandTable.h"
#include "sim/ControllerIdentity.h"
#include "sim/ControllerState.h"
#include "sim/DataRecord.h"
#include "sim/SimBehaviour.h"
#include "sim/SimOutput.h"
#include "sim/Transcript.h"
#include "sim/TransferStore.h"
#include "sim/language/ProgramRunner.h"

namespace ctlsim {

enum class ChannelKind {
    Stream,
    Datagram
};

using SimClock = std::function<std::uint64_t()>;
constexpr std::uint64_t kNothingDue = std::numeric_limits<std::uint64_t>::max();
// A command line longer than this is refused as a whole.
constexpr std::size_t kMaxCommandLength = 1024;
// TM of a controller that was not told otherwise: 1000 microseconds, 1024 samples a second.
constexpr std::uint64_t kDefaultSampleTimeNs = 1000000;
// A sample lasts TM / 1024 ms.
constexpr std::uint64_t kSamplesPerTm = 1024;
// TM is given in microseconds and kept in nanoseconds.
constexpr std::uint64_t kNanosecondsPerMicrosecond = 1000;

class Controller : private CommandContext, private ProgramHost
{
public:
    // The clock gives milliseconds; the default is a monotonic clock starting near 0.
    explicit Controller(const ControllerIdentity& identity = ControllerIdentity::Default(),
                        SimClock clock = SimClock());
    // With the model of the identity read beforehand (SimModel::Load): a program that makes
    // many controllers of one model reads the data files once.
    Controller(const ControllerIdentity& identity, SimModel model, SimClock clock = SimClock());
    ~Controller() override;
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    void SetOutput(SimOutput* output);
    // The table can be extended before the front end starts.
    CommandTable& Commands() { return commands_; }
    Transcript& Received() { return transcript_; }
    // The stored program, the arrays and the firmware images received.
    TransferStore& Transfers() { return *transfers_; }
    void SetBehaviour(const SimBehaviour& behaviour);
    SimBehaviour GetBehaviour() const;
    ControllerState GetState() const;
    const ControllerIdentity& GetIdentity() const { return identity_; }
    DataRecordLayout GetLayout() const { return model_.Layout; }
    const SimModel& GetModel() const { return model_; }
    // The sample time ("TM", microseconds x 1000) at power-up and after every reset.
    void SetPowerUpSampleTimeNs(std::uint64_t sampleTimeNs);
    // The controller's sample count now.
    std::uint64_t SampleCount() const;
    // Data records sent on its own account ("DR") since it started.
    std::uint64_t RecordsSent() const;
    std::uint64_t Now() const { return clock_(); }

    // A new peer: kNoChannel when all eight handles are taken or the link is down.
    ChannelId OpenChannel(ChannelKind kind);
    // The peer went away (stream closed by the peer): its handle becomes free.
    void CloseChannel(ChannelId channel);
    // The channel's handle letter, 0 when the channel is unknown.
    char HandleOf(ChannelId channel) const;
    ChannelId ChannelOf(char handle) const;

    // Bytes from a peer. `via` comes back with the replies to the commands in them.
    void Receive(ChannelId channel, ViaTag via, const std::string& bytes);
    // Sends what is due and produces the periodic output.
    void Poll();
    // When Poll next has something to do (controller clock), kNothingDue when never.
    std::uint64_t NextDueMs() const;

    // Output on the controller's own account; false when nothing routes it anywhere.
    bool SendMessage(const std::string& text, bool highBit = false);
    bool RaiseInterrupt(std::uint8_t status);
    // Response bytes that answer no command, on the command path of a handle.
    bool SendStrayResponse(char handle, const std::string& bytes);

    // The link fails: every channel is closed and nothing is taken until RestoreLink.
    void DropLink();
    void RestoreLink();
    bool LinkUp() const;
    // Keep-alive bytes (line feeds) received and ignored.
    std::uint32_t KeepAlivesSeen() const;

private:
    struct Channel {
        ChannelKind Kind = ChannelKind::Stream;
        char Handle = 0;
        std::string Pending;    // command bytes before their terminator
        bool Overflow = false;  // the pending command grew beyond kMaxCommandLength
        std::uint64_t LastReplyDue = 0;
        std::shared_ptr<ByteCapture>
            Capture;                      // a transfer mode takes the bytes, not the interpreter
        std::uint64_t LastCaptureMs = 0;  // when the capture last took a byte
        bool CaptureFed = false;          // the capture has taken at least one byte
    };
    enum class OutputType {
        Reply,
        Unsolicited,
        Close,
        Reset
    };
    struct OutputItem {
        std::uint64_t Due = 0;
        std::uint64_t Sequence = 0;
        OutputType Type = OutputType::Reply;
        ChannelId Target = kNoChannel;
        ViaTag Via = kViaCommandPort;
        UnsolicitedKind Kind = UnsolicitedKind::Message;
        std::string Bytes;
    };

    // CommandContext
    ControllerState& State() override { return state_; }
    const ControllerIdentity& Identity() const override { return identity_; }
    const DataRecordLayout& Layout() const override { return model_.Layout; }
    const SimModel& Model() const override { return model_; }
    // While samples are stepped, the one being stepped.
    std::uint64_t SampleNow() const override
    {
        return stepping_ ? steppingSample_ : SampleAt(clock_());
    }
    void SetSampleTimeNs(std::uint64_t sampleTimeNs) override;
    const SimBehaviour& Behaviour() const override { return behaviour_; }
    bool HandleInUse(char letter) const override;
    std::uint64_t NowMs() const override { return clock_(); }
    std::string CurrentRecord() override;
    const CommandTable& Table() const override { return commands_; }
    VariableStore& Variables() override { return transfers_->Variables(); }
    ArrayStore& Arrays() override { return transfers_->Arrays(); }
    std::string StoredProgram() const override { return transfers_->Program(); }

    // ProgramHost
    int RunStatement(const std::string& statement) override;
    bool Evaluate(const std::string& text, double& value, int& error) override;
    bool AnyMoving(const std::string& axes) override;
    bool IsAssignment(const std::string& statement) override;

    // Controller time moves on to the sample of now, one servo sample at a time, while anything
    // (a program, a moving axis, a recording) needs it; at once otherwise.
    void StepSamples(std::uint64_t now);
    void StepOneSample(std::uint64_t sample);
    bool NeedsSamples() const;
    bool SendMessageLocked(const std::string& text, bool highBit);

    bool LinkUpLocked(std::uint64_t now) const;
    void Execute(ChannelId id, ViaTag via, const std::string& command, char terminator,
                 bool tooLong);
    void Capture(ChannelId id, ViaTag via, unsigned char byte, std::uint64_t now);
    void EndIdleCaptures(std::uint64_t now);
    std::string ReplyFor(const CommandCall& call) const;
    void QueueReply(ChannelId id, ViaTag via, const std::string& reply,
                    std::uint32_t extraDelayMs = 0);
    void Queue(OutputItem item);
    void Deliver(const OutputItem& item);
    void DeliverDue(std::uint64_t now);
    void ProduceRecords(std::uint64_t now);
    std::uint64_t SampleAt(std::uint64_t nowMs) const;
    // Controller time runs this many times faster than the clock ("--time-scale").
    std::uint64_t TimeScale() const { return behaviour_.TimeScale > 0 ? behaviour_.TimeScale : 1; }
    // The first millisecond of the clock at which the sample count has reached sample.
    std::uint64_t MsOfSample(std::uint64_t sample) const;
    std::string RecordOfSlot(std::uint64_t sample);
    void ProduceGarbage(std::uint64_t now);
    void ReleaseChannel(ChannelId id, bool tellFrontEnd);
    void ReleaseAllChannels();
    void ResetState();
    void WakeFrontEnd();

    mutable std::mutex lock_;
    SimClock clock_;
    ControllerIdentity identity_;
    SimModel model_;
    std::uint64_t powerUpSampleTimeNs_ = kDefaultSampleTimeNs;
    CommandTable commands_;
    std::shared_ptr<TransferStore> transfers_;
    Transcript transcript_;
    SimBehaviour behaviour_;
    ControllerState state_;
    SimOutput* output_ = nullptr;

    std::map<ChannelId, Channel> channels_;
    std::array<ChannelId, kHandleCount> handles_{};
    ChannelId nextChannel_ = 1;
    std::vector<OutputItem> queue_;  // ordered by (Due, Sequence)
    std::uint64_t nextSequence_ = 0;
    std::uint32_t commandsTaken_ = 0;
    std::uint32_t keepAlives_ = 0;
    bool linkDropped_ = false;
    std::uint64_t offUntilMs_ = 0;  // a reboot keeps the controller off the link
    std::uint64_t nextGarbageMs_ = 0;
    std::uint64_t recordsSent_ = 0;
    std::uint64_t steppedSample_ = 0;  // the last sample stepped
    bool stepping_ = false;
    std::uint64_t steppingSample_ = 0;
};

}  // namespace ctlsim

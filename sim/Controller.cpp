/*
 * Simulates a motion controller: bytes arriving on a channel become commands, and replies,
 * messages, interrupts and data records go back through the SimOutput. Receive cuts the bytes into
 * statements, Execute runs them through the CommandTable, and the answers wait in queue_, ordered
 * by due time, until Receive or Poll delivers them. NextDueMs says when the next Poll has work to
 * do. Axes, recording and the running program advance sample by sample, on a count derived from
 * the clock. The front end's entry points take lock_, a mutex that one thread must not take twice,
 * so code running inside a command or a sample uses the methods that take no lock.
 */
#include "sim/Controller.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "sim/ErrorTable.h"
#include "sim/FirmwareMode.h"
#include "sim/PageQueries.h"
#include "sim/StandardCommands.h"
#include "sim/TerminalChatter.h"
#include "sim/TerminalCommands.h"
#include "sim/TransferCommands.h"
#include "sim/config/ConfigCommands.h"
#include "sim/language/Expression.h"
#include "sim/language/ProgramCommands.h"
#include "sim/language/VariableCommands.h"
#include "sim/motion/AxisCommands.h"
#include "sim/motion/RecordCommands.h"

namespace ctlsim {

namespace {

constexpr char kAccepted = ':';
constexpr char kRefused = '?';
constexpr const char* kLineEnd = "\r\n";
// A line feed outside a capture is counted and not added to the command, so "MG 1\r\n" runs at the
// '\r' and adds one to the keep-alive count.
constexpr unsigned char kKeepAlive = 0x0A;
constexpr std::uint8_t kInterruptTag = 0x01;
constexpr unsigned char kHighBit = 0x80;

// Counts milliseconds from the moment it is made, so it starts near 0. Being steady, it does not
// jump when the host's wall time is changed, which would shift samples and due times.
SimClock SteadyClockFromNow()
{
    auto start = std::chrono::steady_clock::now();
    return [start] {
        auto elapsed = std::chrono::steady_clock::now() - start;
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    };
}

bool IsTerminator(unsigned char c)
{
    return c == '\r' || c == ';';
}

}  // namespace

Controller::Controller(const ControllerIdentity& identity, SimClock clock)
    : Controller(identity, SimModel::Load(identity), std::move(clock))
{}

// An empty clock is replaced by the steady one. ResetState reads clock_, so it can run only after
// the initialisers. The handlers given transfers_ share one store with Deliver, which asks it for
// a new firmware revision at a reset.
Controller::Controller(const ControllerIdentity& identity, SimModel model, SimClock clock)
    : clock_(clock ? std::move(clock) : SteadyClockFromNow()), identity_(identity),
      model_(std::move(model)), transfers_(std::make_shared<TransferStore>())
{
    ResetState();
    RegisterStandardCommands(commands_);
    RegisterTerminalCommands(commands_, transfers_);
    RegisterPageQueries(commands_);
    RegisterTransferCommands(commands_, transfers_);
    RegisterFirmwareMode(commands_, transfers_);
    // The language layer wraps the standard "MG" and "ST", so it comes after them.
    RegisterVariableCommands(commands_);
    RegisterProgramCommands(commands_);
    RegisterAxisCommands(commands_);
    RegisterRecordCommands(commands_);
    // The configuration items take what no handler above answers, so they come last.
    RegisterConfigCommands(commands_, identity_, model_);
}

Controller::~Controller() = default;

void Controller::SetOutput(SimOutput* output)
{
    std::lock_guard<std::mutex> guard(lock_);
    output_ = output;
}

void Controller::SetBehaviour(const SimBehaviour& behaviour)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The count so far stays when the time scale changes.
    const std::uint64_t now = clock_();
    // SampleAt must see the old base and the old behaviour, so the count is taken before either
    // changes. Setting SampleBaseMs first would make the elapsed time 0 and lose the samples since
    // the last base.
    state_.SampleBase = SampleAt(now);
    state_.SampleBaseMs = now;
    behaviour_ = behaviour;
    // With an interval set, garbage starts at the next Poll rather than one interval later.
    nextGarbageMs_ = clock_();
    WakeFrontEnd();
}

SimBehaviour Controller::GetBehaviour() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return behaviour_;
}

ControllerState Controller::GetState() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return state_;
}

ChannelId Controller::OpenChannel(ChannelKind kind)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!LinkUpLocked(clock_())) return kNoChannel;
    // Takes the lowest free handle: with A and C in use, the new channel gets B. When none is free
    // the channel is refused.
    auto free = std::find(handles_.begin(), handles_.end(), kNoChannel);
    if (free == handles_.end()) return kNoChannel;
    // Handles are reused but ids count up, so output still queued for a closed channel does not
    // reach the next channel on the same handle.
    ChannelId id = nextChannel_++;
    Channel channel;
    channel.Kind = kind;
    channel.Handle = static_cast<char>('A' + (free - handles_.begin()));
    channels_[id] = channel;
    *free = id;
    return id;
}

void Controller::CloseChannel(ChannelId channel)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The front end asked for this close, so it is not told about it again.
    ReleaseChannel(channel, false);
}

char Controller::HandleOf(ChannelId channel) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto found = channels_.find(channel);
    return found == channels_.end() ? 0 : found->second.Handle;
}

ChannelId Controller::ChannelOf(char handle) const
{
    std::lock_guard<std::mutex> guard(lock_);
    if (handle < 'A' || handle >= 'A' + kHandleCount) return kNoChannel;
    return handles_[handle - 'A'];
}

// Takes no lock, because SendStrayResponse calls it with lock_ held. The range test comes first
// and keeps the index inside handles_.
bool Controller::HandleInUse(char letter) const
{
    return letter >= 'A' && letter < 'A' + kHandleCount && handles_[letter - 'A'] != kNoChannel;
}

// Feeds bytes one by one into the channel's pending command. Pending and Overflow belong to the
// channel, so a command may arrive split over several calls, and channels do not mix their halves.
void Controller::Receive(ChannelId id, ViaTag via, const std::string& bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    std::uint64_t now = clock_();
    auto found = channels_.find(id);
    // Recorded before the link test, so bytes for an unknown channel or during a reboot appear in
    // the transcript too, an unknown channel with handle '\0'.
    transcript_.Record(
        {now, id, found == channels_.end() ? '\0' : found->second.Handle, via, bytes});
    if (found == channels_.end() || !LinkUpLocked(now)) return;
    // Commands see the controller as it is now: the samples up to now run first.
    StepSamples(now);
    for (unsigned char c : bytes) {
        // The channel may be gone: a dropped link ends the line in the middle.
        auto channel = channels_.find(id);
        if (channel == channels_.end()) break;
        Channel& ch = channel->second;
        // An active capture comes first and gets the raw byte: a line feed, '\r' or ';' inside a
        // transfer is data for it, not a keep-alive or the end of a command.
        if (ch.Capture) {
            Capture(id, via, c, now);
        } else if (c == kKeepAlive) {
            ++keepAlives_;
        } else if (IsTerminator(c)) {
            // The pending text is moved out and the flag cleared before Execute, so the next
            // command starts empty. Execute may release this channel, which leaves `ch` dangling,
            // so nothing may use it after that call.
            std::string command;
            command.swap(ch.Pending);
            bool overflow = ch.Overflow;
            ch.Overflow = false;
            Execute(id, via, command, static_cast<char>(c), overflow);
        } else if (ch.Pending.size() < kMaxCommandLength) {
            ch.Pending += static_cast<char>(c);
        } else {
            // Bytes beyond kMaxCommandLength are dropped, but the line goes on to its terminator,
            // where Execute refuses it as a whole instead of running the shortened text.
            ch.Overflow = true;
        }
    }
    // The replies were timed by the clock as each command ran, which may have moved on since
    // the bytes arrived: what is due now goes out now, not at the front end's next turn.
    DeliverDue(clock_());
}

// Runs one statement and queues what follows from it. The first case that fits decides: too long,
// a fixed reply, a refused name, no handler, then the handler. Fixed replies are looked up by the
// whole statement, refused and slow commands by name, so refusing "MG" refuses it with whatever
// arguments it has.
void Controller::Execute(ChannelId id, ViaTag via, const std::string& command, char terminator,
                         bool tooLong)
{
    std::string args;
    std::string name = commands_.NameOf(command, args);
    CommandCall call(*this, id, channels_[id].Handle, name, args);
    // Echo is decided when the command arrives: "EO1" itself is not echoed, "EO0" is.
    const bool echo = state_.Echo;
    const CommandHandler* handler = commands_.Find(name);
    const auto fixed = behaviour_.FixedReplies.find(command);
    if (tooLong)
        call.Refuse(ERROR_BAD_ARGUMENT);
    else if (fixed != behaviour_.FixedReplies.end())
        AnswerFixed(call, fixed->second);
    else if (behaviour_.RefusedCommands.count(name))
        call.Refuse(ERROR_REFUSED);
    else if (!handler)
        call.Refuse(ERROR_UNKNOWN_COMMAND);
    else
        (*handler)(call);
    // A command that succeeds leaves the earlier error in place here.
    if (call.Error) state_.LastError = call.Error;

    std::string reply;
    // The echo and the answer form one reply. With echo on, a command ended by ';' that succeeds
    // without text sends itself, ';' and then ':'. A silent call still echoes.
    if (echo) reply = command + terminator;
    if (!call.Silent) reply += ReplyFor(call);
    const auto slow = behaviour_.SlowCommands.find(name);
    const std::uint32_t extraDelayMs =
        call.ReplyDelayMs + (slow == behaviour_.SlowCommands.end() ? 0 : slow->second);
    if (!behaviour_.Mute && !reply.empty()) QueueReply(id, via, reply, extraDelayMs);
    // The capture starts with the byte after the terminator. CaptureFed is false until that byte
    // comes, so the idle time does not run while the sender has yet to begin.
    if (call.Capture && !call.Error) {
        channels_[id].Capture = call.Capture;
        channels_[id].CaptureFed = false;
    }

    for (char letter : call.CloseHandles) {
        OutputItem close;
        close.Type = OutputType::Close;
        close.Target = handles_[letter - 'A'];
        // Not due before the last piece of this channel's reply. At an equal due time the higher
        // sequence number puts the close behind the reply, so a command that closes its own
        // channel is still answered.
        close.Due = std::max(clock_(), channels_[id].LastReplyDue);
        Queue(close);
    }
    if (call.Reset) {
        OutputItem reset;
        reset.Type = OutputType::Reset;
        // Timed like a close, so the reply to the reset command goes out before a reboot releases
        // the channels.
        reset.Due = std::max(clock_(), channels_[id].LastReplyDue);
        Queue(reset);
    }
    ++commandsTaken_;
    // Refused commands count too. With a limit of 3, the third command is still answered: what is
    // queued goes out whatever its due time, and then the channels are released. Receive finds its
    // channel gone and stops in the middle of the bytes.
    if (behaviour_.DropLinkAfterCommands && commandsTaken_ >= behaviour_.DropLinkAfterCommands) {
        linkDropped_ = true;
        DeliverDue(kNothingDue - 1);
        ReleaseAllChannels();
    }
}

// Hands one byte to the capture. The time of the byte restarts the idle period that
// EndIdleCaptures measures. After the step that is Done, the following bytes are commands again.
void Controller::Capture(ChannelId id, ViaTag via, unsigned char byte, std::uint64_t now)
{
    Channel& channel = channels_[id];
    std::shared_ptr<ByteCapture> capture = channel.Capture;
    CaptureStep step = capture->Take(byte);
    channel.LastCaptureMs = now;
    channel.CaptureFed = true;
    if (step.Done) channel.Capture.reset();
    if (step.Error) state_.LastError = step.Error;
    if (!step.Reply.empty() && !behaviour_.Mute) QueueReply(id, via, step.Reply);
}

// A capture that ends on quiet ends here; its answer goes back on the command port.
void Controller::EndIdleCaptures(std::uint64_t now)
{
    for (auto& entry : channels_) {
        Channel& channel = entry.second;
        // An IdleEndMs of 0 means the capture does not end on quiet. With 500 and the last byte at
        // 1000, it ends at the first Poll from 1500 on, the moment NextDueMs also reports.
        if (!channel.Capture || !channel.CaptureFed || channel.Capture->IdleEndMs() == 0 ||
            now < channel.LastCaptureMs + channel.Capture->IdleEndMs())
            continue;
        std::string reply = channel.Capture->EndOnIdle();
        channel.Capture.reset();
        if (!reply.empty() && !behaviour_.Mute) QueueReply(entry.first, kViaCommandPort, reply);
    }
}

// A fixed text of "?" takes the path of a real refusal, so it is recorded in LastError. Other text
// becomes the response, and ReplyFor adds the line end and the ':'.
void Controller::AnswerFixed(CommandCall& call, const std::string& text)
{
    if (text == std::string(1, kRefused))
        call.Refuse(ERROR_REFUSED);
    else
        call.Response = text;
}

// A response "12" gives "12\r\n:", an empty one just ":". Binary data gets no line end, which a
// reader would take for part of the data. On an error the response text is dropped and '?' stands
// alone.
std::string Controller::ReplyFor(const CommandCall& call) const
{
    if (call.Error) return std::string(1, kRefused);
    if (call.Binary || call.Response.empty()) return call.Response + kAccepted;
    return call.Response + kLineEnd + kAccepted;
}

void Controller::QueueReply(ChannelId id, ViaTag via, const std::string& reply,
                            std::uint32_t extraDelayMs)
{
    Channel& channel = channels_[id];
    // Taking the later of the two times keeps replies in order on a channel: a quick command after
    // a slow one waits for the slow one's last piece.
    std::uint64_t due =
        std::max(clock_() + behaviour_.ReplyDelayMs + extraDelayMs, channel.LastReplyDue);
    // Ten bytes split by 4 with a gap of 5 ms, due at 100, go out as 4, 4 and 2 bytes at 100, 105
    // and 110, and LastReplyDue becomes 110. Without a split the piece is the whole reply. An
    // empty reply queues nothing.
    std::size_t piece = behaviour_.SplitReplyBytes ? behaviour_.SplitReplyBytes : reply.size();
    for (std::size_t offset = 0; offset < reply.size(); offset += piece) {
        OutputItem item;
        item.Type = OutputType::Reply;
        item.Target = id;
        item.Via = via;
        item.Due = due;
        item.Bytes = reply.substr(offset, piece);
        Queue(item);
        channel.LastReplyDue = due;
        due += behaviour_.SplitGapMs;
    }
}

void Controller::Queue(OutputItem item)
{
    // The sequence number settles equal due times in the order of queueing, so pieces of a reply
    // with no gap between them stay in order. DeliverDue relies on the earliest item being at the
    // front.
    item.Sequence = nextSequence_++;
    auto later = std::upper_bound(
        queue_.begin(), queue_.end(), item, [](const OutputItem& a, const OutputItem& b) {
            return a.Due < b.Due || (a.Due == b.Due && a.Sequence < b.Sequence);
        });
    queue_.insert(later, std::move(item));
}

void Controller::DeliverDue(std::uint64_t now)
{
    while (!queue_.empty() && queue_.front().Due <= now) {
        // The item is taken out of the queue before it is delivered, so Deliver works on its own
        // copy and not on an element of queue_.
        OutputItem item = std::move(queue_.front());
        queue_.erase(queue_.begin());
        Deliver(item);
    }
}

void Controller::Deliver(const OutputItem& item)
{
    switch (item.Type) {
    case OutputType::Reply:
        // The channel may have closed since the item was queued; its output is then dropped.
        if (output_ && channels_.count(item.Target))
            output_->SendReply(item.Target, item.Via, item.Bytes);
        break;
    case OutputType::Unsolicited:
        if (output_ && channels_.count(item.Target))
            output_->SendUnsolicited(item.Target, item.Kind, item.Bytes);
        break;
    case OutputType::Close:
        ReleaseChannel(item.Target, true);
        break;
    case OutputType::Reset: {
        ResetState();
        // After a valid firmware image the controller reboots into its revision.
        std::string revision;
        // ResetState has already replaced state_, but identity_ is outside it, so the new revision
        // lasts through later resets.
        const bool newFirmware = transfers_->TakePendingRevision(revision);
        if (newFirmware) identity_.Version = revision;
        const std::uint32_t offMs = behaviour_.RebootMs ? behaviour_.RebootMs
                                    : newFirmware       ? kFirmwareRebootMs
                                                        : 0;
        // A configured RebootMs wins over the firmware time. With neither, the controller restarts
        // at once and its channels stay open, though the new state_ has lost their message,
        // interrupt and record routing.
        if (offMs) {
            offUntilMs_ = clock_() + offMs;
            ReleaseAllChannels();
        }
        break;
    }
    }
}

// The order counts. Captures end first so that an answer due now goes out in this turn, and
// samples run before records so that a record shows the axes up to date. With the link down the
// samples still advance, but nothing new is produced.
void Controller::Poll()
{
    std::lock_guard<std::mutex> guard(lock_);
    std::uint64_t now = clock_();
    EndIdleCaptures(now);
    DeliverDue(now);
    StepSamples(now);
    if (!LinkUpLocked(now)) return;
    ProduceRecords(now);
    ProduceGarbage(now);
    ProduceChatter(now);
}

std::uint64_t Controller::SampleAt(std::uint64_t nowMs) const
{
    // Covers a clock that has not passed the base, where the unsigned subtraction could wrap, and
    // a sample time of 0, which would divide by zero.
    if (nowMs <= state_.SampleBaseMs || state_.SampleTimeNs == 0) return state_.SampleBase;
    // A sample lasts TM / 1024 ms: elapsed ms x 1024 / TM samples, TM in microseconds.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(nowMs - state_.SampleBaseMs) *
                                     kSamplesPerTm * kNanosecondsPerMicrosecond * TimeScale();
    // Rounds down to finished samples. With TM 1000 (1000000 ns), 1024 samples per TM and a time
    // scale of 1, 10 ms give 10 x 1024 x 1000 / 1000000 = 10.24, so 10 samples. The 128-bit
    // product keeps long run times from overflowing.
    return state_.SampleBase + static_cast<std::uint64_t>(scaled / state_.SampleTimeNs);
}

std::uint64_t Controller::MsOfSample(std::uint64_t sample) const
{
    if (sample <= state_.SampleBase) return state_.SampleBaseMs;
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(sample - state_.SampleBase) * state_.SampleTimeNs;
    const unsigned __int128 divisor =
        static_cast<unsigned __int128>(kSamplesPerTm) * kNanosecondsPerMicrosecond * TimeScale();
    // The inverse of SampleAt, rounded up to the first millisecond at which the sample has come.
    // With the same numbers, sample 1 lies at 0.98 ms and gives 1; rounded down to 0, NextDueMs
    // would wake the front end too early.
    return state_.SampleBaseMs + static_cast<std::uint64_t>((scaled + divisor - 1) / divisor);
}

// Takes no lock; SetPowerUpSampleTimeNs calls it with lock_ held. The count is taken with the old
// sample time, before the base and the time change.
void Controller::SetSampleTimeNs(std::uint64_t sampleTimeNs)
{
    // The count so far stays; from now on samples last the new time.
    const std::uint64_t now = clock_();
    state_.SampleBase = SampleAt(now);
    state_.SampleBaseMs = now;
    state_.SampleTimeNs = sampleTimeNs;
}

void Controller::SetPowerUpSampleTimeNs(std::uint64_t sampleTimeNs)
{
    std::lock_guard<std::mutex> guard(lock_);
    powerUpSampleTimeNs_ = sampleTimeNs;
    SetSampleTimeNs(sampleTimeNs);
    WakeFrontEnd();
}

std::uint64_t Controller::SampleCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return SampleAt(clock_());
}

void Controller::ProduceRecords(std::uint64_t now)
{
    if (state_.RecordPeriod <= 0 || !HasRecordTarget()) return;
    const std::uint64_t current = SampleAt(now);
    if (current < state_.NextRecordSample) return;
    // Every slot that has come goes out, each with its own sample: a controller times its
    // records by its own clock, so a poll that comes late (a busy host) must not lose any. Only
    // a backlog beyond kMaxRecordBacklog (the clock jumped, the process was stopped) is skipped,
    // oldest first, as a full output buffer would lose it.
    const std::uint64_t period = static_cast<std::uint64_t>(state_.RecordPeriod);
    // With the next slot at 100, a period of 50 and the current sample at 230, newest is 100 + 130
    // / 50 x 50 = 200. Slots 100, 150 and 200 go out and the next one is 250, so the records stay
    // on their grid however late the poll is.
    const std::uint64_t newest =
        state_.NextRecordSample + (current - state_.NextRecordSample) / period * period;
    std::uint64_t slot = state_.NextRecordSample;
    if ((newest - slot) / period >= kMaxRecordBacklog)
        slot = newest - (kMaxRecordBacklog - 1) * period;
    // Moved on before the target is checked, so slots that come while nobody can receive them are
    // passed, not saved up.
    state_.NextRecordSample = newest + period;
    const ChannelId target =
        state_.RecordHandle != kNoHandle ? handles_[state_.RecordHandle] : recordRoute_;
    if (target == kNoChannel || !output_) return;
    for (; slot <= newest; slot += period) {
        // A dropped record leaves a gap: its slot passes, the sample counter goes on.
        ++recordsProduced_;
        if (behaviour_.DropRecordsEvery > 0 && recordsProduced_ % behaviour_.DropRecordsEvery == 0)
            continue;
        output_->SendUnsolicited(target, UnsolicitedKind::DataRecord, RecordOfSlot(slot));
        ++recordsSent_;
    }
}

void Controller::SetRecordRoute(ChannelId channel)
{
    std::lock_guard<std::mutex> guard(lock_);
    recordRoute_ = channel;
    WakeFrontEnd();
}

// A handle set in the state goes before the route given by SetRecordRoute; ProduceRecords uses the
// route only when there is no such handle.
bool Controller::HasRecordTarget() const
{
    return state_.RecordHandle != kNoHandle || recordRoute_ != kNoChannel;
}

std::uint64_t Controller::RecordsSent() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return recordsSent_;
}

// Builds the record for one slot. Late slots sent in one poll carry their own sample numbers but
// the same, latest axis values. Takes no lock; its callers run with lock_ held or inside a
// command.
std::string Controller::RecordOfSlot(std::uint64_t slot)
{
    DataRecordSample sample;
    sample.Sample = slot;
    sample.LastError = static_cast<std::uint8_t>(state_.LastError);
    // The 32-bit field wraps after about 49.7 days of milliseconds.
    sample.TimeMs = static_cast<std::uint32_t>(clock_());
    sample.LastInterrupt = state_.LastInterrupt;
    sample.DemoJog = behaviour_.DemoJog;
    sample.AnalogDemo = behaviour_.AnalogDemo;
    // The axes as the model has them now (the record of a slot shows the latest sample).
    for (std::size_t i = 0; i < sample.Axes.size() && i < state_.Axes.size(); ++i) {
        const ServoAxis& axis = state_.Axes[i];
        AxisSnapshot& snapshot = sample.Axes[i];
        snapshot.Position = axis.TellPosition();
        snapshot.Reference = static_cast<std::int32_t>(std::lround(axis.Reference));
        snapshot.Velocity = static_cast<std::int32_t>(std::lround(axis.Velocity));
        snapshot.Torque = static_cast<std::int32_t>(std::lround(axis.Output));
        snapshot.Moving = axis.Moving();
    }
    std::string record = BuildDataRecord(model_, sample);
    // Applied to the finished record, so an override wins over the simulated value.
    ApplyRecordFieldOverrides(model_, behaviour_.RecordFields, record);
    return record;
}

std::string Controller::CurrentRecord()
{
    return RecordOfSlot(SampleAt(clock_()));
}

void Controller::ProduceGarbage(std::uint64_t now)
{
    if (!behaviour_.GarbageIntervalMs || now < nextGarbageMs_) return;
    // Counted from now, so a late poll sends garbage once and does not make up for missed
    // intervals, unlike the records. It also goes straight to the output, past the queue and the
    // reply delays.
    nextGarbageMs_ = now + behaviour_.GarbageIntervalMs;
    if (!output_) return;
    for (const auto& entry : channels_)
        output_->SendReply(entry.first, kViaCommandPort, kGarbageText);
}

// The earliest time at which Poll would have something to do, or kNothingDue. It must cover the
// timed work of Poll: a source left out here would wait until something else wakes the front end.
std::uint64_t Controller::NextDueMs() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::uint64_t due = queue_.empty() ? kNothingDue : queue_.front().Due;
    if (state_.RecordPeriod > 0 && HasRecordTarget())
        due = std::min(due, MsOfSample(state_.NextRecordSample));
    if (behaviour_.GarbageIntervalMs) due = std::min(due, nextGarbageMs_);
    if (behaviour_.ChatterIntervalMs) due = std::min(due, nextChatterMs_);
    // While axes, a recording or a program are active, a poll is wanted every millisecond.
    if (NeedsSamples()) due = std::min(due, clock_() + 1);
    for (const auto& entry : channels_) {
        const Channel& channel = entry.second;
        if (channel.Capture && channel.CaptureFed && channel.Capture->IdleEndMs() != 0)
            due = std::min(due, channel.LastCaptureMs + channel.Capture->IdleEndMs());
    }
    return due;
}

// Output nobody asked for, for trying the Terminal by hand: a message line and the next
// interrupt of the table, each time the interval has passed.
void Controller::ProduceChatter(std::uint64_t now)
{
    if (!behaviour_.ChatterIntervalMs || now < nextChatterMs_) return;
    nextChatterMs_ = now + behaviour_.ChatterIntervalMs;
    // Uses the Locked forms because Poll already holds lock_. The count moves on even if no handle
    // takes the output.
    SendMessageLocked(ChatterMessage(chatterCount_), false);
    RaiseInterruptLocked(ChatterInterrupt(chatterCount_));
    ++chatterCount_;
}

bool Controller::SendMessage(const std::string& text, bool highBit)
{
    std::lock_guard<std::mutex> guard(lock_);
    return SendMessageLocked(text, highBit);
}

// True means queued, not yet sent: the item goes out at the next DeliverDue. Fails when no handle
// takes messages or the link is down.
bool Controller::SendMessageLocked(const std::string& text, bool highBit)
{
    if (!state_.MessageHandle || !LinkUpLocked(clock_())) return false;
    OutputItem item;
    item.Type = OutputType::Unsolicited;
    item.Kind = UnsolicitedKind::Message;
    item.Target = handles_[state_.MessageHandle - 'A'];
    item.Due = clock_();
    item.Bytes = text;
    // Marks the bytes of the message with the top bit: 'A', 0x41, goes out as 0xC1.
    if (highBit)
        for (char& c : item.Bytes)
            c = static_cast<char>(static_cast<unsigned char>(c) | kHighBit);
    Queue(item);
    WakeFrontEnd();
    return true;
}

bool Controller::RaiseInterrupt(std::uint8_t status)
{
    std::lock_guard<std::mutex> guard(lock_);
    return RaiseInterruptLocked(status);
}

bool Controller::RaiseInterruptLocked(std::uint8_t status)
{
    // Kept even when no handle takes the interrupt, so data records still show the latest status.
    state_.LastInterrupt = status;
    if (state_.InterruptHandle == kNoHandle || !LinkUpLocked(clock_())) return false;
    OutputItem item;
    item.Type = OutputType::Unsolicited;
    item.Kind = UnsolicitedKind::Interrupt;
    item.Target = handles_[state_.InterruptHandle];
    item.Due = clock_();
    item.Bytes = std::string{static_cast<char>(kInterruptTag), static_cast<char>(status)};
    Queue(item);
    WakeFrontEnd();
    return true;
}

// Sends bytes as a reply that no command asked for. They are due now and do not touch
// LastReplyDue, so they can overtake a reply that is still being delayed.
bool Controller::SendStrayResponse(char handle, const std::string& bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!HandleInUse(handle) || !LinkUpLocked(clock_())) return false;
    OutputItem item;
    item.Type = OutputType::Reply;
    item.Target = handles_[handle - 'A'];
    item.Due = clock_();
    item.Bytes = bytes;
    Queue(item);
    WakeFrontEnd();
    return true;
}

void Controller::DropLink()
{
    std::lock_guard<std::mutex> guard(lock_);
    linkDropped_ = true;
    // Queued output is lost here, unlike the drop after a number of commands in Execute, which
    // delivers it first.
    queue_.clear();
    ReleaseAllChannels();
}

void Controller::RestoreLink()
{
    std::lock_guard<std::mutex> guard(lock_);
    linkDropped_ = false;
    // The count starts over; otherwise the first command after the restore would reach
    // DropLinkAfterCommands again. Channels are not reopened, and a reboot in progress still keeps
    // the link down until offUntilMs_.
    commandsTaken_ = 0;
}

bool Controller::LinkUp() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return LinkUpLocked(clock_());
}

bool Controller::LinkUpLocked(std::uint64_t now) const
{
    return !linkDropped_ && now >= offUntilMs_;
}

std::uint32_t Controller::KeepAlivesSeen() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return keepAlives_;
}

// Forgets a channel and whatever was routed to it. An unknown id does nothing, so a Close item for
// a channel already gone does no harm. `tellFrontEnd` is for closes that come from the
// controller's side.
void Controller::ReleaseChannel(ChannelId id, bool tellFrontEnd)
{
    auto found = channels_.find(id);
    if (found == channels_.end()) return;
    // The routes use two forms: MessageHandle holds the letter, with 0 for none, while
    // InterruptHandle and RecordHandle hold the index. Handle B is 'B' in the first and 1 in the
    // others.
    int number = found->second.Handle - 'A';
    handles_[number] = kNoChannel;
    // Output routed to a handle stops when the handle goes.
    if (state_.MessageHandle == found->second.Handle) state_.MessageHandle = 0;
    if (state_.InterruptHandle == number) state_.InterruptHandle = kNoHandle;
    if (state_.RecordHandle == number) state_.RecordHandle = kNoHandle;
    if (recordRoute_ == id) recordRoute_ = kNoChannel;
    channels_.erase(found);
    if (tellFrontEnd && output_) output_->CloseChannel(id);
}

void Controller::ReleaseAllChannels()
{
    // The ids are copied first because ReleaseChannel erases from channels_, which would break a
    // loop over it.
    std::vector<ChannelId> ids;
    for (const auto& entry : channels_)
        ids.push_back(entry.first);
    for (ChannelId id : ids)
        ReleaseChannel(id, true);
}

void Controller::ResetState()
{
    // A restarted controller counts its samples from 0 again, at its power-up TM.
    state_ = ControllerState();
    state_.SampleTimeNs = powerUpSampleTimeNs_;
    state_.SampleBaseMs = clock_();
    // Must follow the new state_: a steppedSample_ left at the old, higher count would hold
    // StepSamples still until the new count caught up.
    steppedSample_ = state_.SampleBase;
}

// Runs the samples between the last one stepped and now. When nothing is active it jumps to the
// target, so a long idle time costs no loop. The test is repeated for each sample, since the
// program or a motion may end on the way.
void Controller::StepSamples(std::uint64_t now)
{
    const std::uint64_t target = SampleAt(now);
    while (steppedSample_ < target) {
        if (!NeedsSamples()) {
            steppedSample_ = target;
            break;
        }
        StepOneSample(++steppedSample_);
    }
}

// Axes move first, then the recording takes its values, then the program runs, so both see the
// positions of this sample. For TM 1000, with 1024 samples per TM, dt is 1000000 / 1024000000,
// about 0.000977 seconds.
void Controller::StepOneSample(std::uint64_t sample)
{
    stepping_ = true;
    steppingSample_ = sample;
    // A sample lasts TM / 1024 ms.
    const double dt = static_cast<double>(state_.SampleTimeNs) / (kSamplesPerTm * 1.0e6);
    StepAxes(state_, behaviour_, model_.MaxAxis, dt);
    TakeRecording(*this, sample);
    int error = 0;
    RunProgramSample(state_.Program, sample, state_.SampleTimeNs, *this, error);
    if (error) state_.LastError = error;
    stepping_ = false;
}

bool Controller::NeedsSamples() const
{
    return state_.Program.Running || state_.Recording.Active ||
           AnyAxisActive(state_, model_.MaxAxis);
}

// Runs a statement of the program. There is no channel, so no echo or reply, and the refusals,
// fixed replies and delays of behaviour_ do not apply. The result is the error code. It runs under
// the lock held by Receive or Poll, hence SendMessageLocked.
int Controller::RunStatement(const std::string& statement)
{
    std::string args;
    const std::string name = commands_.NameOf(statement, args);
    const CommandHandler* handler = commands_.Find(name);
    if (!handler) return ERROR_UNKNOWN_COMMAND;
    CommandCall call(*this, kNoChannel, 0, name, args);
    (*handler)(call);
    if (call.Error) return call.Error;
    // What a program's "MG" says goes to the handle that takes messages.
    if (name == "MG" && !call.Response.empty()) SendMessageLocked(call.Response + kLineEnd, false);
    return ERROR_NONE;
}

bool Controller::Evaluate(const std::string& text, double& value, int& error)
{
    return EvaluateExpression(*this, text, value, error);
}

bool Controller::IsAssignment(const std::string& statement)
{
    std::string args;
    return commands_.NameOf(statement, args) == kAssignmentCommand;
}

bool Controller::AnyMoving(const std::string& axes)
{
    // No axes named means the eight real axes and the plane S.
    const std::string which = axes.empty() ? std::string("ABCDEFGHS") : axes;
    for (std::size_t i = 0; i < which.size(); ++i) {
        char letter = which[i];
        // A '~' and the character after it name one axis; i++ steps over the second, so it is not
        // read again as a letter of its own. A '~' at the end is left unresolved.
        if (letter == '~' && i + 1 < which.size())
            letter = ResolveAxis(*this, which.substr(i++, 2));
        if (letter == 'S' && state_.Plane.Moving) return true;
        if (letter >= 'A' && letter < 'A' + kAxisVariableCount &&
            state_.Axes[static_cast<std::size_t>(letter - 'A')].Moving())
            return true;
    }
    return false;
}

void Controller::WakeFrontEnd()
{
    if (output_) output_->Wake();
}

}  // namespace ctlsim

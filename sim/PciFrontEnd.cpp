/*
 * Serves a simulated PCI card to one client at a time over a local packet socket. A loop thread
 * accepts the client, passes its writes to the controller and holds its read and wait requests
 * until there is output for them. The controller's output comes in through SendReply and
 * SendUnsolicited, which queue text and blocks under lock_ and wake the loop; AnswerHeld then
 * matches the queues with the held requests. Start must succeed before anything is served, and
 * Stop joins the thread before it closes the descriptors.
 */
#include "sim/PciFrontEnd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "devicelink/DeviceNameDirectory.h"
#include "devicelink/PciBlock.h"
#include "helper/TervoHelper.h"

namespace ctlsim {

namespace {

// Set on every character of an unsolicited message, which shares one text queue with the replies
// and could not be told from them otherwise.
constexpr unsigned char kMessageBit = 0x80;
constexpr int kListenBacklog = 4;
constexpr int kMaxPollMs = 1000;
constexpr std::size_t kInterruptStatusOffset = 1;
// Where "EI mask,unused,handle" and "DR period,handle" name their handle.
constexpr std::size_t kInterruptHandleField = 2;
constexpr std::size_t kRecordHandleField = 1;

// Lowest byte first: 0x1234 in two bytes gives 34 12. Bits above the requested bytes are dropped.
std::string LittleEndian(std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

void SendFrame(int fd, const platform::PciFrame& frame)
{
    const std::string packet = platform::EncodePciFrame(frame);
    // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and by default
    // end the process. The closed connection is noticed in ReadClient.
    send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
}

void SendHello(int fd, std::uint8_t status)
{
    platform::PciFrame hello;
    hello.Request = platform::PCI_FRAME_HELLO;
    hello.Status = status;
    SendFrame(fd, hello);
}

// Whether the command's arguments fill the field at index (fields are separated by commas).
bool NamesField(const std::string& args, std::size_t index)
{
    // For index 1, "1000,2" names the field, while "1000" (no comma) and "1000, " (only a space)
    // do not.
    std::size_t start = 0;
    for (std::size_t field = 0; field < index; ++field) {
        start = args.find(',', start);
        if (start == std::string::npos) return false;
        ++start;
    }
    const std::size_t end = args.find(',', start);
    const std::string text =
        args.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return text.find_first_not_of(' ') != std::string::npos;
}

}  // namespace

PciFrontEnd::PciFrontEnd(Controller& controller, std::string socketPath)
    : controller_(controller), path_(std::move(socketPath))
{}

PciFrontEnd::~PciFrontEnd()
{
    Stop();
}

std::string PciFrontEnd::SocketPathFor(const std::string& name)
{
    return platform::DeviceNameDirectory::FolderFromEnvironment() + "/" + name;
}

bool PciFrontEnd::Start(std::string& error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path of exactly the array's size is refused too, because strcpy also writes the
    // terminating zero.
    if (path_.size() >= sizeof address.sun_path) {
        error = "socket path too long: " + path_;
        return false;
    }
    std::strcpy(address.sun_path, path_.c_str());
    std::error_code ignored;
    // A failure here is not reported at once; bind then fails and gives the reason.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
    struct stat info {};
    // A socket file left by an earlier run would make bind fail, so it is removed. lstat looks at
    // the path itself and does not follow a symbolic link, and anything other than a socket is
    // left alone.
    if (lstat(path_.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            error = path_ + " exists and is not a socket";
            return false;
        }
        unlink(path_.c_str());
    }
    listener_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0 ||
        bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, kListenBacklog) != 0) {
        // The message is built before close, which could change errno.
        error = "cannot serve " + path_ + ": " + std::strerror(errno);
        if (listener_ >= 0) close(listener_);
        listener_ = -1;
        return false;
    }
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The set-up commands the service sends on this link, accepted unless the table has them.
    if (controller_.Commands().Find("CW") == nullptr)
        controller_.Commands().Register("CW", [](CommandCall&) {});
    if (controller_.Commands().Find("DU") == nullptr)
        controller_.Commands().Register("DU", [](CommandCall&) {});
    // The commands are wrapped and the output is set before the thread starts, so the loop's first
    // pass already finds both in place.
    RouteToCard("EI", kInterruptHandleField, &ControllerState::InterruptHandle);
    RouteToCard("DR", kRecordHandleField, &ControllerState::RecordHandle);
    controller_.SetOutput(this);
    stopping_ = false;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void PciFrontEnd::Stop()
{
    if (thread_.joinable()) {
        // The flag is set before the wake, so the loop sees it as soon as poll returns instead of
        // after up to a second.
        stopping_ = true;
        Wake();
        thread_.join();
    }
    // The controller is detached before wake_ is closed, since its output calls write to that
    // descriptor.
    controller_.SetOutput(nullptr);
    CloseClient();
    // The path is removed only when this object was listening on it, so a Start that failed leaves
    // a foreign file in place.
    if (listener_ >= 0) {
        close(listener_);
        unlink(path_.c_str());
    }
    listener_ = -1;
    if (wake_ >= 0) close(wake_);
    wake_ = -1;
}

// On the bus the card is the controller's only peer: interrupts and data records switched on
// without naming a handle go to the card.
void PciFrontEnd::RouteToCard(const std::string& name, std::size_t handleField,
                              int ControllerState::*handle)
{
    const CommandHandler* found = controller_.Commands().Find(name);
    if (found == nullptr) return;
    const CommandHandler original = *found;
    controller_.Commands().Register(name, [original, handleField, handle](CommandCall& call) {
        // The original handler runs first, because the handle is filled in only when the command
        // succeeded and left none set. A handle named in the arguments stands, even if it led to
        // no handle. The letter becomes a number: 'A' gives 0, 'C' gives 2.
        original(call);
        ControllerState& state = call.Context.State();
        if (call.Error == 0 && state.*handle == kNoHandle && !NamesField(call.Args, handleField))
            state.*handle = call.Handle - 'A';
    });
}

void PciFrontEnd::SendMessage(const std::string& text)
{
    // Takes the path of the controller's own messages and so gets the message bit too; the channel
    // plays no part there.
    SendUnsolicited(kNoChannel, UnsolicitedKind::Message, text);
}

void PciFrontEnd::DropClient()
{
    // Only leaves a request: the loop thread closes the client, so the descriptor is not closed
    // while that thread is polling or reading it.
    dropClient_ = true;
    Wake();
}

ChannelId PciFrontEnd::CardChannel()
{
    ChannelId channel = channel_.load();
    // A channel that no longer has a handle in the controller is replaced, and the record route
    // has to move to the new one.
    if (channel == kNoChannel || controller_.HandleOf(channel) == 0) {
        channel = controller_.OpenChannel(ChannelKind::Stream);
        channel_.store(channel);
        controller_.SetRecordRoute(channel);
    }
    return channel;
}

void PciFrontEnd::Loop()
{
    while (!stopping_) {
        // exchange clears the flag, so one request drops one client and not the next one as well.
        if (dropClient_.exchange(false)) CloseClient();
        const std::uint64_t due = controller_.NextDueMs();
        const std::uint64_t now = controller_.Now();
        // Something due in 250 ms gives 250, something overdue 0, and nothing due the full second.
        // The comparison comes before the subtraction because the unsigned difference would wrap
        // for a time already past.
        const int timeout =
            due == kNothingDue
                ? kMaxPollMs
                : static_cast<int>(std::min<std::uint64_t>(due > now ? due - now : 0, kMaxPollMs));
        pollfd fds[3] = {{wake_, POLLIN, 0}, {listener_, POLLIN, 0}, {client_, POLLIN, 0}};
        const int count = poll(fds, client_ >= 0 ? 3 : 2, timeout);
        if (count > 0 && (fds[0].revents & POLLIN) != 0) {
            // Reading resets the event counter; otherwise poll would return at once on every pass.
            std::uint64_t ignored = 0;
            (void)!read(wake_, &ignored, sizeof ignored);
        }
        // A client accepted here was not polled in this pass. Its revents is still 0, so
        // ReadClient waits for the next pass.
        if (count > 0 && (fds[1].revents & POLLIN) != 0) Accept();
        // Any event counts, not just input: after a hang-up or an error it is recv that ends the
        // client.
        if (count > 0 && client_ >= 0 && fds[2].revents != 0) ReadClient();
        // The controller runs before the held requests are tried, so output it makes in this pass
        // can be delivered in the same pass.
        controller_.Poll();
        AnswerHeld();
    }
}

void PciFrontEnd::Accept()
{
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (client_ >= 0) {
        // The card is in use: opened by one user at a time.
        SendHello(fd, platform::PCI_STATUS_BUSY);
        close(fd);
        return;
    }
    client_ = fd;
    SendHello(fd, platform::PCI_STATUS_OK);
    // Opened on connection and not at the first write, so records have a route even for a client
    // that only reads.
    CardChannel();
}

void PciFrontEnd::CloseClient()
{
    if (client_ < 0) return;
    close(client_);
    client_ = -1;
    {
        // Requests and output still queued for this client are dropped. The lock ends with the
        // block, before the controller is called: SendReply and SendUnsolicited take the same
        // mutex, and a call back into them would deadlock.
        std::lock_guard<std::mutex> guard(lock_);
        held_.clear();
        text_.clear();
        blocks_.clear();
    }
    const ChannelId channel = channel_.exchange(kNoChannel);
    if (channel != kNoChannel) controller_.CloseChannel(channel);
}

void PciFrontEnd::ReadClient()
{
    std::vector<char> packet(platform::kPciFrameMaxSize);
    // The socket keeps packet boundaries, so one recv gives one frame.
    const ssize_t got = recv(client_, packet.data(), packet.size(), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // Zero means that the client closed its end; other errors end the connection the same way.
    if (got <= 0) return CloseClient();
    platform::PciFrame frame;
    // A packet that does not decode is dropped without an answer.
    if (platform::DecodePciFrame(packet.data(), std::size_t(got), frame)) OnRequest(frame);
}

void PciFrontEnd::OnRequest(const platform::PciFrame& frame)
{
    switch (frame.Request) {
    case platform::PCI_FRAME_WRITE:
        // The write is confirmed with its byte count. Text the controller replies with goes to the
        // queue and reaches the client only through a read request.
        controller_.Receive(CardChannel(), kViaCommandPort, frame.Payload);
        Answer(frame.Id, frame.Request, platform::PCI_STATUS_OK,
               static_cast<std::uint32_t>(frame.Payload.size()), "");
        break;
    case platform::IOCTL_HXPCI_GET_INFO: {
        const TervoModel* model = TervoFindModel(controller_.GetIdentity().ModelId);
        // An unknown model, or one without a PCI device, gives zero for both device and vendor.
        // The payload is six bytes: vendor, device and revision.
        const std::uint16_t device = model != nullptr ? model->PciDevice : 0;
        const std::uint16_t vendor = device != 0 ? PCI_VENDOR_TERVO : 0;
        Answer(frame.Id, frame.Request, platform::PCI_STATUS_OK, 0,
               LittleEndian(vendor, 2) + LittleEndian(device, 2) +
                   LittleEndian(kPciCardRevision, 2));
        break;
    }
    case platform::PCI_FRAME_CANCEL: {
        std::unique_lock<std::mutex> guard(lock_);
        // Value holds the id of the request to cancel. That request is answered as aborted under
        // its own id; the cancel frame gets no answer, and an id no longer held is ignored.
        auto found = std::find_if(held_.begin(), held_.end(),
                                  [&](const Held& h) { return h.Id == frame.Value; });
        if (found == held_.end()) break;
        const Held held = *found;
        held_.erase(found);
        guard.unlock();
        Answer(held.Id, held.Request, platform::PCI_STATUS_ABORTED, 0, "");
        break;
    }
    case platform::PCI_FRAME_READ_TEXT:
    case platform::IOCTL_HXPCI_READ_BLOCK:
    case platform::IOCTL_HXPCI_WAIT_INTERRUPT: {
        std::lock_guard<std::mutex> guard(lock_);
        // Held even when output is already waiting; AnswerHeld runs later in the same loop pass
        // and can answer it then.
        held_.push_back({frame.Id, frame.Request, frame.Value});
        break;
    }
    default:
        Answer(frame.Id, frame.Request, platform::PCI_STATUS_FAILED, EINVAL, "");
        break;
    }
}

// Answers every held request that the card's output can satisfy, oldest first.
void PciFrontEnd::AnswerHeld()
{
    std::deque<Held> held;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The queue is taken out whole because TryAnswer locks lock_ itself.
        held.swap(held_);
    }
    std::deque<Held> still;
    for (const Held& request : held)
        if (!TryAnswer(request)) still.push_back(request);
    std::lock_guard<std::mutex> guard(lock_);
    // Requests still waiting go in front of newer ones, which keeps the order of arrival.
    still.insert(still.end(), held_.begin(), held_.end());
    held_.swap(still);
}

bool PciFrontEnd::TryAnswer(const Held& held)
{
    std::string payload;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (held.Request == platform::PCI_FRAME_READ_TEXT) {
            if (text_.empty()) return false;
            // With five characters waiting, a request for 80 gets all five, and one for 2 gets two
            // and leaves three. A request for 0 counts as 1, so a successful read is never empty.
            const std::size_t count =
                std::min<std::size_t>(text_.size(), std::max<std::uint32_t>(held.Value, 1));
            payload = text_.substr(0, count);
            text_.erase(0, count);
        } else if (held.Request == platform::IOCTL_HXPCI_READ_BLOCK) {
            if (blocks_.empty()) return false;
            payload = blocks_.front();
            blocks_.pop_front();
        } else {
            // A wait only reports what is there and removes nothing, so the reads that follow
            // still find it. Text and two blocks give TextPending 1 and BlocksPending 2.
            if (text_.empty() && blocks_.empty()) return false;
            platform::PciPending pending;
            pending.Request = 1;
            pending.TextPending = text_.empty() ? 0 : 1;
            pending.BlocksPending = static_cast<std::uint16_t>(blocks_.size());
            std::uint8_t bytes[platform::kPciPendingSize];
            platform::EncodePciPending(pending, bytes);
            payload.assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
        }
    }
    // Sent after the lock is released, so a slow client does not hold up the controller's output.
    Answer(held.Id, held.Request, platform::PCI_STATUS_OK, 0, payload);
    return true;
}

void PciFrontEnd::Answer(std::uint32_t id, std::uint32_t request, std::uint8_t status,
                         std::uint32_t value, const std::string& payload)
{
    if (client_ < 0) return;
    platform::PciFrame frame;
    frame.Request = request;
    frame.Id = id;
    frame.Status = status;
    frame.Value = value;
    frame.Payload = payload;
    SendFrame(client_, frame);
}

void PciFrontEnd::SendReply(ChannelId, ViaTag, const std::string& bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Channel and tag are ignored: all text goes into the one queue of the card.
    text_ += bytes;
    Wake();
}

void PciFrontEnd::SendUnsolicited(ChannelId, UnsolicitedKind kind, const std::string& bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    switch (kind) {
    case UnsolicitedKind::Message:
        for (char c : bytes)
            text_ += static_cast<char>(static_cast<unsigned char>(c) | kMessageBit);
        break;
    case UnsolicitedKind::Interrupt:
        // Output too short to hold a status byte is dropped. A status of 0xF0 becomes the block F0
        // 00 00 00.
        if (bytes.size() > kInterruptStatusOffset)
            blocks_.push_back(
                LittleEndian(static_cast<unsigned char>(bytes[kInterruptStatusOffset]), 4));
        break;
    // The block is a four-byte tag, a two-byte length and the record: 100 bytes make a block of
    // 106 with the length 64 00.
    case UnsolicitedKind::DataRecord:
        // A record larger than a block would not be whole: the card does not send it.
        if (bytes.size() <= platform::kPciMaxRecordSize)
            blocks_.push_back(LittleEndian(platform::kPciDataRecordTag, 4) +
                              LittleEndian(static_cast<std::uint32_t>(bytes.size()), 2) + bytes);
        break;
    }
    Wake();
}

// The client stays connected when the controller closes the channel; CardChannel opens a new one
// at the next write.
void PciFrontEnd::CloseChannel(ChannelId) {}

void PciFrontEnd::Wake()
{
    const std::uint64_t one = 1;
    // Several wakes before the loop reads add up in the counter and cost one pass. Before Start
    // and after Stop there is no descriptor, and the call does nothing.
    if (wake_ >= 0) (void)!write(wake_, &one, sizeof one);
}

}  // namespace ctlsim

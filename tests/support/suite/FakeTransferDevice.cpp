/*
 * Plays the device side of a transfer from a script. The setters store the script under m_lock,
 * and the handler installed by the constructor consults it for each request: Answer routes by
 * command and mode, TransferStep counts and judges the transfer requests, and statuses leave as
 * service events, at once or later through ReleaseStatuses. The lock is let go before an event is
 * sent. m_mode ties the requests together: the first data request outside the transfer modes
 * counts as the end of the transfer.
 */
#include "support/suite/FakeTransferDevice.h"

#include "common/EventCodes.h"
#include "common/EventPacket.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"

namespace testsupport {

using namespace tervo;

namespace {

constexpr std::uint16_t kQueueCapacity = 1000;

}  // namespace

FakeTransferDevice::FakeTransferDevice(FakeTervoService& service) : m_service(service)
{
    // The handler keeps a plain this, so the device must outlive the service's last call to it.
    m_service.SetHandler([this](const FakeRequest& request) { return Answer(request); });
}

void FakeTransferDevice::SetCommandAnswer(const QByteArray& command, const QByteArray& reply,
                                          TervoError result)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_commandAnswers[command] = {reply, result};
}

void FakeTransferDevice::SetDelayAnswer(const QByteArray& command,
                                        const std::vector<QByteArray>& parts)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_delayAnswers[command] = parts;
}

void FakeTransferDevice::SetEndAnswer(const QByteArray& reply, TervoError result)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_endAnswer = reply;
    m_endResult = result;
}

void FakeTransferDevice::RefuseRequest(int n, TervoError result, const QByteArray& data)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_refusedRequest = n;
    m_refusedResult = result;
    m_refusedData = data;
}

void FakeTransferDevice::LoseStatusesFrom(int n)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_loseFrom = n;
}

void FakeTransferDevice::HoldStatuses()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_holding = true;
}

void FakeTransferDevice::ReleaseStatuses(int count)
{
    std::vector<QByteArray> release;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A count above what is held is cut down: with 2 held, 5 releases 2, oldest first.
        const std::size_t n =
            count < 0 ? m_held.size() : std::min(m_held.size(), std::size_t(count));
        release.assign(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(n));
        m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(n));
        if (count < 0) m_holding = false;
        m_statusesSent += static_cast<int>(release.size());
    }
    for (const QByteArray& payload : release)
        m_service.SendEvent(EVT_IO_STATUS, kConnectionId, 0, payload);
}

int FakeTransferDevice::StatusesSent() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_statusesSent;
}

FakeAnswer FakeTransferDevice::Answer(const FakeRequest& request)
{
    const DataHeader& header = request.Header;
    // Other commands leave m_mode alone, so they may come between two transfer requests without
    // ending the transfer.
    if (header.Cmd != CMD_DATA) return FakeTervoService::DefaultAnswer(request);
    if (header.IoMode == IO_UPDATE || header.IoMode == IO_FIRMWARE) return TransferStep(request);

    std::unique_lock<std::mutex> lock(m_lock);
    const bool endsTransfer = m_mode == IO_UPDATE || m_mode == IO_FIRMWARE;
    const bool endsFirmware = m_mode == IO_FIRMWARE;
    // Reset before the mute check, so even an unanswered end closes the transfer and a repeat of
    // that request is treated as an ordinary command.
    m_mode = IO_NORMAL;
    if (endsTransfer) {
        if (m_muteEnd) return FakeAnswer::None();
        FakeAnswer answer;
        // "\\\r\r" after a failed download: the controller leaves download mode.
        const QByteArray reply = request.Data == "\\\r\r" ? QByteArrayLiteral("::") : m_endAnswer;
        answer.Then(FakeTervoService::ReplyPacket(header, m_endResult, reply));
        if (endsFirmware && m_endSessionAfterFirmware) {
            // The disconnect event is sent before this handler returns, so it goes ahead of the
            // reply and the close.
            lock.unlock();
            m_service.SendEvent(EVT_DEVICE_DISCONNECTED, kConnectionId, ERR_UPDATING_FIRMWARE,
                                QByteArray());
            answer.CloseAfter = true;
        }
        return answer;
    }
    if (header.IoMode == IO_DELAY && m_delayAnswers.contains(request.Data)) {
        // Three parts become three packets with the results MORE_DATA, MORE_DATA and 0; the zero
        // marks the last.
        const std::vector<QByteArray> parts = m_delayAnswers.value(request.Data);
        FakeAnswer answer;
        for (std::size_t i = 0; i < parts.size(); ++i)
            answer.Then(FakeTervoService::ReplyPacket(
                header, i + 1 < parts.size() ? TervoError(MORE_DATA) : 0, parts[i]));
        return answer;
    }
    const auto found = m_commandAnswers.constFind(request.Data);
    const QByteArray reply =
        found == m_commandAnswers.constEnd() ? QByteArrayLiteral(":") : found->first;
    const TervoError result = found == m_commandAnswers.constEnd() ? TervoError(0) : found->second;
    return FakeAnswer().Then(FakeTervoService::ReplyPacket(header, result, reply));
}

FakeAnswer FakeTransferDevice::TransferStep(const FakeRequest& request)
{
    QByteArray payload(int(kIoStatusDataSize), '\0');
    QByteArray replyData;
    TervoError replyResult = 0;
    bool send = true;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Two transfers in the same mode need an end request between them, or the second continues
        // the counts of the first. m_statusesSent runs on across transfers.
        if (m_mode != request.Header.IoMode) {
            // Entering the mode starts a new transfer.
            m_mode = request.Header.IoMode;
            m_packets = 0;
            m_total = 0;
            m_failed = false;
        }
        ++m_packets;
        IoStatusData status;
        // With request 3 refused and 100 bytes in each, requests 1 and 2 bring the total to 100
        // and 200, request 3 gets the scripted result and request 4 ERR_CANCELLED. Their statuses
        // stay at 200 bytes while RequestsDone goes on to 3 and 4. A m_refusedRequest of 0 matches
        // nothing, as counting starts at 1.
        if (m_failed) {
            replyResult = ERR_CANCELLED;
        } else if (m_packets == m_refusedRequest) {
            m_failed = true;
            replyResult = m_refusedResult;
            replyData = m_refusedData;
        } else {
            m_total += static_cast<std::uint32_t>(request.Data.size());
        }
        status.Result = replyResult;
        status.RequestsDone = static_cast<std::uint16_t>(m_packets);
        status.BytesWritten = m_total;
        status.QueuedRequests = 0;
        status.Trailer = kQueueCapacity;
        WriteIoStatusData(status, reinterpret_cast<std::uint8_t*>(payload.data()));
        // Losing goes before holding: a lost status is neither queued nor counted, so
        // ReleaseStatuses cannot bring it back.
        if (m_loseFrom > 0 && m_packets >= m_loseFrom)
            send = false;
        else if (m_holding) {
            m_held.push_back(payload);
            send = false;
        } else {
            ++m_statusesSent;
        }
    }
    if (send) SendStatus(payload);
    return FakeAnswer().Then(FakeTervoService::ReplyPacket(request.Header, replyResult, replyData));
}

void FakeTransferDevice::SendStatus(const QByteArray& payload)
{
    m_service.SendEvent(EVT_IO_STATUS, kConnectionId, 0, payload);
}

}  // namespace testsupport

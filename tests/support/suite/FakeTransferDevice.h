#pragma once
// Scripts the fake service's side of the transfers: the update and firmware modes of a device
// connection as the service runs them (a reply and an EVT_IO_STATUS per request, the first
// failed step refusing the rest with -205), the delay-mode answers of an upload, and the
// commands around a download. Scripted faults: a refused request, statuses held back or lost.

#include <QByteArray>
#include <QMap>

#include <mutex>
#include <vector>

#include "common/TervoTypes.h"
#include "support/suite/FakeTervoService.h"

namespace testsupport {

class FakeTransferDevice
{
public:
    // The sender of the statuses: the device connection.
    static constexpr TervoId kConnectionId = 1000;

    explicit FakeTransferDevice(FakeTervoService& service);

    // Answer to a command in normal or delay-check mode (default ":").
    void SetCommandAnswer(const QByteArray& command, const QByteArray& reply,
                          TervoError result = 0);
    // Answer to a command in delay mode: every part but the last goes with -595.
    void SetDelayAnswer(const QByteArray& command, const std::vector<QByteArray>& parts);
    // Answer to the end of a transfer: "\\" or the closing request of a firmware download.
    void SetEndAnswer(const QByteArray& reply, TervoError result = 0);
    // After the closing request of a firmware download: EVT_DEVICE_DISCONNECTED and the end of
    // the session, as the service does.
    void EndSessionAfterFirmware(bool end) { m_endSessionAfterFirmware = end; }

    // The request `n` of a transfer (the first is 1) is refused by the controller: its reply
    // carries `data` and `result`, its status `result`.
    void RefuseRequest(int n, TervoError result, const QByteArray& data = QByteArrayLiteral("?"));
    // No status for the requests from `n` on.
    void LoseStatusesFrom(int n);
    // Statuses are kept back until released (all of them with -1, which also stops holding).
    void HoldStatuses();
    void ReleaseStatuses(int count);
    // No reply at all to the end of the transfer.
    void MuteEndAnswer() { m_muteEnd = true; }

    int StatusesSent() const;

private:
    FakeAnswer Answer(const FakeRequest& request);
    FakeAnswer TransferStep(const FakeRequest& request);
    void SendStatus(const QByteArray& payload);

    FakeTervoService& m_service;
    mutable std::mutex m_lock;  // guards everything below
    QMap<QByteArray, std::pair<QByteArray, TervoError>> m_commandAnswers;
    QMap<QByteArray, std::vector<QByteArray>> m_delayAnswers;
    QByteArray m_endAnswer = QByteArrayLiteral(":");
    TervoError m_endResult = 0;
    bool m_endSessionAfterFirmware = false;
    bool m_muteEnd = false;
    int m_refusedRequest = 0;
    TervoError m_refusedResult = 0;
    QByteArray m_refusedData;
    int m_loseFrom = 0;
    bool m_holding = false;
    std::vector<QByteArray> m_held;
    int m_statusesSent = 0;

    // The transfer of the device connection, as the service keeps it.
    std::uint8_t m_mode = 'B';
    int m_packets = 0;
    std::uint32_t m_total = 0;
    bool m_failed = false;
};

}  // namespace testsupport

// The Watch's data-record channels (one per window, granted by the launcher once a second)
// and the polling of variables and arrays, which runs as the last step of the same call.

#include "tools/monitor/watch/ToolWatch.h"

#include "ui_ToolWatch.h"

#include "client/channel/CTervoClient.h"
#include "client/records/ConnectionAddress.h"
#include "data/records/DataRecordField.h"
#include "data/records/DataRecordMap.h"
#include "data/records/WatchKeys.h"
#include "tools/monitor/watch/WatchPoller.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <iterator>

namespace {

// Readers of the channel list only try the lock this long.
constexpr int kChannelLockTryMs = 10;
constexpr int kControllerWaitMs = 500;
// RateFor picks between these two; the number goes out both as the text of the DR command and as
// the rate argument of RequestDataRecord.
constexpr int kPciRate = 5;
constexpr int kNetworkRate = 25;
const QString kMapFile = QStringLiteral("map.xml");

// The pointer leads into the caller's list and is good only as long as that list lives. It is null
// when the launcher named no page with this window, which callers must tell apart from a page that
// is listed but may not send commands now.
const ChannelRecord* FindChannelRecord(const QList<ChannelRecord>& channels, int window)
{
    for (const ChannelRecord& record : channels) {
        if (record.status.window == window) return &record;
    }
    return nullptr;
}

// The record rate for a connection string: PCI cards are read more slowly.
int RateFor(const QString& connection)
{
    ConnectionAddress address;
    // The && binds before the ?:, so a connection string that does not parse gets the network rate
    // as well.
    return address.Parse(connection) && address.IsPci() ? kPciRate : kNetworkRate;
}

// RateCommand(25) gives "DR 25" and a carriage return; RateCommand(0) is the form that withdraws a
// request.
QString RateCommand(int rate)
{
    return QStringLiteral("DR ") + QString::number(rate) + QLatin1Char('\r');
}

}  // namespace

// A cache by name: the map file is read at the first request for a set, and the result is kept
// even when it holds no keys. With readWhenMissing the result is never null; without it the caller
// must check. The sets are held through unique_ptr, so a pointer given out stays good when the
// vector grows.
WatchMapSet* ToolWatch::FindMapSet(const QString& name, bool readWhenMissing)
{
    for (auto& mapSet : m_mapSets) {
        if (mapSet->name == name) return mapSet.get();
    }
    if (!readWhenMissing) return nullptr;
    auto mapSet = std::make_unique<WatchMapSet>();
    mapSet->name = name;
    DataRecordMap map(kMapFile);
    mapSet->keys = map.Read(name, mapSet->table, ControllerInfo(), false);
    m_mapSets.push_back(std::move(mapSet));
    return m_mapSets.back().get();
}

// Call it with m_channelLock held, and compare the result with end() before using it. Adding or
// erasing a channel makes the iterator invalid.
std::vector<std::unique_ptr<WatchRecordChannel>>::iterator ToolWatch::FindChannel(int window)
{
    return std::find_if(m_recordChannels.begin(), m_recordChannels.end(),
                        [window](const auto& channel) { return channel->window == window; });
}

// A rate of 0 under the channel's own requester number takes back this request, and
// ApplyDataRecord then puts the change into force. The entry in m_recordChannels stays, so the
// caller decides whether to keep it.
void ToolWatch::WithdrawRequest(WatchRecordChannel& channel, CTervoClient* client)
{
    client->RequestDataRecord(RateCommand(0), 0, channel.requester);
    QByteArray reply;
    client->ApplyDataRecord(reply, CTervoClient::MODE_NORMAL, kControllerWaitMs);
}

// Removals come before subscriptions: when a window's rows are deleted and new ones dropped
// between two calls, both lists name that window. The old channel must go first, or the removal
// would take away the one just made. The refresh then covers new channels too, and the polling
// step comes last.
void ToolWatch::ApplyCommandChannels(QList<ChannelRecord> channels)
{
    ApplyRemovals(channels);
    ApplySubscriptions(channels);
    RefreshChannels(channels);
    CheckMapSets(channels);
    PollNextWindow(channels);
}

// There are three cases. A listed page that may not send commands now keeps its removal pending; a
// listed page with a client gets its request withdrawn; a page no longer listed, or without a
// client, just loses its channel, as there is nobody to send to.
void ToolWatch::ApplyRemovals(const QList<ChannelRecord>& channels)
{
    // The position moves on only for a removal that stays, since removeAt brings the next one to
    // the same place.
    for (int pending = 0; pending < m_pendingRemovals.size();) {
        const int window = m_pendingRemovals[pending].window;
        const ChannelRecord* record = FindChannelRecord(channels, window);
        if (record != nullptr && !record->commandEnabled) {
            ++pending;  // tried again at the next call
            continue;
        }
        // Held to the end of this turn of the loop, commands included. OnEventDataRecord only
        // tries the lock, so a record arriving meanwhile is dropped rather than leaving the two
        // waiting for each other.
        QMutexLocker locker(&m_channelLock);
        auto channel = FindChannel(window);
        if (record != nullptr && record->client != nullptr) {
            // Disconnected before the request is withdrawn. A record already queued for this
            // object can still come in, but once the channel is erased it matches no sender and is
            // ignored.
            disconnect(record->client, &CTervoClient::EventDataRecord, this,
                       &ToolWatch::OnEventDataRecord);
            if (channel != m_recordChannels.end()) {
                record->client->RequestDataRecord(RateCommand(0), 0, (*channel)->requester);
            }
            QByteArray reply;
            record->client->ApplyDataRecord(reply, CTervoClient::MODE_NORMAL, kControllerWaitMs);
        }
        // Erased only now, because the withdrawal above still reads the requester number through
        // this iterator.
        if (channel != m_recordChannels.end()) m_recordChannels.erase(channel);
        m_pendingRemovals.removeAt(pending);
    }
}

void ToolWatch::ApplySubscriptions(const QList<ChannelRecord>& channels)
{
    for (int pending = 0; pending < m_pendingSubscriptions.size();) {
        const WatchWindowRequest request = m_pendingSubscriptions[pending];
        // Rows deleted before the window was ever granted: nobody would read its records.
        if (FindWindowRow(m_ui->TreeDataRecord, request.window) == nullptr) {
            m_pendingSubscriptions.removeAt(pending);
            continue;
        }
        // The page must offer data records, accept commands and have a client. Until all three
        // hold, the request stays in the list and is tried again at each call, so rows may be
        // dropped before the page is ready.
        const ChannelRecord* granted = nullptr;
        for (const ChannelRecord& record : channels) {
            if (record.status.window == request.window && record.status.dataRecords != 0 &&
                record.commandEnabled && record.client != nullptr) {
                granted = &record;
                break;
            }
        }
        if (granted == nullptr) {
            ++pending;
            continue;
        }
        const ConnectionInfo info = granted->client->GetConnectionInfo();
        auto channel = std::make_unique<WatchRecordChannel>(request.window, info.connectionId,
                                                            request.requester);
        channel->client = granted->client;
        // Kept with the channel because RefreshWindowRows needs it to format values, at a time
        // when no ChannelRecord is at hand.
        channel->rangeFlag = granted->controller.oldFirmware;
        m_pendingSubscriptions.removeAt(pending);
        // One slot serves the clients of all windows and sorts the records by sender.
        // UniqueConnection keeps a client that is already connected from delivering each record
        // twice.
        connect(granted->client, &CTervoClient::EventDataRecord, this,
                &ToolWatch::OnEventDataRecord, Qt::UniqueConnection);
        const int rate = RateFor(info.connection);
        // The call returns the requester number under which the client knows this request. It must
        // be stored and passed back, so that later calls change or withdraw this request.
        channel->requester =
            granted->client->RequestDataRecord(RateCommand(rate), rate, channel->requester);
        QByteArray reply;
        granted->client->ApplyDataRecord(reply, CTervoClient::MODE_NORMAL, kControllerWaitMs);
        // The commands are done before the lock is taken, and the channel is still unknown to the
        // other methods until then. A record that arrives earlier finds no channel and is dropped.
        QMutexLocker locker(&m_channelLock);
        m_recordChannels.push_back(std::move(channel));
    }
}

// Runs at every call, not only after a change, because a page may have come back with another
// client, connection id or controller. Each channel takes these over and asks again for its rate
// under the same requester number.
void ToolWatch::RefreshChannels(const QList<ChannelRecord>& channels)
{
    QMutexLocker locker(&m_channelLock);
    for (auto& channel : m_recordChannels) {
        for (const ChannelRecord& record : channels) {
            if (record.status.window != channel->window || record.client == nullptr) continue;
            const ConnectionInfo info = record.client->GetConnectionInfo();
            if (!record.commandEnabled) continue;
            // OnEventDataRecord finds the channel by this id alone; with an outdated one the
            // page's records would match nothing.
            channel->sender = info.connectionId;
            channel->client = record.client;
            channel->rangeFlag = record.controller.oldFirmware;
            // A hidden Watch keeps its channels but asks for rate 0, so its records stop. Once it
            // is no longer hidden, the next call asks for 5 or 25 again, without a new
            // subscription.
            const int rate = GetViewState() == ViewHidden ? 0 : RateFor(info.connection);
            channel->requester =
                record.client->RequestDataRecord(RateCommand(rate), rate, channel->requester);
            QByteArray reply;
            record.client->ApplyDataRecord(reply, CTervoClient::MODE_NORMAL, kControllerWaitMs);
        }
    }
}

// A window row's key is the name of the map set its rows were keyed for. When the connected
// controller reports another name, the old keys would find fields of the wrong set, so they are
// cleared and the rows matched again by name. Pages that are not connected keep their keys.
void ToolWatch::CheckMapSets(const QList<ChannelRecord>& channels)
{
    QTreeWidget* tree = m_ui->TreeDataRecord;
    // Here window is only the row's place in the tree; the connection window's number is the text
    // in ColumnWindow. The other loops over top-level rows work the same way.
    for (int window = 0; window < tree->topLevelItemCount(); ++window) {
        QTreeWidgetItem* windowRow = tree->topLevelItem(window);
        const ChannelRecord* record =
            FindChannelRecord(channels, windowRow->text(ColumnWindow).toInt());
        if (record == nullptr || record->client == nullptr || !record->client->IsConnected())
            continue;
        const QString mapSetName = record->controller.mapSet;
        if (windowRow->text(ColumnKey) == mapSetName) continue;
        // RefreshWindowRows passes over rows without a key, so a row that finds no match below
        // keeps its last value and takes no new ones.
        windowRow->setText(ColumnKey, QString());
        QList<QTreeWidgetItem*> unkeyed;
        // The iterator starts at the window row itself and would run on through the following
        // windows, so both ends of the walk need a test.
        for (QTreeWidgetItemIterator it(windowRow); *it; ++it) {
            if (*it != windowRow && (*it)->parent() == nullptr) break;  // past this window
            if (*it != windowRow) {
                (*it)->setText(ColumnKey, QString());
                unkeyed << *it;
            }
        }
        if (mapSetName.isEmpty()) continue;
        windowRow->setText(ColumnKey, mapSetName);
        const WatchMapSet* mapSet = FindMapSet(mapSetName, false);
        if (mapSet == nullptr) continue;
        // Each key goes to the first unkeyed row whose name equals the field's scope, and takeAt
        // removes that row from the search. Two rows of the same name thus get two different keys:
        // the upper one takes the key that comes first in the map set, the lower one the next.
        for (const QString& key : mapSet->keys) {
            const auto descriptor = mapSet->table.find(key);
            if (descriptor == mapSet->table.end()) continue;
            for (int row = 0; row < unkeyed.size(); ++row) {
                if (unkeyed[row]->text(ColumnName) != descriptor->second->scope) continue;
                unkeyed.takeAt(row)->setText(ColumnKey, key);
                break;
            }
        }
    }
}

// Stores the record for the 50 ms timer and leaves the rows alone, so records arriving faster than
// that cost no tree work. If the lock stays taken for 10 ms the record is dropped; the next one
// brings newer values anyway.
void ToolWatch::OnEventDataRecord(TervoId sender, QByteArray record)
{
    if (!m_channelLock.tryLock(kChannelLockTryMs)) return;
    for (auto& channel : m_recordChannels) {
        if (TervoId(channel->sender) == sender) {
            channel->Store(record);
            break;
        }
    }
    m_channelLock.unlock();
}

void ToolWatch::RefreshDataRecordRows()
{
    if (!m_connected) return;
    QTreeWidget* tree = m_ui->TreeDataRecord;
    for (int window = 0; window < tree->topLevelItemCount(); ++window) {
        QTreeWidgetItem* windowRow = tree->topLevelItem(window);
        const int windowId = windowRow->text(ColumnWindow).toInt();
        // Giving up ends the whole pass; the windows not reached keep their records for the next
        // timer tick.
        if (!m_channelLock.tryLock(kChannelLockTryMs)) return;
        QByteArray record;
        bool isNew = false;
        bool rangeFlag = false;
        auto channel = FindChannel(windowId);
        if (channel != m_recordChannels.end()) {
            isNew = (*channel)->Take(record);
            rangeFlag = (*channel)->rangeFlag;
        }
        // Released before the rows are formatted, so that the tree work does not hold up arriving
        // records.
        m_channelLock.unlock();
        if (isNew) RefreshWindowRows(windowRow, record, rangeFlag);
    }
}

void ToolWatch::RefreshWindowRows(QTreeWidgetItem* windowRow, const QByteArray& record,
                                  bool rangeFlag)
{
    for (QTreeWidgetItemIterator it(windowRow); *it; ++it) {
        QTreeWidgetItem* row = *it;
        if (row == windowRow) continue;
        if (row->parent() == nullptr) break;  // the next window
        const QString key = row->text(ColumnKey);
        // The part before the first colon names the map set: a key "S:A:B" gives "S". A row
        // without a key gives an empty name and is skipped.
        const QString mapSetName = key.section(QLatin1Char(':'), 0, 0);
        if (mapSetName.isEmpty()) continue;
        // Reading is allowed here, so the result needs no null check; the first record for a set
        // may therefore cost a read of the map file.
        const WatchMapSet* mapSet = FindMapSet(mapSetName, true);
        const auto found = mapSet->table.find(key);
        if (found == mapSet->table.end()) continue;
        const RecordFieldDescriptor& descriptor = *found->second;
        DataRecordField field(descriptor.key, descriptor.dataType, descriptor.signedness,
                              descriptor.length, descriptor.offset, descriptor.bit,
                              descriptor.option, ScalingNone, 0.0, 0.0);
        const QString value = field.FormatValue(record, rangeFlag, nullptr, false);
        if (row->text(ColumnValue) != value) row->setText(ColumnValue, value);
    }
}

// ---- polling ----

void ToolWatch::RebuildArrayQueries()
{
    // Sets are emptied, not thrown away, so windows keep their place in the rotation that
    // m_pollPosition counts through. The loop further down adds sets for windows with arrays only;
    // a window with nothing but variables must have been given its set before this call, as
    // AddVariable does.
    for (WatchPollSet& set : m_pollSets) {
        set.queries.clear();
        set.hasVariables = set.window != -1 && FindWindowRow(m_ui->TreeVariables, set.window);
    }
    QTreeWidget* tree = m_ui->TreeArray;
    for (int window = 0; window < tree->topLevelItemCount(); ++window) {
        QTreeWidgetItem* windowRow = tree->topLevelItem(window);
        const int windowId = windowRow->text(ColumnWindow).toInt();
        auto set = std::find_if(m_pollSets.begin(), m_pollSets.end(),
                                [windowId](const WatchPollSet& s) { return s.window == windowId; });
        if (set == m_pollSets.end()) {
            m_pollSets.append(WatchPollSet{windowId, {}, false});
            // Taken anew because append may move the list's contents and leave older iterators
            // invalid.
            set = m_pollSets.end() - 1;
        }
        for (int array = 0; array < windowRow->childCount(); ++array) {
            QTreeWidgetItem* arrayRow = windowRow->child(array);
            QList<int> indexes;
            for (int element = 0; element < arrayRow->childCount(); ++element)
                indexes << arrayRow->child(element)->text(ColumnInfo).toInt();
            set->queries += BuildArrayQueries(arrayRow->text(ColumnName).trimmed(), indexes);
        }
    }
    // Sets left without queries and variables go, so the rotation spends no turn on them. The list
    // may now be shorter than m_pollPosition, which PollNextWindow checks before use.
    m_pollSets.erase(std::remove_if(m_pollSets.begin(), m_pollSets.end(),
                                    [](const WatchPollSet& set) {
                                        return set.queries.isEmpty() && !set.hasVariables;
                                    }),
                     m_pollSets.end());
}

// One window per call: with three sets and a call each second, every window is read about every
// three seconds. Polling needs the Watch to be in ViewShown, while the data records stop only in
// ViewHidden.
void ToolWatch::PollNextWindow(const QList<ChannelRecord>& channels)
{
    if (m_pollSets.isEmpty() || GetViewState() != ViewShown) return;
    if (m_pollPosition >= m_pollSets.size()) m_pollPosition = 0;
    const WatchPollSet& set = m_pollSets[m_pollPosition];
    const ChannelRecord* record = FindChannelRecord(channels, set.window);
    // A page whose last turn still waits for its controller gets no second one: a silent
    // controller piles up no commands, and its turn ends with failed reads, which empty its
    // rows, when the service gives up on it.
    if (record != nullptr && record->commandEnabled && record->client != nullptr)
        PollerOf(set.window).Post(record->client, BuildPollJob(set));
    // Moves on even when the window could not be polled, so a page that is missing or busy does
    // not hold up the others.
    ++m_pollPosition;
}

// Copies the queries and variable names out of the Watch in the GUI thread, so the poller's thread
// works from the job and needs no access to the trees.
WatchPollJob ToolWatch::BuildPollJob(const WatchPollSet& set) const
{
    WatchPollJob job;
    job.window = set.window;
    job.queries = set.queries;
    if (!set.hasVariables || m_ui->TreeVariables->topLevelItemCount() == 0) return job;
    const QTreeWidgetItem* windowRow = FindWindowRow(m_ui->TreeVariables, set.window);
    for (int child = 0; windowRow != nullptr && child < windowRow->childCount(); ++child) {
        const QString name = windowRow->child(child)->text(ColumnName);
        if (!name.isEmpty()) job.variables << name;
    }
    return job;
}

void ToolWatch::OnPollDone(WatchPollJob job)
{
    ShowArrayResults(job);
    ShowVariableResults(job);
}

void ToolWatch::ShowArrayResults(const WatchPollJob& job)
{
    const int window = job.window;
    for (const WatchArrayQuery& query : job.queries) {
        // Rows deleted while the turn ran are no longer watched and take no value.
        const auto isWatched = [this, window, &query](int index) {
            // m_lastValues also serves as the list of watched elements: AddArray enters each key
            // with an empty value, and ForgetRowKeys takes it out when the row is deleted.
            return m_lastValues.contains(BuildArrayWatchKey(window, query.name, index));
        };
        for (const auto& assigned : AssignQueryValues(query, isWatched)) {
            const QString key = BuildArrayWatchKey(window, query.name, assigned.first);
            // OnUpdateArray searches the whole tree for the key, so values that have not changed
            // are kept away from it.
            if (m_lastValues.value(key) != assigned.second) OnUpdateArray(key, assigned.second);
        }
    }
    if (!job.queries.isEmpty()) ResizeColumns(m_ui->TreeArray);
}

void ToolWatch::ShowVariableResults(const WatchPollJob& job)
{
    if (job.variables.isEmpty()) return;
    QTreeWidgetItem* windowRow = FindWindowRow(m_ui->TreeVariables, job.window);
    if (windowRow == nullptr) return;
    for (int child = 0; child < windowRow->childCount(); ++child) {
        QTreeWidgetItem* row = windowRow->child(child);
        // Rows are matched by name, as the tree may have changed during the turn. If the job read
        // a and c and b was added since, b gives -1 and is skipped, while c still finds its value
        // at position 1.
        const int read = job.variables.indexOf(row->text(ColumnName));
        if (read < 0 || read >= job.variableValues.size()) continue;  // added since
        const QString& value = job.variableValues[read];
        if (row->text(ColumnValue) != value) row->setText(ColumnValue, value);
    }
    if (windowRow->childCount() > 0) ResizeColumns(m_ui->TreeVariables);
}

// The map entry is created empty at the first request and filled at once. The reference stays good
// while other windows are added, until EndPollersOutside erases this one.
WatchPoller& ToolWatch::PollerOf(int window)
{
    std::unique_ptr<WatchPoller>& poller = m_pollers[window];
    if (!poller) {
        poller = std::make_unique<WatchPoller>();
        connect(poller.get(), &WatchPoller::FirePollDone, this, &ToolWatch::OnPollDone,
                Qt::QueuedConnection);
    }
    return *poller;
}

bool ToolWatch::HasTurnsRunning() const
{
    return std::any_of(m_pollers.begin(), m_pollers.end(),
                       [](const auto& poller) { return poller.second->IsBusy(); });
}

// Erasing a poller destroys it, which waits for its command in flight, so this can hold the GUI
// thread for a while. It must run while the clients of the leaving pages still exist.
void ToolWatch::EndPollersOutside(const QList<ConnectionStatus>& order)
{
    for (auto poller = m_pollers.begin(); poller != m_pollers.end();) {
        const int window = poller->first;
        const bool listed = std::any_of(order.begin(), order.end(), [window](const auto& status) {
            return status.window == window;
        });
        poller = listed ? std::next(poller) : m_pollers.erase(poller);
    }
}

// Writes the row and m_lastValues together, so that ShowArrayResults can tell a new value from the
// one shown. A key whose row is gone changes nothing, and so does not come back into m_lastValues.
void ToolWatch::OnUpdateArray(QString key, QString value)
{
    const QList<QTreeWidgetItem*> rows =
        m_ui->TreeArray->findItems(key, Qt::MatchFixedString | Qt::MatchRecursive, ColumnKey);
    if (rows.size() != 1) return;
    rows.first()->setText(ColumnValue, value);
    m_lastValues.insert(key, value);
}

// Works as OnUpdateArray does, on the Variables tree and with keys from BuildVariableWatchKey.
void ToolWatch::OnUpdateVariable(QString key, QString value)
{
    const QList<QTreeWidgetItem*> rows =
        m_ui->TreeVariables->findItems(key, Qt::MatchFixedString | Qt::MatchRecursive, ColumnKey);
    if (rows.size() != 1) return;
    rows.first()->setText(ColumnValue, value);
    m_lastValues.insert(key, value);
}

void ToolWatch::OnUpdateDone()
{
    ResizeColumns(m_ui->TreeVariables);
    ResizeColumns(m_ui->TreeArray);
}

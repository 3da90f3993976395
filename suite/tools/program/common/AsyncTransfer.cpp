#include "tools/program/common/AsyncTransfer.h"

#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"

#include <QObject>
#include <QProgressBar>

AsyncTransfer::~AsyncTransfer()
{
    // A tool that goes during a job must not leave the worker's signals pointing at its bar.
    Disconnect();
}

void AsyncTransfer::Begin(CTervoClient* client, CProcCommand* worker, QProgressBar* bar,
                          bool showPercentage)
{
    m_client = client;
    m_bar = bar;
    m_running = true;
    if (m_client) m_client->OnRequestDisableCmd();
    // Qt draws a range of 0..0 as the busy indicator; the job's first total replaces it.
    m_bar->setRange(0, 0);
    m_bar->setValue(0);
    if (showPercentage) m_bar->setTextVisible(true);
    m_bar->show();
    if (worker) {
        Track(QObject::connect(worker, &CProcCommand::FireSetTotalSize, bar,
                               &QProgressBar::setMaximum));
        Track(QObject::connect(worker, &CProcCommand::FireDataSent, bar, &QProgressBar::setValue));
    }
    if (client)
        Track(QObject::connect(client, &CTervoClient::FireDataReceived, bar,
                               &QProgressBar::setValue));
}

void AsyncTransfer::Track(const QMetaObject::Connection& connection)
{
    m_connections << connection;
}

void AsyncTransfer::End()
{
    if (!m_running) return;
    m_running = false;
    if (m_client) m_client->OnRequestEnableCmd();
    if (m_bar) m_bar->hide();
    Disconnect();
}

void AsyncTransfer::Disconnect()
{
    for (const QMetaObject::Connection& connection : m_connections)
        QObject::disconnect(connection);
    m_connections.clear();
}

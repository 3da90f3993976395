// The wire types reach a slot across threads through a queued connection.

#include "framework/RegisterSuiteMetaTypes.h"

#include "common/TervoTypes.h"

#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

class EventSender : public QObject
{
    Q_OBJECT
signals:
    void FireEvent(TervoEvent event, TervoId sender, TervoError error);
};

class EventReceiver : public QObject
{
    Q_OBJECT
public slots:
    void OnEvent(TervoEvent event, TervoId sender, TervoError error)
    {
        received = true;
        lastEvent = event;
        lastSender = sender;
        lastError = error;
    }

public:
    bool received = false;
    TervoEvent lastEvent = 0;
    TervoId lastSender = 0;
    TervoError lastError = 0;
};

QStringList g_warnings;

void RecordWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) g_warnings.append(message);
}

TEST(RegisterSuiteMetaTypesTest, QueuedSignalFromAnotherThreadCarriesTheWireTypes)
{
    EnsureWidgetApplication();  // registers the suite's types
    EventReceiver receiver;
    QThread thread;
    EventSender sender;
    sender.moveToThread(&thread);
    // By name, as the signal signatures carry the types: an unregistered name fails here.
    QObject::connect(&sender, SIGNAL(FireEvent(TervoEvent, TervoId, TervoError)), &receiver,
                     SLOT(OnEvent(TervoEvent, TervoId, TervoError)), Qt::QueuedConnection);
    const QtMessageHandler previous = qInstallMessageHandler(RecordWarnings);
    thread.start();
    QMetaObject::invokeMethod(&sender, [&sender] { emit sender.FireEvent(2055, 1001, -503); });
    const bool arrived = WaitWithEvents([&receiver] { return receiver.received; });
    qInstallMessageHandler(previous);
    thread.quit();
    thread.wait();

    ASSERT_TRUE(arrived);
    EXPECT_EQ(receiver.lastEvent, 2055);
    EXPECT_EQ(receiver.lastSender, 1001);
    EXPECT_EQ(receiver.lastError, -503);
    for (const QString& warning : g_warnings)
        EXPECT_FALSE(warning.contains(QStringLiteral("Cannot queue arguments")))
            << warning.toStdString();
}

}  // namespace

#include "RegisterSuiteMetaTypesTest.moc"

// tervo-client: tries the suite's client by hand. Connects to the service, optionally attaches
// to a controller, sends commands and prints their replies, then prints the events that arrive
// for a few seconds. Exits 0 when all went well, 1 when something failed or the service went
// away (the reason on standard error), 2 for bad options.
//
//   tervo-client --open eth:tcp:127.0.0.2:23 --command "TC 1" --command "MG 1" --events 3

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"
#include "common/ResultCodes.h"
#include "common/TervoProtocol.h"

namespace {

// Runs one straight pass through main: the options are checked before a client exists, the event
// printers are attached before Connect, and the commands go out one after another. The Qt event
// loop starts last and runs until the timer quits it or the lost-connection slot ends it with a
// failure code. Normal output shares the one buffered stream behind Out(), so it is flushed before
// anything goes to standard error. The variable good carries a failed attach or command past the
// event phase into the exit code.
constexpr int kDefaultPort = tervo::CLIENT_TCP_PORT;
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;
constexpr int kDefaultEventSeconds = 3;
constexpr int kMillisecondsPerSecond = 1000;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Created on first use and shared by the printers and main. The stream buffers, so text stays
// unseen until a flush.
QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}

// Controller bytes as one readable line: control characters escaped.
QString Printable(const QByteArray& bytes)
{
    // Bytes from 0x80 up pass through as Latin-1 characters; a byte of 7 comes out as \x07.
    QString text;
    for (const char byte : bytes) {
        // A plain char may be signed: without the cast 0xE9 would be negative, fall below 0x20 and
        // be escaped as a control character.
        const auto value = static_cast<unsigned char>(byte);
        if (byte == '\r')
            text += QStringLiteral("\\r");
        else if (byte == '\n')
            text += QStringLiteral("\\n");
        else if (value < 0x20 || value == 0x7F)
            text += QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
        else
            text += QChar::fromLatin1(byte);
    }
    return text;
}

// Needs the application object to exist, because qApp is the context of the queued slots.
void PrintEvents(CTervoClient& client)
{
    QObject::connect(&client, &CTervoClient::EventMessage, [](TervoId sender, const QString& text) {
        Out() << "message from " << sender << ": " << Printable(text.toLatin1()) << '\n'
              << Qt::flush;
    });
    // Queued with qApp as context, so the slot runs from the application's event loop and not
    // inside the code that emits the signal. The two connections below work the same way.
    QObject::connect(
        &client, &CTervoClient::EventInterrupt, qApp,
        [](TervoId sender, long status) {
            Out() << "interrupt from " << sender << ": " << status << '\n' << Qt::flush;
        },
        Qt::QueuedConnection);
    QObject::connect(
        &client, &CTervoClient::EventDataRecord, qApp,
        [](TervoId sender, const QByteArray& record) {
            Out() << "data record from " << sender << ": " << record.size() << " bytes\n"
                  << Qt::flush;
        },
        Qt::QueuedConnection);
    QObject::connect(
        &client, &CTervoClient::EventGeneric, qApp,
        [](TervoEvent event, TervoId sender, TervoError error, const QByteArray& data) {
            Out() << "event " << event << " from " << sender << " result " << error << ": "
                  << Printable(data) << '\n'
                  << Qt::flush;
        },
        Qt::QueuedConnection);
}

// Sends the whole list even when a command fails; the return value tells whether all of them
// succeeded. An empty list returns true.
bool SendCommands(CTervoClient& client, const QStringList& commands)
{
    bool allDone = true;
    for (QString command : commands) {
        // A CR is added just where it is missing: "TC 1" is sent as "TC 1" plus CR and echoed as
        // "TC 1\r", while a command that already ends in CR stays as it is.
        if (!command.endsWith(QLatin1Char('\r'))) command += QLatin1Char('\r');
        QByteArray reply;
        const TervoError result = client.SendCommand(command.toLatin1(), reply);
        Out() << "> " << Printable(command.toLatin1()) << '\n';
        // Negative results are the failures; zero and positive ones count as an answer and print
        // the reply.
        if (result < 0) {
            Out() << "! " << ErrorWithReply(result, reply) << '\n';
            allDone = false;
        } else {
            Out() << "< " << Printable(reply) << '\n';
        }
        // Flushed per command, so the output so far is visible while the next command waits for
        // its reply.
        Out().flush();
    }
    return allDone;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before the parser reads the arguments and before the client, which is declared
    // later and so is destroyed first.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tervo-client"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tries the suite's client of the service by hand (a test tool)."));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"),
                                  QStringLiteral("Service address (numeric)."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Service TCP port."),
                                  QStringLiteral("port"), QString::number(kDefaultPort));
    const QCommandLineOption open(QStringLiteral("open"),
                                  QStringLiteral("Connection string to attach to."),
                                  QStringLiteral("connection"));
    const QCommandLineOption command(
        QStringLiteral("command"),
        QStringLiteral("Controller command to send (repeatable; CR added)."),
        QStringLiteral("text"));
    const QCommandLineOption events(
        QStringLiteral("events"), QStringLiteral("Seconds to print events for."),
        QStringLiteral("seconds"), QString::number(kDefaultEventSeconds));
    parser.addOptions({host, port, open, command, events});
    parser.process(application);

    // toInt overwrites ok on the second call, so numbers gathers both outcomes; otherwise a bad
    // --port would be hidden by a good --events.
    bool numbers = true;
    bool ok = false;
    const int portNumber = parser.value(port).toInt(&ok);
    numbers = numbers && ok;
    const int eventSeconds = parser.value(events).toInt(&ok);
    // Zero seconds is allowed; a negative count is refused with the same message as text that is
    // not a number.
    numbers = numbers && ok && eventSeconds >= 0;
    if (!numbers) {
        std::fprintf(stderr, "tervo-client: --port and --events take whole numbers\n");
        return kExitUsage;
    }
    // Values such as 0 or 70000 are whole numbers and pass the check above, so the range has its
    // own test and message.
    if (portNumber < kLowestPort || portNumber > kHighestPort) {
        std::fprintf(stderr, "tervo-client: --port takes a port number from %d to %d\n",
                     kLowestPort, kHighestPort);
        return kExitUsage;
    }

    CTervoClient client;
    // Attached before Connect, so signals emitted while connecting or during the commands already
    // have their printers.
    PrintEvents(client);
    // A service that goes away ends the run as a failure, with the reason: whoever watches the
    // events must not take its silence for a quiet controller.
    QObject::connect(
        &client, &CTervoClient::ChannelShutdown, &application,
        [&application] {
            // Brings out the buffered output first, so the reason on standard error follows what
            // was printed before the loss.
            Out().flush();
            std::fprintf(
                stderr, "tervo-client: lost the connection to the service: %s\n",
                ErrorWithReply(tervo::ERR_SERVER_CLOSED, QByteArray()).toLatin1().constData());
            // exit() has no effect on an event loop that has not started. The queued connection
            // lets a loss noticed earlier, while main is still sending commands, take effect once
            // exec() runs.
            application.exit(kExitFailure);
        },
        Qt::QueuedConnection);
    QString reply;
    const TervoError connected = client.Connect(parser.value(host), portNumber, reply);
    // Here a result other than 0 is a failure, unlike the commands, where only negative ones are.
    if (connected != 0) {
        Out() << "connect: " << ErrorWithReply(connected, reply.toLatin1()) << '\n';
        client.Disconnect();
        return kExitFailure;
    }
    // A copy taken before the attach, good for the id and address; the connection fields are read
    // afresh after OpenDevice.
    const ConnectionInfo info = client.GetConnectionInfo();
    Out() << "connected: " << reply << "; client id " << info.id << " (" << info.address << ")\n";
    bool good = true;
    if (parser.isSet(open)) {
        const TervoError opened = client.OpenDevice(parser.value(open), reply);
        if (opened != 0) {
            Out() << "open: " << ErrorText(opened) << " (" << opened << ") " << reply << '\n';
            good = false;
        } else {
            Out() << "opened: " << client.GetConnectionInfo().connection << " (connection "
                  << client.GetConnectionInfo().connectionId << ")\n";
        }
    }
    Out().flush();
    // Commands are skipped after a failed attach, but the events are still printed for the full
    // time. Without --open the commands are sent all the same.
    if (good) good = SendCommands(client, parser.values(command));
    // The time counts from here, after the last reply: the default of 3 gives 3000 ms. quit()
    // makes exec() return 0.
    QTimer::singleShot(eventSeconds * kMillisecondsPerSecond, &application,
                       &QCoreApplication::quit);
    const int ended = application.exec();
    client.Disconnect();
    // A lost connection decides the exit code first; otherwise an earlier failure kept in good
    // does.
    if (ended != 0) return ended;
    return good ? 0 : kExitFailure;
}

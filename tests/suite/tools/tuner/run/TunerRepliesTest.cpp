// The tuner's reply readers, and its command check against the scripted fake service.

#include "tools/tuner/run/TunerReplies.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include "client/channel/CTervoClient.h"
#include "support/suite/FakeTransferDevice.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/WidgetApplication.h"

namespace {

// Checks how raw controller replies become numbers and lists, and how a command's result is
// judged. The readers are plain functions run over tables of replies. The command check needs a
// connected client, so its fixture joins one to a fake service with a scripted device, and looks
// at both the message boxes shown and the commands that reached the service.
struct NumberCase {
    const char* reply;
    double asDouble;
    quint32 asUInt;
    qint32 asInt;
};

TEST(TunerRepliesTest, NumbersReadFromReplies)
{
    // The whole reply must be a number once its line end, colon and blanks are gone: "12ab" gives
    // 0, not 12. Negative values read as 0 unsigned, and -12.5 loses its fraction towards zero.
    // 4294967296 is one more than a quint32 can hold and gives 0 in both integer forms, while the
    // double keeps it.
    const NumberCase cases[] = {
        {"64.0000\r\n:", 64.0, 64, 64},
        {"1.0000\r\n:", 1.0, 1, 1},
        {"-12.5000\r\n:", -12.5, 0, -12},
        {" 7 \r\n:", 7.0, 7, 7},
        {"4294967296.0000\r\n:", 4294967296.0, 0, 0},  // beyond 32 bits
        {"?", 0.0, 0, 0},
        {":", 0.0, 0, 0},
        {"", 0.0, 0, 0},
        {"12ab\r\n:", 0.0, 0, 0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.reply);
        const QByteArray reply(c.reply);
        EXPECT_DOUBLE_EQ(ReplyToDouble(reply), c.asDouble);
        EXPECT_EQ(ReplyToUInt(reply), c.asUInt);
        EXPECT_EQ(ReplyToInt(reply), c.asInt);
    }
}

TEST(TunerRepliesTest, GermanDesktopStillReadsTheControllersDecimalPoint)
{
    // A default-constructed QLocale is a copy of the current default. It is put back at the end
    // because the default holds for the whole process.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // In German the dot groups thousands, so the controller's form has to win over the desktop's:
    // 1.5 and not 1500.
    EXPECT_DOUBLE_EQ(ReplyToDouble(QByteArrayLiteral("1.500\r\n:")), 1.5);
    // A form only the desktop's locale reads still reads.
    EXPECT_DOUBLE_EQ(ReplyToDouble(QByteArrayLiteral("2,25")), 2.25);
    QLocale::setDefault(saved);
}

TEST(TunerRepliesTest, ArrayUploads)
{
    // A value counts once its CR has arrived, and text that is no number takes its place as 0. The
    // NUL case needs an explicit length to carry the bytes after the NUL, and its literal is split
    // in two because "\07" would be read as one octal escape.
    const struct {
        QByteArray reply;
        QList<qint32> values;
    } cases[] = {
        {QByteArrayLiteral("12.0000\r\n-3.0000\r\n:"), {12, -3}},
        {QByteArrayLiteral("12.0000\r\n-3.0000"), {12}},  // a last value without CR is lost
        {QByteArrayLiteral("5\r\nx\r\n:"), {5, 0}},
        {QByteArray("5\r\n\0"
                    "7\r\n:",
                    9),
         {5}},  // the reply ends at its NUL
        {QByteArrayLiteral(":"), {}},
        {QByteArray(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        EXPECT_EQ(ParseArrayReply(c.reply), c.values);
    }
}

class CommandCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureWidgetApplication();
        QString reply;
        client.SetEventPortForTesting(service.EventPort());
        ASSERT_EQ(client.Connect(QStringLiteral("127.0.0.1"), service.TcpPort(), reply), 0);
    }
    // Disconnects while the service is still alive; the members are destroyed only after this.
    void TearDown() override { client.Disconnect(); }

    QList<QByteArray> Commands() const
    {
        QList<QByteArray> commands;
        const auto requests = service.Requests();
        // Starts at 1 to leave out the first request, which belongs to connecting and not to a
        // test's command.
        for (std::size_t i = 1; i < requests.size(); ++i)
            commands << requests[i].Data;
        return commands;
    }

    QApplication* application = EnsureWidgetApplication();  // before the client's timers
    // Members are built in this order and destroyed in reverse. The device is constructed from the
    // service, so the service must come first.
    testsupport::FakeTervoService service;
    testsupport::FakeTransferDevice device{service};
    CTervoClient client;
    ModalAnswerer answerer;
};

TEST_F(CommandCheckTest, SuccessShowsNothing)
{
    // Success takes both an error code of 0 and a reply that is not a refusal.
    EXPECT_TRUE(
        CheckCommandReply(nullptr, &client, 0, QStringLiteral("SHA\r"), QByteArrayLiteral(":")));
    EXPECT_TRUE(answerer.Records().isEmpty());
    EXPECT_TRUE(Commands().isEmpty());
}

TEST_F(CommandCheckTest, FailedSendShowsTheErrorText)
{
    answerer.AnswerWithButton(QStringLiteral("OK"));
    // With a failed send the controller is not asked for a reason, so no command goes out. The
    // message is made of the trimmed command, the error text and the reply.
    EXPECT_FALSE(CheckCommandReply(nullptr, &client, -503, QStringLiteral("  SHA\r"),
                                   QByteArrayLiteral("busy")));
    ASSERT_EQ(answerer.Records().size(), 1);
    EXPECT_EQ(answerer.Records()[0].title, QString());
    EXPECT_TRUE(answerer.Records()[0].text.startsWith(QStringLiteral("Failed to issue SHA: ")))
        << answerer.Records()[0].text.toStdString();
    EXPECT_TRUE(answerer.Records()[0].text.endsWith(QStringLiteral(" with reply: busy")));
    EXPECT_TRUE(Commands().isEmpty());
}

TEST_F(CommandCheckTest, RefusedCommandAsksTheControllerWhy)
{
    // The answer to TC1 is scripted beforehand because the check sends that command itself when it
    // sees "?".
    device.SetCommandAnswer(QByteArrayLiteral("TC1\r"),
                            QByteArrayLiteral("1 Unrecognized command\r\n:"));
    answerer.AnswerWithButton(QStringLiteral("OK"));
    // The code is 0, so the send worked; only the "?" marks the command as refused.
    EXPECT_FALSE(
        CheckCommandReply(nullptr, &client, 0, QStringLiteral("XYZ\r"), QByteArrayLiteral("?")));
    EXPECT_EQ(Commands(), QList<QByteArray>{QByteArrayLiteral("TC1\r")});
    ASSERT_EQ(answerer.Records().size(), 1);
    EXPECT_EQ(answerer.Records()[0].text,
              QStringLiteral("Failed to issue XYZ: 1 Unrecognized command"));
}

}  // namespace

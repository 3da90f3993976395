// The connection status record: reset values, SetState's texts and the derived lines.

#include "framework/ConnectionStatus.h"

#include "support/suite/framework/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Checks the connection status record as a plain value, without a client or a tool. Reset() gives
// the disconnected record, SetState() fills in the connection part from a name, a connection text,
// a number and a revision, and the text methods build their lines from the stored fields.
TEST(ConnectionStatusTest, ResetGivesTheDisconnectedRecord)
{
    ConnectionStatus status;
    status.window = 4;
    status.display = QStringLiteral("Bench");
    status.revision = QStringLiteral("Rev 1.2");
    // Set away from their reset values, so the checks show that Reset() writes these fields.
    status.secondary = 1;
    status.dataRecords = 0;
    status.Reset();
    EXPECT_EQ(status.window, -1);
    EXPECT_EQ(status.display, QString());
    EXPECT_EQ(status.status, QStringLiteral("Disconnected"));
    EXPECT_EQ(status.revision, QString());
    EXPECT_EQ(status.connection, QString());
    EXPECT_EQ(status.secondary, 0);
    EXPECT_EQ(status.dataRecords, 1);
    EXPECT_EQ(status.interrupts, 1);
    EXPECT_EQ(status.messages, 1);
}

// The connection text decides the middle part: an Ethernet one gives its address without port 23,
// a serial one gives COM3 - 19200. Connecting wins over a complete set of values, and an empty
// connection means Disconnected; in both cases the stored revision and connection are emptied.
TEST(ConnectionStatusTest, SetStateBuildsTheStatusTextAndLeavesWindowNameAndFlags)
{
    const struct {
        const char* name;
        const char* connection;
        const char* revision;
        bool connecting;
        const char* status;
        const char* storedRevision;
        const char* storedConnection;
    } cases[] = {
        {"VXR7040", "eth:tcp:127.0.0.2:23", "Rev 1.0c", false, "VXR7040, 127.0.0.2, 12345",
         "Rev 1.0c", "eth:tcp:127.0.0.2:23"},
        {"VXR7040", "ser:COM3:19200", "", false, "VXR7040, COM3 - 19200, 12345", "",
         "ser:COM3:19200"},
        {"VXR7040", "eth:tcp:127.0.0.2:23", "Rev 1.0c", true, "Connecting", "", ""},
        {"VXR7040", "", "Rev 1.0c", false, "Disconnected", "", ""},
    };
    for (const auto& row : cases) {
        ConnectionStatus status;
        status.window = 7;
        status.display = QStringLiteral("Bench");
        status.messages = 0;
        // Old values that must be overwritten or cleared, whichever row runs.
        status.revision = QStringLiteral("old");
        status.connection = QStringLiteral("old");
        status.SetState(QLatin1String(row.name), QLatin1String(row.connection), 12345,
                        QLatin1String(row.revision), row.connecting);
        SCOPED_TRACE(row.status);
        EXPECT_EQ(status.status, QLatin1String(row.status));
        EXPECT_EQ(status.revision, QLatin1String(row.storedRevision));
        EXPECT_EQ(status.connection, QLatin1String(row.storedConnection));
        EXPECT_EQ(status.window, 7);
        EXPECT_EQ(status.display, QStringLiteral("Bench"));
        EXPECT_EQ(status.messages, 0);
    }
}

// StatusLine() adds the revision after a comma only when there is one, unlike a floating tool's
// title. DisplayText() prefers the display name and gives the status text while that is empty.
// IdText() joins window number and connection.
TEST(ConnectionStatusTest, DerivedTexts)
{
    ConnectionStatus status;
    status.window = 3;
    status.connection = QStringLiteral("eth:tcp:127.0.0.2:23");
    status.status = QStringLiteral("VXR7040, 127.0.0.2, 12345");
    EXPECT_EQ(status.StatusLine(), QStringLiteral("VXR7040, 127.0.0.2, 12345"));
    EXPECT_EQ(status.DisplayText(), QStringLiteral("VXR7040, 127.0.0.2, 12345"));
    EXPECT_EQ(status.IdText(), QStringLiteral("3 - eth:tcp:127.0.0.2:23"));
    status.revision = QStringLiteral("Rev 1.0c");
    status.display = QStringLiteral("Bench");
    EXPECT_EQ(status.StatusLine(), QStringLiteral("VXR7040, 127.0.0.2, 12345, Rev 1.0c"));
    EXPECT_EQ(status.DisplayText(), QStringLiteral("Bench"));
}

}  // namespace

// tervo-fwimage writes images that the firmware check takes, in both forms.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/FirmwareImage.h"

namespace {

// Appends the path as the last argument, waits for the program to end and returns the bytes of the
// file it wrote. The result is empty when the file cannot be opened, so callers check exitCode
// too.
QByteArray RunTool(const QStringList& arguments, const QString& path, int& exitCode)
{
    QProcess tool;
    tool.start(QStringLiteral(TERVO_FWIMAGE_PROGRAM), arguments + QStringList{path});
    // EXPECT is needed here: the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(tool.waitForFinished(10000));
    exitCode = tool.exitCode();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(FirmwareImageTool, WritesValidImagesInBothForms)
{
    QTemporaryDir folder;
    // Both forms go to the same path, so the second run also has to replace the file of the first.
    for (const bool hex : {false, true}) {
        QStringList arguments{QStringLiteral("--model"),    QStringLiteral("0x31"),
                              QStringLiteral("--revision"), QStringLiteral("3.4.5"),
                              QStringLiteral("--size"),     QStringLiteral("1000")};
        if (hex) arguments << QStringLiteral("--hex");
        int exitCode = -1;
        const QByteArray image =
            RunTool(arguments, folder.filePath(QStringLiteral("image")), exitCode);
        EXPECT_EQ(exitCode, 0);
        tervo::FirmwareHeader header;
        std::string reason;
        ASSERT_TRUE(
            tervo::CheckFirmwareFile(reinterpret_cast<const std::uint8_t*>(image.constData()),
                                     static_cast<std::size_t>(image.size()), header, reason))
            << reason;
        EXPECT_EQ(header.ModelId, 0x31);
        EXPECT_EQ(header.Revision, "3.4.5");
        // --size counts the payload alone; the header comes on top of the 1000 bytes.
        EXPECT_EQ(header.PayloadLength, 1000u);
        // The text form starts with ':' and the binary form must not, so comparing with the flag
        // checks both directions.
        EXPECT_EQ(image.startsWith(':'), hex);
    }
}

TEST(FirmwareImageTool, RefusesBadArguments)
{
    QTemporaryDir folder;
    int exitCode = -1;
    // A refused argument ends the program with exit code 2. The same code is expected below for a
    // revision of 17 characters.
    RunTool({QStringLiteral("--model"), QStringLiteral("300")},
            folder.filePath(QStringLiteral("x")), exitCode);
    EXPECT_EQ(exitCode, 2);
    RunTool({QStringLiteral("--revision"), QStringLiteral("12345678901234567")},
            folder.filePath(QStringLiteral("x")), exitCode);
    EXPECT_EQ(exitCode, 2);
}

}  // namespace

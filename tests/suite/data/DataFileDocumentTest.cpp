// The data-file reader: what it says about a file it cannot use, and its size limit, which a
// damaged or foreign file far larger than ours must not get past.

#include "data/DataFileDocument.h"
#include "data/catalogue/ControllerCatalogue.h"

#include "DataDirFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QByteArray kCatalogue =
    R"(<catalogue><default name="X"/><controller name="X" maxAxis="4"/></catalogue>)";

class DataFileDocumentTest : public ::testing::Test
{
protected:
    // Writes controller.xml: the catalogue, then spaces (allowed after the root) up to `size`.
    QString WriteCatalogue(qint64 size)
    {
        // Opening with WriteOnly truncates, so a second call replaces the earlier file. The QFile
        // closes when the method returns, which puts all bytes on disk before a test reads them.
        QFile file(folder.filePath(QStringLiteral("controller.xml")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kCatalogue);
        file.write(QByteArray(int(size - kCatalogue.size()), ' '));
        return file.fileName();
    }

    QTemporaryDir folder;
    // Declared after folder because its initializer needs the path. Destruction runs in reverse,
    // so the variable is restored before the directory is deleted.
    ScopedDataDir dataDir{folder.path()};
};

TEST_F(DataFileDocumentTest, AFileAtTheLimitIsReadOneByteMoreIsRefusedWithAReason)
{
    const QString path = WriteCatalogue(kMaxDataFileBytes);
    QString problem;
    const std::optional<QByteArray> bytes = ReadDataFileBytes(path, &problem);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), kMaxDataFileBytes);
    EXPECT_TRUE(problem.isEmpty());

    WriteCatalogue(kMaxDataFileBytes + 1);
    EXPECT_FALSE(ReadDataFileBytes(path, &problem).has_value());
    EXPECT_EQ(problem, path + QStringLiteral(
                                  ": larger than 16 MB, the most a data file may hold: not read"));
}

TEST_F(DataFileDocumentTest, TheReadersOfTheSuiteRefuseAnOversizedFile)
{
    WriteCatalogue(kCatalogue.size());
    // A size equal to the catalogue's own adds no padding. This read proves the content is usable,
    // so the empty name below can only come from the size.
    EXPECT_EQ(DefaultControllerInfo().maxAxis, 4);
    WriteCatalogue(kMaxDataFileBytes + 1);
    EXPECT_FALSE(ReadDataFileDocument(QStringLiteral("controller.xml")).has_value());
    EXPECT_EQ(DefaultControllerInfo().name, QString());
}

TEST_F(DataFileDocumentTest, AMissingOrMalformedFileSaysWhatIsWrong)
{
    QString problem;
    EXPECT_FALSE(ReadDataFileDocument(QStringLiteral("none.xml"), &problem).has_value());
    EXPECT_EQ(problem, folder.filePath(QStringLiteral("none.xml")) +
                           QStringLiteral(": cannot be read: No such file or directory"));

    QFile file(folder.filePath(QStringLiteral("broken.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<catalogue>\n<controller name=\"X\">");
    // Closing flushes the text, which the read below needs. The file name stays available
    // afterwards.
    file.close();
    const std::optional<QDomDocument> document =
        ReadDataFileDocument(QStringLiteral("broken.xml"), &problem);
    // Malformed XML still yields a document, but one without a root element, while a missing file
    // yields no value. A caller has to check both.
    ASSERT_TRUE(document.has_value());
    EXPECT_TRUE(document->documentElement().isNull());
    EXPECT_TRUE(
        problem.startsWith(file.fileName() + QStringLiteral(": not well-formed XML at line 2")))
        << problem.toStdString();
}

}  // namespace

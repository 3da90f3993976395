// The method selection page: the radio buttons, their help pages, Select and the style sheet.

#include "tools/tuner/panels/TunerHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTextBrowser>

#include <gtest/gtest.h>

#include "support/suite/framework/WidgetApplication.h"

namespace {

// Gives each test an empty temporary folder as TERVO_DATA_DIR, then builds a TunerHome and checks
// it through its named child widgets. A test writes its help pages and style sheet first and
// constructs the page afterwards, so the files are in place when the page looks for them. The
// browser's source and text show which help page was picked, and a signal spy shows which method
// number Select sends.
class TunerHomeWidgetTest : public ::testing::Test
{
protected:
    TunerHomeWidgetTest()
    {
        EnsureWidgetApplication();
        // The environment belongs to the whole process, so the earlier value is kept for the
        // destructor to put back.
        m_savedDataDir = qgetenv("TERVO_DATA_DIR");
        qputenv("TERVO_DATA_DIR", data.path().toLocal8Bit());
    }
    ~TunerHomeWidgetTest() override { qputenv("TERVO_DATA_DIR", m_savedDataDir); }

    void Write(const QString& relative, const QByteArray& bytes)
    {
        // QFile creates the file but not its folders, so a path such as doc/TunerStyle.css needs
        // doc made first.
        QDir(data.path()).mkpath(QFileInfo(data.filePath(relative)).path());
        QFile file(data.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QTextBrowser* Browser(TunerHome& home)
    {
        return home.findChild<QTextBrowser*>(QStringLiteral("BrowserTunerInfo"));
    }
    static QString ShownFile(TunerHome& home) { return Browser(home)->source().toLocalFile(); }

    QTemporaryDir data;
    QByteArray m_savedDataDir;
};

TEST_F(TunerHomeWidgetTest, CrossoverFirstAndSelectSendsTheMethod)
{
    Write(QStringLiteral("doc/tuner_crossover.html"), "<p>Crossover help</p>");
    Write(QStringLiteral("doc/tuner_manual.html"), "<p>Manual help</p>");
    TunerHome home;
    EXPECT_TRUE(home.findChild<QRadioButton*>(QStringLiteral("RadioCrossover"))->isChecked());
    EXPECT_EQ(ShownFile(home), QDir(data.filePath(QStringLiteral("doc")))
                                   .absoluteFilePath(QStringLiteral("tuner_crossover.html")));
    EXPECT_TRUE(Browser(home)->toPlainText().contains(QStringLiteral("Crossover help")));

    QSignalSpy selected(&home, &TunerHome::FireSelectTuner);
    auto* select = home.findChild<QPushButton*>(QStringLiteral("ButtonSelect"));
    select->click();
    ASSERT_EQ(selected.count(), 1);
    // Crossover is sent as 1 and Manual, further down, as 4. takeFirst also empties the spy, so
    // the next count covers the radio button click alone.
    EXPECT_EQ(selected.takeFirst().at(0).toInt(), 1);

    home.findChild<QRadioButton*>(QStringLiteral("RadioManual"))->click();
    EXPECT_EQ(selected.count(), 0);  // a radio button alone only changes the page
    EXPECT_TRUE(Browser(home)->toPlainText().contains(QStringLiteral("Manual help")));
    EXPECT_FALSE(home.findChild<QRadioButton*>(QStringLiteral("RadioCrossover"))->isChecked());
    select->click();
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.takeFirst().at(0).toInt(), 4);
}

TEST_F(TunerHomeWidgetTest, StyleSheetIsReadUpToANul)
{
    // The explicit length keeps the bytes after the NUL: 22 of style, the NUL, 7 of garbage and
    // the literal's own terminator make 31.
    Write(QStringLiteral("doc/TunerStyle.css"), QByteArray("h1 { color: #123456; }\0garbage", 31));
    TunerHome home;
    EXPECT_EQ(Browser(home)->document()->defaultStyleSheet(),
              QStringLiteral("h1 { color: #123456; }"));
}

TEST_F(TunerHomeWidgetTest, WithoutDocThePagesComeFromTheDataFolder)
{
    // No doc folder exists in this test, so the lookup has to fall back to the data folder itself.
    Write(QStringLiteral("tuner_general.html"), "<p>General help</p>");
    TunerHome home;
    home.findChild<QRadioButton*>(QStringLiteral("RadioIterative"))->click();
    EXPECT_EQ(ShownFile(home),
              QDir(data.path()).absoluteFilePath(QStringLiteral("tuner_general.html")));
    EXPECT_TRUE(Browser(home)->toPlainText().contains(QStringLiteral("General help")));
    EXPECT_TRUE(Browser(home)->document()->defaultStyleSheet().isEmpty());
}

}  // namespace

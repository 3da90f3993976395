// The About box through the modal answerer.

#include "framework/DialogAbout.h"

#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(DialogAboutWidgetTest, ShowsNameVersionAndNoticeAndClosesWithItsOneButton)
{
    EnsureWidgetApplication();
    ModalAnswerer answerer;
    int titlePointSize = 0;
    int defaultPointSize = 0;
    bool titleBold = false;
    Qt::WindowFlags flags;
    answerer.AnswerWith([&](QDialog* dialog) {
        const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 2);
        titlePointSize = labels.at(0)->font().pointSize();
        titleBold = labels.at(0)->font().bold();
        defaultPointSize = labels.at(1)->font().pointSize();
        flags = dialog->windowFlags();
        dialog->reject();
    });
    QPointer<DialogAbout> dialog = new DialogAbout;
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());  // deleted on close

    ASSERT_EQ(answerer.Records().size(), 1);
    const ModalAnswerer::Record& record = answerer.Records().first();
    EXPECT_EQ(record.title, QStringLiteral("About"));
    EXPECT_TRUE(record.text.startsWith(QStringLiteral("TervoSuite 1.0.3.1059\n")))
        << record.text.toStdString();
    EXPECT_EQ(record.buttons, QStringList{QStringLiteral("Close")});
    EXPECT_TRUE(titleBold);
    EXPECT_EQ(titlePointSize, defaultPointSize + 2);
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
}

TEST(DialogAboutWidgetTest, TheCloseButtonRejects)
{
    EnsureWidgetApplication();
    ModalAnswerer answerer;
    answerer.AnswerWithButton(QStringLiteral("Close"));
    auto* dialog = new DialogAbout;
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
}

TEST(DialogAboutWidgetTest, AnUnscriptedModalWindowIsRejectedAndReported)
{
    EnsureWidgetApplication();
    ModalAnswerer answerer;
    auto* dialog = new DialogAbout;
    bool reported = false;
    {
        ::testing::TestPartResultArray failures;
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        EXPECT_EQ(dialog->exec(), QDialog::Rejected);
        reported = failures.size() == 1 &&
                   std::string(failures.GetTestPartResult(0).message()).find("unscripted") !=
                       std::string::npos;
    }
    EXPECT_TRUE(reported);
    ASSERT_EQ(answerer.Records().size(), 1);
    EXPECT_FALSE(answerer.Records().first().scripted);
}

}  // namespace

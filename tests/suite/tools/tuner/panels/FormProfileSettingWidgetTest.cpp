// The test-profile page: the record round trip, the record-rate rule and record-time range, the
// XQ file's labels and the file dialogs.

#include "tools/tuner/panels/FormProfileSetting.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include "settings/ProfileFolders.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/WidgetApplication.h"

namespace {

// Exercises the page that describes a test move and how it is recorded. SetUp gives the page its
// timing first, because the record interval, the time range and the record count are all derived
// from it. Tests then put a record in with SetProfileSetting, or work the widgets, and compare
// what GetProfileSetting returns. Labels come either from a program file or from lines handed in
// by the test, and a chosen file takes precedence until it is reset.
class FormProfileSettingWidgetTest : public ::testing::Test
{
protected:
    FormProfileSettingWidgetTest() { EnsureWidgetApplication(); }

    // With these figures a sample lasts 1000 / 1024 = 0.9765625, which the expected times below
    // build on.
    void SetUp() override { page.SetRecordTiming(controller, 1000.0, 8000); }

    template <class T>
    T* Find(const char* name) const
    {
        T* widget = page.findChild<T*>(QLatin1String(name));
        // An assertion that returns cannot be used in a function with a result, so a missing
        // widget is only recorded here, with its name.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QComboBox* Labels() const { return Find<QComboBox>("ComboLabel"); }
    QComboBox* Rates() const { return Find<QComboBox>("ComboRCRate"); }
    QDoubleSpinBox* TotalTime() const { return Find<QDoubleSpinBox>("SpinTotalTime"); }
    QStringList LabelItems() const
    {
        QStringList items;
        for (int i = 0; i < Labels()->count(); ++i)
            items << Labels()->itemText(i);
        return items;
    }
    // Each call overwrites the same file. It is opened without text translation, so the line ends
    // reach the page exactly as given, and it is closed on return, before the page reads it.
    QString WriteProgram(const QByteArray& text)
    {
        const QString path = folder.filePath(QStringLiteral("moves.vxr"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    QApplication* application = EnsureWidgetApplication();  // before any widget
    // Declared before the page, so it is in place before the page is built and outlasts it.
    ProfileSandbox sandbox;
    QTemporaryDir folder;
    ControllerInfo controller;  // rcPower2 true, rcNOffset 0
    FormProfileSetting page;
};

TEST_F(FormProfileSettingWidgetTest, DefaultRecordReadsBackWithItsTiming)
{
    page.SetProfileSetting(TunerProfileSetting());
    const TunerProfileSetting read = page.GetProfileSetting(controller);
    const TunerProfileSetting defaults;
    EXPECT_EQ(read.ProfileType, defaults.ProfileType);
    EXPECT_EQ(read.StepAmp, defaults.StepAmp);
    EXPECT_EQ(read.StepTime, defaults.StepTime);
    EXPECT_EQ(read.SinAmp, defaults.SinAmp);
    EXPECT_EQ(read.SinFreq, defaults.SinFreq);
    EXPECT_EQ(read.SinCycle, defaults.SinCycle);
    EXPECT_EQ(read.Distance, defaults.Distance);
    EXPECT_EQ(read.Speed, defaults.Speed);
    EXPECT_EQ(read.AC, defaults.AC);
    EXPECT_EQ(read.DC, defaults.DC);
    EXPECT_EQ(read.Wait, defaults.Wait);
    EXPECT_EQ(read.XQFile, QString());
    EXPECT_EQ(read.XQLabel, QString());
    // Rates count from 1, so rate 1 is the first item in the list, which stands for two samples a
    // record here.
    EXPECT_EQ(read.RCRate, 1);
    EXPECT_DOUBLE_EQ(read.TimeTotal, 200.0);
    // Two samples of 0.9765625 each.
    EXPECT_DOUBLE_EQ(read.RecordInterval, 1.953125);
    // 200 / 1.953125 = 102.4, and only whole records count.
    EXPECT_EQ(read.RecordCount, 102);
    EXPECT_FALSE(read.CustomTuner);
}

TEST_F(FormProfileSettingWidgetTest, SamplesPerRecord)
{
    // With power2 the result is 2 to the power (item + 1 + offset), so item 7 gives 2^8 = 256.
    // Without it the result is item + 1 + offset, so item 7 gives 8. Neither form may go below 1:
    // item 0 with offset -5 gives -4 or 2^-4, and both become 1.
    const struct {
        bool power2;
        int offset;
        int item;
        int samples;
    } rows[] = {
        {true, 0, 0, 2},  {true, 0, 7, 256}, {false, 0, 7, 8}, {false, -5, 0, 1},  // raised from -4
        {true, -5, 0, 1},  // negative exponent
        {false, 2, 0, 3},
    };
    for (const auto& row : rows) {
        ControllerInfo info;
        info.rcPower2 = row.power2;
        info.rcNOffset = row.offset;
        EXPECT_EQ(FormProfileSetting::SamplesPerRecord(row.item, info), row.samples)
            << row.power2 << " " << row.offset << " " << row.item;
    }
}

TEST_F(FormProfileSettingWidgetTest, RecordTimeRangeFollowsTheRate)
{
    EXPECT_DOUBLE_EQ(TotalTime()->minimum(), 19.531);  // ten samples, shown to three decimals
    // 2000 records of 1.953125 each. The number of records stays the same when the rate changes,
    // so the limit doubles with the interval below.
    EXPECT_DOUBLE_EQ(TotalTime()->maximum(), 3906.25);
    EXPECT_DOUBLE_EQ(TotalTime()->singleStep(), 19.53125);

    Rates()->setCurrentIndex(1);  // four samples a record
    EXPECT_DOUBLE_EQ(TotalTime()->maximum(), 7812.5);
    // Valid at this rate, but beyond the limit of the rate chosen next.
    TotalTime()->setValue(7000.0);
    Rates()->setCurrentIndex(0);
    EXPECT_DOUBLE_EQ(TotalTime()->value(), 3906.25);  // pulled into the new range
}

TEST_F(FormProfileSettingWidgetTest, RateOutsideTheListLeavesTheSelection)
{
    // Not the first item, so a fallback to the start of the list would be noticed.
    Rates()->setCurrentIndex(3);
    // The values just outside the valid rates 1 to 8.
    for (int rate : {0, 9}) {
        TunerProfileSetting setting;
        setting.RCRate = rate;
        page.SetProfileSetting(setting);
        EXPECT_EQ(Rates()->currentIndex(), 3) << rate;
    }
}

TEST_F(FormProfileSettingWidgetTest, LabelsOfTheXQFile)
{
    TunerProfileSetting setting;
    // Leading blanks are skipped, a lone # gives an empty label, and lines without # give none.
    // All the text after # is kept, including ";BG", and the second Start is listed again, in file
    // order.
    setting.XQFile = WriteProgram("#Start\r\n   #Indent\r\n#\r\n\r\nBGA\r\n#END;BG\r\n#Start\r\n");
    setting.XQLabel = QStringLiteral("END;BG");
    page.SetProfileSetting(setting);
    EXPECT_EQ(LabelItems(), (QStringList{QStringLiteral("<default>"), QStringLiteral("Start"),
                                         QStringLiteral("Indent"), QString(),
                                         QStringLiteral("END;BG"), QStringLiteral("Start")}));
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("LabelFile"))->text(), setting.XQFile);
    EXPECT_EQ(page.GetProfileSetting(controller).XQLabel, QStringLiteral("END;BG"));

    // A label the file does not have selects the first item, which reads back as an empty label.
    setting.XQLabel = QStringLiteral("Gone");
    page.SetProfileSetting(setting);
    EXPECT_EQ(Labels()->currentIndex(), 0);
    EXPECT_EQ(page.GetProfileSetting(controller).XQLabel, QString());
}

TEST_F(FormProfileSettingWidgetTest, ProgramLabelsGiveWayToAChosenFileUntilReset)
{
    TunerProfileSetting setting;
    setting.XQFile = WriteProgram("#Mine\r\n");
    page.SetProfileSetting(setting);
    const QStringList controllerLines{QStringLiteral("#Theirs"), QStringLiteral("BGA")};
    // Has no effect on the list while a file is chosen.
    page.SetProgramLabels(controllerLines, true);
    EXPECT_EQ(LabelItems(), (QStringList{QStringLiteral("<default>"), QStringLiteral("Mine")}));

    QSignalSpy requests(&page, &FormProfileSetting::FireRequestDefaultProgram);
    // The button drops the file and only asks for the controller's program, so the test has to
    // supply the lines again itself.
    Find<QPushButton>("ButtonXQDefault")->click();
    EXPECT_EQ(requests.count(), 1);
    EXPECT_EQ(page.GetProfileSetting(controller).XQFile, QString());
    page.SetProgramLabels(controllerLines, true);
    EXPECT_EQ(LabelItems(), (QStringList{QStringLiteral("<default>"), QStringLiteral("Theirs")}));
}

TEST_F(FormProfileSettingWidgetTest, BrowsingRemembersTheFolder)
{
    const QString path = WriteProgram("#Move1\r\n");
    ModalAnswerer modals;
    // Set up before the click, because the click does not return until the dialog has closed.
    modals.AnswerWith([path](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->windowTitle(), QStringLiteral("Open Profile Test File"));
        EXPECT_EQ(files->nameFilters(), QStringList{QStringLiteral("VXR File (*.vxr)")});
        files->selectFile(path);
        QMetaObject::invokeMethod(files, "accept");
    });
    Find<QPushButton>("ButtonBrowse")->click();
    // After browsing, the label shows the bare file name, while a record's file is shown with its
    // full path. The setting holds the full path in both cases.
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("LabelFile"))->text(),
              QStringLiteral("moves.vxr"));
    EXPECT_EQ(LabelItems(), (QStringList{QStringLiteral("<default>"), QStringLiteral("Move1")}));
    EXPECT_EQ(page.GetProfileSetting(controller).XQFile, path);
    EXPECT_EQ(LastProgram(page.ProfileName()), path);

    // A cancelled dialog changes nothing.
    modals.AnswerWithButton(QStringLiteral("Cancel"));
    Find<QPushButton>("ButtonBrowse")->click();
    EXPECT_EQ(page.GetProfileSetting(controller).XQFile, path);
}

TEST_F(FormProfileSettingWidgetTest, LanguageChangeResetsTheLists)
{
    // File, label and rate all differ from their defaults, so each reset below is visible. Rate 4
    // is item 3.
    TunerProfileSetting setting;
    setting.XQFile = WriteProgram("#Move1\r\n");
    setting.XQLabel = QStringLiteral("Move1");
    setting.RCRate = 4;
    page.SetProfileSetting(setting);
    QEvent change(QEvent::LanguageChange);
    // Delivered at once, so the lists can be checked on the next line.
    QCoreApplication::sendEvent(&page, &change);
    // Still eight items: the list is refilled, not added to.
    EXPECT_EQ(Rates()->count(), 8);
    EXPECT_EQ(Rates()->currentIndex(), 0);
    EXPECT_EQ(LabelItems(), QStringList{QStringLiteral("<default>")});
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("LabelFile"))->text(),
              QStringLiteral("<default>"));
}

}  // namespace

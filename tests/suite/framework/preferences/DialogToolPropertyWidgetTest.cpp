// The Preferences dialog offscreen: which page a code opens, how the record is shown, what
// Save, Cancel, Escape and "Restore all defaults" write and when the tools are told to
// re-apply their formats.

#include "PreferencesFixture.h"

#include "support/suite/framework/ModalAnswerer.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

namespace {

using preferencestest::PreferencesFixture;
using preferencestest::RecordText;

class DialogToolPropertyTest : public PreferencesFixture
{
protected:
    static void Click(const QWidget* dialog, QDialogButtonBox::StandardButton which)
    {
        Find<QDialogButtonBox>(dialog, "ButtonOperation")->button(which)->click();
    }

    static QString StoredRecord() { return RecordText(LoadToolSettings(QStringLiteral("Lab"))); }
};

TEST_F(DialogToolPropertyTest, PageCodesOpenTheirPagesAndAnyOtherCodeOpensGeneral)
{
    const struct {
        int code;
        const char* row;
        const char* page;
    } cases[] = {
        {0, "General", "PageGeneral"},
        {1, "Document Format", "PageFormat"},
        {2, "Syntax Highlighting", "PageSyntax"},
        {3, "Launcher Toolbar", "PageLauncher"},
        {4, "Terminal", "PageTerminal"},
        {5, "Editor", "PageEditor"},
        {9, "Tuner", "PageTuner"},
        {10, "System Configuration", "PageSystem"},
        {12, "Advanced Timing", "PageAdvancedTime"},
        {6, "General", "PageGeneral"},   // Viewer
        {7, "General", "PageGeneral"},   // Scope
        {8, "General", "PageGeneral"},   // Watch
        {11, "General", "PageGeneral"},  // Source
        {99, "General", "PageGeneral"},
        {-1, "General", "PageGeneral"},
    };
    for (const auto& row : cases) {
        const auto dialog = Open(row.code);
        SCOPED_TRACE(row.code);
        EXPECT_EQ(Find<QListWidget>(dialog.get(), "ListOptions")->currentItem()->text(),
                  QLatin1String(row.row));
        EXPECT_EQ(
            Find<QStackedWidget>(dialog.get(), "StackedProperty")->currentWidget()->objectName(),
            QLatin1String(row.page));
    }
}

TEST_F(DialogToolPropertyTest, TheDefaultRecordShowsDefaultTextColourAndTheAutoSubroutineFormat)
{
    const auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Preferences"));
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(Find<QDialogButtonBox>(dialog.get(), "ButtonOperation")
                  ->button(QDialogButtonBox::Reset)
                  ->text(),
              QStringLiteral("Restore all defaults"));

    const auto* documentColours = Find<QComboBox>(dialog.get(), "ComboForeground");
    const auto* syntaxColours = Find<QComboBox>(dialog.get(), "ComboSyntaxForeground");
    EXPECT_EQ(documentColours->count(), 20);
    EXPECT_EQ(syntaxColours->count(), 19);
    EXPECT_EQ(documentColours->itemText(0), QStringLiteral("Default"));
    EXPECT_EQ(syntaxColours->itemText(0), QStringLiteral("Black"));
    EXPECT_EQ(syntaxColours->itemText(17), QStringLiteral("Transparent"));
    EXPECT_EQ(syntaxColours->itemData(17).toString(),
              QStringLiteral("#000000"));  // alpha is not kept
    EXPECT_EQ(syntaxColours->itemText(18), QStringLiteral("Custom"));
    EXPECT_EQ(documentColours->currentText(), QStringLiteral("Default"));

    EXPECT_EQ(Find<QComboBox>(dialog.get(), "ComboSyntaxType")->currentText(),
              QStringLiteral("Auto Subroutine (ie. #AUTO)"));
    EXPECT_EQ(syntaxColours->currentText(), QStringLiteral("Red"));
    EXPECT_TRUE(Find<QCheckBox>(dialog.get(), "CheckSyntaxItalic")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(dialog.get(), "CheckSyntaxBold")->isChecked());
    const QFont sample = Find<QLineEdit>(dialog.get(), "EditSyntaxSample")->font();
    EXPECT_TRUE(sample.italic());
    EXPECT_EQ(sample.weight(), QFont::Bold);

    const auto* sizes = Find<QComboBox>(dialog.get(), "ComboFontSize");
    EXPECT_EQ(sizes->count(), 16);
    EXPECT_EQ(sizes->findText(QStringLiteral("9")), -1);
    EXPECT_EQ(sizes->currentText(), QStringLiteral("10"));
}

TEST_F(DialogToolPropertyTest, AStoredColourThatIsNoneOfTheFixedOnesShowsAsCustom)
{
    WriteLabPreferences("ToolProperty\\DocForeground=#123456\n"
                        "ToolProperty\\SyntaxFormat\\1\\Type=AutoSub\n"
                        "ToolProperty\\SyntaxFormat\\1\\Text=#abcdef\n"
                        "ToolProperty\\SyntaxFormat\\size=1\n");
    const auto dialog = Open();
    const struct {
        const char* list;
        const char* colour;
    } cases[] = {{"ComboForeground", "#123456"}, {"ComboSyntaxForeground", "#abcdef"}};
    for (const auto& row : cases) {
        const auto* list = Find<QComboBox>(dialog.get(), row.list);
        SCOPED_TRACE(row.list);
        EXPECT_EQ(list->currentIndex(), list->count() - 1);
        EXPECT_EQ(list->currentText(), QStringLiteral("Custom"));
        EXPECT_EQ(list->currentData().toString(), QLatin1String(row.colour));
        const QImage icon = list->itemIcon(list->currentIndex()).pixmap(10, 10).toImage();
        EXPECT_EQ(QColor(icon.pixel(5, 5)).name(), QLatin1String(row.colour));
    }
}

TEST_F(DialogToolPropertyTest, GeneralAndToolOptionsSavedAreWrittenWithoutApplyingFormats)
{
    const auto dialog = Open();
    QSignalSpy apply(dialog.get(), &DialogToolProperty::FireApplySetting);
    Find<QCheckBox>(dialog.get(), "CheckCompressVxr")->click();
    Find<QRadioButton>(dialog.get(), "RadioAbortABMO")->click();
    Find<QRadioButton>(dialog.get(), "RadioLauncherSmallButton")->click();
    Find<QSpinBox>(dialog.get(), "SpinTerminalLogSize")->setValue(300);
    Find<QSpinBox>(dialog.get(), "SpinBXTimeout")->setValue(900);
    Find<QSpinBox>(dialog.get(), "SpinMessageBuffer")->setValue(800);
    Find<QCheckBox>(dialog.get(), "CheckSystemRestoreVar")->click();

    Click(dialog.get(), QDialogButtonBox::Save);

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(apply.count(), 0);
    const ToolSettings stored = LoadToolSettings(QStringLiteral("Lab"));
    EXPECT_TRUE(stored.DisableCompression);
    EXPECT_EQ(stored.GeneralAbortType, 2);
    EXPECT_FALSE(stored.LauncherLargeIcon);
    EXPECT_EQ(stored.TerminalLogSize, 300);
    EXPECT_EQ(stored.TimeBXTimeout, 900);
    EXPECT_EQ(stored.MessageBufferSize, 800);
    EXPECT_FALSE(stored.SystemRestoreVariable);
    EXPECT_EQ(stored.OfflineDevice, QStringLiteral("VXR2040"));  // read by every gather
    EXPECT_EQ(RecordText(dialog->Settings()), StoredRecord());
}

TEST_F(DialogToolPropertyTest, EveryTimeOutTheBoxesOfferLoadsBackAsSaved)
{
    // The loader keeps a burn time-out of at most 10000 ms: a box that offered more would have
    // the user's value replaced without a word.
    for (const char* box : {"SpinBXTimeout", "SpinBurnTimeout"}) {
        const auto offered = Open(DialogToolProperty::PageCodeAdvancedTiming);
        const auto* spin = Find<QSpinBox>(offered.get(), box);
        for (int value : {spin->minimum(), spin->maximum()}) {
            SCOPED_TRACE(std::string(box) + " " + std::to_string(value));
            const auto dialog = Open(DialogToolProperty::PageCodeAdvancedTiming);
            Find<QSpinBox>(dialog.get(), box)->setValue(value);
            Click(dialog.get(), QDialogButtonBox::Save);
            const ToolSettings stored = LoadToolSettings(QStringLiteral("Lab"));
            EXPECT_EQ(QByteArray(box) == "SpinBXTimeout" ? stored.TimeBXTimeout
                                                         : stored.TimeBurnTimeout,
                      value);
        }
    }
}

TEST_F(DialogToolPropertyTest, ASaveTheFileCannotTakeIsToldOnce)
{
    WriteLabPreferences("ToolProperty\\TimeBXTimeout=700\n");
    const auto dialog = Open(DialogToolProperty::PageCodeAdvancedTiming);
    // The settings file is replaced by a folder of the same name: no write can reach it.
    ASSERT_TRUE(QFile::remove(m_sandbox.SettingsFile()));
    ASSERT_TRUE(QDir().mkdir(m_sandbox.SettingsFile()));
    ModalAnswerer answerer;
    answerer.AnswerWithButton(QStringLiteral("OK"));
    Find<QSpinBox>(dialog.get(), "SpinBXTimeout")->setValue(900);
    Click(dialog.get(), QDialogButtonBox::Save);
    ASSERT_EQ(answerer.Records().size(), 1);
    EXPECT_EQ(answerer.Records().first().text,
              QStringLiteral("Unable to save the preferences to ") +
                  QDir::toNativeSeparators(m_sandbox.SettingsFile()));
    EXPECT_TRUE(QFileInfo(m_sandbox.SettingsFile()).isDir());
}

TEST_F(DialogToolPropertyTest, AFontFamilyEditedAndSavedAppliesFormatsOnce)
{
    const auto dialog = Open(DialogToolProperty::PageCodeDocumentFormat);
    QSignalSpy apply(dialog.get(), &DialogToolProperty::FireApplySetting);
    auto* fonts = Find<QFontComboBox>(dialog.get(), "ComboFont");
    ASSERT_GE(fonts->count(), 2) << "the offscreen font database has fewer than two families";
    const int other = fonts->currentIndex() == 0 ? 1 : 0;
    fonts->setCurrentIndex(other);
    const QString family = fonts->currentFont().family();

    Click(dialog.get(), QDialogButtonBox::Save);
    EXPECT_EQ(apply.count(), 1);
    const ToolSettings stored = LoadToolSettings(QStringLiteral("Lab"));
    EXPECT_EQ(stored.DocFont.family(), family);
    for (const SyntaxFormatEntry& entry : dialog->Settings().SyntaxFormat)
        EXPECT_EQ(entry.format.fontFamily(), family) << entry.type;

    // The flag went with the first save.
    Click(dialog.get(), QDialogButtonBox::Save);
    EXPECT_EQ(apply.count(), 1);
}

TEST_F(DialogToolPropertyTest, ATypedSizeGoesToTheDocumentFontAndEverySyntaxFormat)
{
    const auto dialog = Open(DialogToolProperty::PageCodeDocumentFormat);
    auto* sizes = Find<QComboBox>(dialog.get(), "ComboFontSize");
    for (const char* notASize : {"x", "", "0", "-3"}) {
        sizes->setEditText(QLatin1String(notASize));
        EXPECT_EQ(dialog->Settings().DocFont.pointSize(), 10) << notASize;
    }
    sizes->setEditText(QStringLiteral("9"));
    const ToolSettings record = dialog->Settings();
    EXPECT_EQ(record.DocFont.pointSize(), 9);
    ASSERT_EQ(record.SyntaxFormat.size(), 9);
    for (const SyntaxFormatEntry& entry : record.SyntaxFormat)
        EXPECT_EQ(entry.format.fontPointSize(), 9.0) << entry.type;
    EXPECT_EQ(Find<QLineEdit>(dialog.get(), "EditSample")->font().pointSize(), 9);
}

TEST_F(DialogToolPropertyTest, SyntaxEditsChangeTheFirstFormatOfTheChosenTypeOnly)
{
    const auto dialog = Open(DialogToolProperty::PageCodeSyntax);
    // A record with a second Comment format (magenta, upright) after the nine: only the first
    // format of a type may change, so a check that changed every format of the type shows.
    ToolSettings record = dialog->Settings();
    SyntaxFormatEntry secondComment;
    secondComment.type = 1;
    secondComment.format.setForeground(QBrush(QColor(Qt::magenta)));
    secondComment.format.setFontItalic(false);
    secondComment.format.setFontWeight(QFont::Normal);
    record.SyntaxFormat.append(secondComment);
    dialog->SetSettingsForTesting(record);
    const QList<SyntaxFormatEntry> before = dialog->Settings().SyntaxFormat;
    auto* types = Find<QComboBox>(dialog.get(), "ComboSyntaxType");
    types->setCurrentIndex(3);  // Comment: dark green, italic
    EXPECT_EQ(Find<QComboBox>(dialog.get(), "ComboSyntaxForeground")->currentText(),
              QStringLiteral("Dark Green"));
    EXPECT_TRUE(Find<QCheckBox>(dialog.get(), "CheckSyntaxItalic")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(dialog.get(), "CheckSyntaxBold")->isChecked());

    Find<QCheckBox>(dialog.get(), "CheckSyntaxBold")->click();
    Find<QComboBox>(dialog.get(), "ComboSyntaxForeground")->setCurrentIndex(4);  // Blue
    const QList<SyntaxFormatEntry> after = dialog->Settings().SyntaxFormat;
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(after.size(), 10);
    bool firstComment = true;
    for (int index = 0; index < after.size(); ++index) {
        const SyntaxFormatEntry& entry = after.at(index);
        const bool edited = entry.type == 1 && firstComment;
        firstComment = firstComment && entry.type != 1;
        if (!edited) {
            EXPECT_EQ(preferencestest::FormatText(entry),
                      preferencestest::FormatText(before.at(index)))
                << index;
            continue;
        }
        EXPECT_EQ(entry.format.fontWeight(), QFont::Bold);
        EXPECT_TRUE(entry.format.fontItalic());
        EXPECT_EQ(entry.format.foreground().color(), QColor(Qt::blue));
        EXPECT_EQ(entry.format.foreground().style(), Qt::SolidPattern);
    }
    // "not bold" is the normal weight, never 0 (which Qt reads as thin).
    Find<QCheckBox>(dialog.get(), "CheckSyntaxBold")->click();
    for (const SyntaxFormatEntry& entry : dialog->Settings().SyntaxFormat) {
        if (entry.type == 1) {
            EXPECT_EQ(entry.format.fontWeight(), QFont::Normal);
        }
    }
}

TEST_F(DialogToolPropertyTest, AnUnknownTypedSyntaxTypeChangesNoFormat)
{
    const auto dialog = Open(DialogToolProperty::PageCodeSyntax);
    const QString before = RecordText(dialog->Settings());
    auto* types = Find<QComboBox>(dialog.get(), "ComboSyntaxType");
    types->lineEdit()->setText(QStringLiteral("Whatever"));
    QTest::keyClick(types->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(types->currentIndex(), 9);
    // The controls keep what the previous type showed.
    EXPECT_EQ(Find<QComboBox>(dialog.get(), "ComboSyntaxForeground")->currentText(),
              QStringLiteral("Red"));

    Find<QCheckBox>(dialog.get(), "CheckSyntaxItalic")->click();
    Find<QCheckBox>(dialog.get(), "CheckSyntaxBold")->click();
    Find<QComboBox>(dialog.get(), "ComboSyntaxForeground")->setCurrentIndex(4);
    EXPECT_EQ(RecordText(dialog->Settings()), before);
}

TEST_F(DialogToolPropertyTest, CancelAfterEditsLeavesTheFileAndReloadsTheStoredRecord)
{
    WriteLabPreferences("ToolProperty\\DisableCompression=true\n"
                        "ToolProperty\\DocForeground=#0000ff\n"
                        "ToolProperty\\TerminalLogSize=7\n");
    const QByteArray file = m_sandbox.SettingsBytes();
    const auto dialog = Open();
    QSignalSpy apply(dialog.get(), &DialogToolProperty::FireApplySetting);
    Find<QCheckBox>(dialog.get(), "CheckCompressVxr")->click();
    Find<QComboBox>(dialog.get(), "ComboForeground")->setCurrentIndex(3);
    Find<QComboBox>(dialog.get(), "ComboFontSize")->setEditText(QStringLiteral("20"));
    Find<QSpinBox>(dialog.get(), "SpinMessageRate")->setValue(900);
    Find<QCheckBox>(dialog.get(), "CheckSyntaxBold")->click();

    Click(dialog.get(), QDialogButtonBox::Cancel);

    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(m_sandbox.SettingsBytes(), file);
    EXPECT_EQ(apply.count(), 0);
    EXPECT_EQ(RecordText(dialog->Settings()), StoredRecord());
    EXPECT_TRUE(Find<QCheckBox>(dialog.get(), "CheckCompressVxr")->isChecked());
    EXPECT_EQ(Find<QComboBox>(dialog.get(), "ComboForeground")->currentText(),
              QStringLiteral("Blue"));
}

TEST_F(DialogToolPropertyTest, RestoreAllDefaultsWritesAtOnceAndAppliesOnlyAfterAFormatEdit)
{
    const struct {
        const char* name;
        bool formatEdit;
        int applies;
    } cases[] = {{"right after opening", false, 0}, {"after a format edit", true, 1}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        WriteLabPreferences(
            "ToolProperty\\DisableCompression=true\nToolProperty\\TimeBXTimeout=700\n");
        const auto dialog = Open();
        QSignalSpy apply(dialog.get(), &DialogToolProperty::FireApplySetting);
        if (row.formatEdit)
            Find<QComboBox>(dialog.get(), "ComboFontSize")->setEditText(QStringLiteral("14"));

        Find<QDialogButtonBox>(dialog.get(), "ButtonOperation")
            ->button(QDialogButtonBox::Reset)
            ->click();

        EXPECT_EQ(apply.count(), row.applies);
        EXPECT_EQ(StoredRecord(), RecordText(ToolSettings()));
        EXPECT_EQ(RecordText(dialog->Settings()), RecordText(ToolSettings()));
        EXPECT_FALSE(Find<QCheckBox>(dialog.get(), "CheckCompressVxr")->isChecked());
        EXPECT_EQ(Find<QSpinBox>(dialog.get(), "SpinBXTimeout")->value(), 5000);

        // Cancel afterwards keeps the defaults in the file.
        Click(dialog.get(), QDialogButtonBox::Cancel);
        EXPECT_EQ(StoredRecord(), RecordText(ToolSettings()));
    }
}

TEST_F(DialogToolPropertyTest, EscapeRejectsAndWritesNothing)
{
    WriteLabPreferences("ToolProperty\\EnableVxrHelper=false\n");
    const QByteArray file = m_sandbox.SettingsBytes();
    const auto dialog = Open();
    QSignalSpy apply(dialog.get(), &DialogToolProperty::FireApplySetting);
    dialog->show();
    Find<QCheckBox>(dialog.get(), "CheckVxrHelper")->click();
    Find<QComboBox>(dialog.get(), "ComboFontSize")->setEditText(QStringLiteral("16"));

    QTest::keyClick(dialog.get(), Qt::Key_Escape);

    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(m_sandbox.SettingsBytes(), file);
    EXPECT_EQ(apply.count(), 0);
    // Nothing is reloaded either: the record keeps the edits until the dialog goes.
    EXPECT_TRUE(dialog->Settings().EnableVxrHelper);
}

TEST_F(DialogToolPropertyTest, TheDefaultFolderTakesOnlyExistingDirectories)
{
    const QString existing = m_sandbox.Root();
    const auto dialog = Open();
    auto* folder = Find<QLineEdit>(dialog.get(), "EditDefaultFolder");
    const struct {
        QString typed;
        QString stored;
    } cases[] = {
        {existing, existing},
        {existing + QStringLiteral("/no-such-folder"), existing},
        {QString(), QString()},  // the empty path names the working directory
        {existing + QStringLiteral("/config"), existing + QStringLiteral("/config")},
    };
    for (const auto& row : cases) {
        folder->setText(row.typed);
        EXPECT_EQ(dialog->Settings().DefaultFolder, row.stored) << row.typed.toStdString();
    }
    Click(dialog.get(), QDialogButtonBox::Save);
    EXPECT_EQ(LoadToolSettings(QStringLiteral("Lab")).DefaultFolder,
              existing + QStringLiteral("/config"));
}

TEST_F(DialogToolPropertyTest, BrowseAsksForADirectoryAndACancelChangesNothing)
{
    const QString chosen = m_sandbox.Root() + QStringLiteral("/home");
    const auto dialog = Open();
    ModalAnswerer answerer;
    answerer.AnswerWithButton(QStringLiteral("Cancel"));
    answerer.AnswerWith([&chosen](QDialog* chooser) {
        auto* files = qobject_cast<QFileDialog*>(chooser);
        ASSERT_NE(files, nullptr);
        EXPECT_TRUE(files->testOption(QFileDialog::ShowDirsOnly));
        files->setDirectory(chosen);
        QMetaObject::invokeMethod(files, "accept");
    });
    auto* browse = Find<QPushButton>(dialog.get(), "ButtonBrowseFolder");

    browse->click();
    EXPECT_EQ(dialog->Settings().DefaultFolder, QString());
    browse->click();
    EXPECT_EQ(dialog->Settings().DefaultFolder, chosen);
    EXPECT_EQ(Find<QLineEdit>(dialog.get(), "EditDefaultFolder")->text(), chosen);
    ASSERT_EQ(answerer.Records().size(), 2);
    EXPECT_EQ(answerer.Records().at(0).title, QStringLiteral("Select default folder"));
}

TEST_F(DialogToolPropertyTest, ACustomColourChosenBecomesTheTextColourAndAFormatChange)
{
    const auto dialog = Open(DialogToolProperty::PageCodeDocumentFormat);
    QSignalSpy apply(dialog.get(), &DialogToolProperty::FireApplySetting);
    ModalAnswerer answerer;
    answerer.AnswerWithButton(QStringLiteral("Cancel"));
    answerer.AnswerWith([](QDialog* chooser) {
        auto* colours = qobject_cast<QColorDialog*>(chooser);
        ASSERT_NE(colours, nullptr);
        colours->setCurrentColor(QColor(0x10, 0x20, 0x30));
        colours->accept();
    });
    auto* custom = Find<QPushButton>(dialog.get(), "ButtonForeground");
    const auto* list = Find<QComboBox>(dialog.get(), "ComboForeground");

    custom->click();
    EXPECT_EQ(list->currentText(), QStringLiteral("Default"));
    custom->click();
    EXPECT_EQ(list->currentText(), QStringLiteral("Custom"));
    EXPECT_EQ(list->currentData().toString(), QStringLiteral("#102030"));
    EXPECT_EQ(dialog->Settings().DocForeground.name(), QStringLiteral("#102030"));
    ASSERT_GE(answerer.Records().size(), 1);
    EXPECT_EQ(answerer.Records().at(0).title, QStringLiteral("Select Foreground Color"));

    Click(dialog.get(), QDialogButtonBox::Save);
    EXPECT_EQ(apply.count(), 1);
    EXPECT_EQ(LoadToolSettings(QStringLiteral("Lab")).DocForeground.name(),
              QStringLiteral("#102030"));
}

TEST_F(DialogToolPropertyTest, OutOfRangeValuesAreClampedOnScreenAndKeptUntilTheControlIsRead)
{
    WriteLabPreferences("ToolProperty\\TerminalLogSize=5000\n"
                        "ToolProperty\\MessageBufferSize=50000\n");
    const auto dialog = Open();
    EXPECT_EQ(Find<QSpinBox>(dialog.get(), "SpinTerminalLogSize")->value(), 1000);
    EXPECT_EQ(dialog->Settings().TerminalLogSize, 5000);

    // A gather reads the tool options but never the message values.
    Find<QCheckBox>(dialog.get(), "CheckTunerRestore")->click();
    EXPECT_EQ(dialog->Settings().TerminalLogSize, 1000);
    EXPECT_EQ(dialog->Settings().MessageBufferSize, 50000);

    // A message edit reads both message spins.
    Find<QSpinBox>(dialog.get(), "SpinMessageRate")->setValue(300);
    EXPECT_EQ(dialog->Settings().MessageBufferSize, 20000);
    EXPECT_EQ(dialog->Settings().MessageRate, 300);
}

TEST_F(DialogToolPropertyTest, TheOfflineListSelectsTheStoredModelElseTheDefaultElseTheFirst)
{
    const QByteArray withoutDefault =
        "<tervoCatalogue>\n"
        "  <controller flag=\"21\" name=\"VXR1010\">One</controller>\n"
        "  <controller flag=\"22\" name=\"VXR2040\">Two</controller>\n"
        "</tervoCatalogue>\n";
    const QByteArray twice = "<tervoCatalogue>\n"
                             "  <default name=\"VXR2040\"/>\n"
                             "  <controller flag=\"21\" name=\"VXR1010\">One</controller>\n"
                             "  <controller flag=\"22\" name=\"VXR2040\">Two, first</controller>\n"
                             "  <controller flag=\"22\" name=\"VXR2040\">Two, last</controller>\n"
                             "</tervoCatalogue>\n";
    const struct {
        const char* name;
        QByteArray catalogue;
        QByteArray stored;
        int count;
        const char* shown;
        const char* gathered;
    } cases[] = {
        {"stored model", preferencestest::kCatalogue, "VXR7040", 3, "Four-axis motion controller",
         "VXR7040"},
        {"nothing stored", preferencestest::kCatalogue, "", 3, "Four-axis controller", "VXR2040"},
        {"unknown model", preferencestest::kCatalogue, "NOSUCH", 3, "Four-axis controller",
         "VXR2040"},
        {"no default either", withoutDefault, "NOSUCH", 2, "One", "VXR1010"},
        {"the last of equal names", twice, "VXR2040", 3, "Two, last", "VXR2040"},
        {"no catalogue", QByteArray(), "VXR7040", 0, "", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        WriteCatalogue(row.catalogue);
        WriteLabPreferences("ToolProperty\\OfflineDevice=" + row.stored + "\n");
        const auto dialog = Open();
        const auto* list = Find<QComboBox>(dialog.get(), "ComboOfflineController");
        EXPECT_EQ(list->count(), row.count);
        EXPECT_EQ(list->currentText(), QLatin1String(row.shown));
        // The record keeps the stored name until a gather reads the list.
        EXPECT_EQ(dialog->Settings().OfflineDevice, QLatin1String(row.stored));
        Find<QCheckBox>(dialog.get(), "CheckAutoComplete")->click();
        EXPECT_EQ(dialog->Settings().OfflineDevice, QLatin1String(row.gathered));
    }
}

TEST_F(DialogToolPropertyTest, ADialogBuiltAndDestroyedUnshownGivesTheStoredRecord)
{
    WriteLabPreferences("ToolProperty\\GeneralAbortType=2\n"
                        "ToolProperty\\TunerAbortType=1\n"
                        "ToolProperty\\DocFont=\"Courier New,14,-1,5,50,0,0,0,0,0\"\n"
                        "ToolProperty\\SyntaxFormat\\1\\Type=Keyword\n"
                        "ToolProperty\\SyntaxFormat\\1\\Bold=false\n"
                        "ToolProperty\\SyntaxFormat\\size=1\n");
    const QByteArray file = m_sandbox.SettingsBytes();
    ToolSettings record;
    {
        DialogToolProperty dialog(QStringLiteral("Lab"), DialogToolProperty::PageCodeTuner);
        record = dialog.Settings();
    }
    EXPECT_EQ(RecordText(record), StoredRecord());
    EXPECT_EQ(record.GeneralAbortType, 2);
    EXPECT_EQ(record.TunerAbortType, 1);
    EXPECT_EQ(m_sandbox.SettingsBytes(), file);
}

}  // namespace

// The Profile Manager and its edit dialog offscreen, against a sandboxed settings file: the
// list and its bold start-up row, the preview, the name check, and what New, Edit, Delete,
// Save and Load write and ask the launcher for.

#include "shell/dialogs/DialogProfile.h"
#include "shell/dialogs/DialogProfileEdit.h"
#include "settings/ProfileNames.h"
#include "settings/SettingsPaths.h"

#include "ProfileDialogFixture.h"

#include "support/suite/framework/ModalAnswerer.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

namespace {

using profiletest::Find;
using profiletest::PreviewTexts;
using profiletest::ProfileDialogFixture;

QStringList ListTexts(const DialogProfile& dialog)
{
    QStringList texts;
    const auto* list = Find<QListWidget>(&dialog, "ListProfile");
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

// Returns a list and not one name, so a test can also see that no row is bold or that too many
// are.
QStringList BoldRows(const DialogProfile& dialog)
{
    QStringList bold;
    const auto* list = Find<QListWidget>(&dialog, "ListProfile");
    for (int row = 0; row < list->count(); ++row) {
        const int weight = list->item(row)->font().weight();
        // A weight between the two would otherwise be passed over silently as not bold.
        EXPECT_TRUE(weight == QFont::Bold || weight == QFont::Normal) << row;
        if (weight == QFont::Bold) bold.append(list->item(row)->text());
    }
    return bold;
}

// Writes the text as it is, so tests can store values such as blanks or a wrongly cased name. The
// settings object writes to the file when it is destroyed at the end of the call.
void SetStartupKey(const QString& value)
{
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Startup"), value);
}

// Adds a scripted answer for the edit dialog that New and Edit open.
class DialogProfileTest : public ProfileDialogFixture
{
protected:
    // Answers the next edit dialog with this name and these two flags, through its Save button.
    static void AnswerEdit(ModalAnswerer& answerer, const QString& name, bool startup, bool restore)
    {
        // The values are captured by copy because the answer runs later, when the dialog opens,
        // and the name passed in may be gone by then.
        answerer.AnswerWith([name, startup, restore](QDialog* dialog) {
            Find<QLineEdit>(dialog, "EditProfile")->setText(name);
            Find<QCheckBox>(dialog, "CheckStartup")->setChecked(startup);
            Find<QCheckBox>(dialog, "CheckRestoreConn")->setChecked(restore);
            auto* save =
                Find<QDialogButtonBox>(dialog, "ButtonBox")->button(QDialogButtonBox::Save);
            // Clicking a disabled button does nothing, so a name that the dialog does not accept
            // has to be reported here.
            ASSERT_TRUE(save->isEnabled()) << name.toStdString();
            save->click();
        });
    }
};

TEST_F(DialogProfileTest, TheListHasTheDefaultProfileFirstAndTheStartupProfileInBold)
{
    const struct {
        const char* startup;
        QStringList bold;
    } cases[] = {
        {"Lab", {QStringLiteral("Lab")}},
        {"", {QStringLiteral("[default]")}},
        {"  ", {QStringLiteral("[default]")}},
        {"general", {QStringLiteral("[default]")}},
        {"[Default]", {QStringLiteral("[default]")}},
        {" Line 2 ", {QStringLiteral("Line 2")}},
        {"lab", {}},  // names compare exactly
        {"Gone", {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.startup);
        // Stored before the dialog is built, since nothing afterwards would make it read the key
        // again.
        SetStartupKey(QLatin1String(row.startup));
        const DialogProfile dialog(QString(), {});
        EXPECT_EQ(ListTexts(dialog),
                  (QStringList{QStringLiteral("[default]"), QStringLiteral("Bench"),
                               QStringLiteral("Lab"), QStringLiteral("Line 2")}));
        EXPECT_EQ(BoldRows(dialog), row.bold);
    }
}

// The label shows the current name even if no such profile exists, but the selection then falls
// back to row 0. "Nope" therefore reads "Nope" above a list with "[default]" selected, and Delete
// is disabled.
TEST_F(DialogProfileTest, TheCurrentProfileIsSelectedAndTheDefaultOneCannotBeDeleted)
{
    const struct {
        const char* current;
        const char* label;
        int row;
    } cases[] = {
        {"", "[default]", 0}, {"Default", "[default]", 0}, {"Lab", "Lab", 2},
        {"Nope", "Nope", 0},  {"lab", "lab", 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.current);
        const DialogProfile dialog(QLatin1String(row.current), {});
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Profile Manager"));
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_EQ(Find<QLabel>(&dialog, "LabelCurrentProfile")->text(), QLatin1String(row.label));
        EXPECT_EQ(Find<QListWidget>(&dialog, "ListProfile")->currentRow(), row.row);
        EXPECT_EQ(Find<QPushButton>(&dialog, "ButtonDelete")->isEnabled(), row.row > 0);
        EXPECT_TRUE(Find<QPushButton>(&dialog, "ButtonEdit")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>(&dialog, "ButtonLoadProfile")->isEnabled());
    }

    const DialogProfile dialog(QString(), {});
    // Without a current row there is nothing to act on, so the three buttons and the preview group
    // are disabled.
    Find<QListWidget>(&dialog, "ListProfile")->setCurrentRow(-1);
    for (const char* name : {"ButtonEdit", "ButtonLoadProfile", "ButtonDelete"})
        EXPECT_FALSE(Find<QPushButton>(&dialog, name)->isEnabled()) << name;
    EXPECT_FALSE(Find<QGroupBox>(&dialog, "GroupConnection")->isEnabled());
}

// Bench restores its connections, so both pages are passed on, the unconnected one as an empty
// string. Lab has the flag off: its page is still previewed, but as disconnected, and the list
// passed on is empty.
TEST_F(DialogProfileTest, ThePreviewAndLoadFollowTheAutoLoadFlag)
{
    const struct {
        const char* profile;
        QStringList preview;
        const char* group;
        QStringList connections;
    } cases[] = {
        {"Bench",
         {QStringLiteral("Tab 1:"), QStringLiteral("VXR7040 at 127.0.0.2"),
          QStringLiteral("Tab 2:"), QStringLiteral("Disconnected")},
         "Bench",
         {QStringLiteral("eth:tcp:127.0.0.2:23"), QString()}},
        {"Lab", {QStringLiteral("Tab 1:"), QStringLiteral("Disconnected")}, "Lab", {}},
        {"Line 2", {}, "Line 2", {}},
        {"[default]", {}, "Default", {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.profile);
        DialogProfile dialog(QLatin1String(row.profile), {});
        QSignalSpy change(&dialog, &DialogProfile::FireChangeProfile);
        EXPECT_EQ(PreviewTexts(&dialog), row.preview);

        Find<QPushButton>(&dialog, "ButtonLoadProfile")->click();
        ASSERT_EQ(change.count(), 1);
        // The list shows "[default]", but the signal carries the settings group name, "Default".
        EXPECT_EQ(change.at(0).at(0).toString(), QLatin1String(row.group));
        EXPECT_EQ(change.at(0).at(1).toStringList(), row.connections);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

// Save passes on the active profile, whichever row is selected, and leaves the dialog open; Close
// ends it with a rejection.
TEST_F(DialogProfileTest, SaveAsksTheLauncherToSaveTheActiveProfileAndCloseRejects)
{
    for (const char* current : {"", "Lab"}) {
        DialogProfile dialog(QLatin1String(current), {});
        QSignalSpy save(&dialog, &DialogProfile::FireSaveProfile);
        // Shown first, or the visibility checks after Save and Close would prove nothing.
        dialog.show();
        Find<QPushButton>(&dialog, "ButtonSaveProfile")->click();
        ASSERT_EQ(save.count(), 1);
        EXPECT_EQ(save.at(0).at(0).toString(), ProfileGroupName(QLatin1String(current)));
        EXPECT_TRUE(dialog.isVisible());
        Find<QPushButton>(&dialog, "ButtonClose")->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
}

// Letters, digits, blanks, tabs, hyphens and underscores pass; a dot, a slash, angle brackets or a
// non-ASCII letter do not. Result() hands back a refused name too, so the Save button is what
// stops it.
TEST_F(DialogProfileTest, TheNameCheckAcceptsDefaultNamesAndPlainAsciiNames)
{
    // The group column is the name after trimming and mapping: "  Cell 3  " becomes "Cell 3",
    // while an empty name, "[default]" and "BOOKMARK" become "Default". Bookmark is itself a group
    // in the settings file, so a profile cannot take that name.
    const struct {
        QString typed;
        bool accepted;
        const char* group;
    } cases[] = {
        {QStringLiteral("<New Profile>"), false, "<New Profile>"},
        {QStringLiteral("a-b c"), true, "a-b c"},
        {QStringLiteral("a_b"), true, "a_b"},
        {QStringLiteral("a\tb"), true, "a\tb"},
        {QStringLiteral("  Cell 3  "), true, "Cell 3"},
        {QStringLiteral("a.b"), false, "a.b"},
        {QString::fromUtf8("\xc3\xa9"), false, "\xc3\xa9"},
        {QStringLiteral("a/b"), false, "a/b"},
        {QString(), true, "Default"},
        {QStringLiteral("[default]"), true, "Default"},
        {QStringLiteral("BOOKMARK"), true, "Default"},
    };
    // One dialog serves all rows, so Save has to follow the text both ways, from disabled to
    // enabled and back.
    DialogProfileEdit dialog(DialogProfileEdit::ModeNew, QString());
    auto* save = Find<QDialogButtonBox>(&dialog, "ButtonBox")->button(QDialogButtonBox::Save);
    EXPECT_FALSE(save->isEnabled());  // "<New Profile>" until the user types a name
    for (const auto& row : cases) {
        Find<QLineEdit>(&dialog, "EditProfile")->setText(row.typed);
        EXPECT_EQ(save->isEnabled(), row.accepted) << row.typed.toStdString();
        EXPECT_EQ(dialog.Result().name, QString::fromUtf8(row.group)) << row.typed.toStdString();
    }
}

// A new profile previews the pages handed in by the caller, an edited one the pages stored in its
// settings.
TEST_F(DialogProfileTest, TheEditDialogShowsWhatItsModeSays)
{
    // The second page has no connection; its empty name is previewed as "Disconnected".
    const QStringList pages = {QStringLiteral("VXR7040 at 127.0.0.2"), QString()};
    DialogProfileEdit created(DialogProfileEdit::ModeNew, QString());
    created.SetConnectionNames(pages);
    EXPECT_EQ(created.windowTitle(), QStringLiteral("New Profile"));
    EXPECT_EQ(Find<QLineEdit>(&created, "EditProfile")->text(), QStringLiteral("<New Profile>"));
    EXPECT_TRUE(Find<QCheckBox>(&created, "CheckStartup")->isChecked());
    EXPECT_EQ(PreviewTexts(&created),
              (QStringList{QStringLiteral("Tab 1:"), QStringLiteral("VXR7040 at 127.0.0.2"),
                           QStringLiteral("Tab 2:"), QStringLiteral("Disconnected")}));
    // Switching the restore box off keeps a row for each tab but shows the first one as
    // disconnected too.
    Find<QCheckBox>(&created, "CheckRestoreConn")->click();
    EXPECT_EQ(PreviewTexts(&created),
              (QStringList{QStringLiteral("Tab 1:"), QStringLiteral("Disconnected"),
                           QStringLiteral("Tab 2:"), QStringLiteral("Disconnected")}));

    const struct {
        const char* profile;
        const char* text;
        bool startup;
        bool restore;
        QStringList preview;
    } cases[] = {
        {"Bench",
         "Bench",
         false,
         true,
         {QStringLiteral("Tab 1:"), QStringLiteral("VXR7040 at 127.0.0.2"),
          QStringLiteral("Tab 2:"), QStringLiteral("Disconnected")}},
        {"Lab", "Lab", true, false, {QStringLiteral("Tab 1:"), QStringLiteral("Disconnected")}},
        {"[default]", "Default", false, true, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.profile);
        DialogProfileEdit edited(DialogProfileEdit::ModeEdit, QLatin1String(row.profile));
        edited.SetConnectionNames(pages);  // ignored when editing
        EXPECT_EQ(edited.windowTitle(), QStringLiteral("Edit Profile"));
        EXPECT_EQ(Find<QLineEdit>(&edited, "EditProfile")->text(), QLatin1String(row.text));
        EXPECT_EQ(Find<QCheckBox>(&edited, "CheckStartup")->isChecked(), row.startup);
        EXPECT_EQ(Find<QCheckBox>(&edited, "CheckRestoreConn")->isChecked(), row.restore);
        EXPECT_EQ(PreviewTexts(&edited), row.preview);
        // Save is available at once, as the names of existing profiles pass the check, including
        // "Default".
        EXPECT_TRUE(Find<QDialogButtonBox>(&edited, "ButtonBox")
                        ->button(QDialogButtonBox::Save)
                        ->isEnabled());
    }

    // A mode that is neither new nor edit gives a plain title and a dialog that cannot be used.
    const DialogProfileEdit viewer(7, QStringLiteral("Lab"));
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Profile"));
    EXPECT_FALSE(viewer.isEnabled());
}

// Bench exists, so the name brings up the overwrite question, and No has to stop everything after
// it. Bench has its restore flag on and the answer turns it off, so a write that slipped through
// would change the file.
TEST_F(DialogProfileTest, NewWithAnExistingNameAnsweredNoWritesNothing)
{
    const QByteArray file = m_sandbox.SettingsBytes();
    DialogProfile dialog(QStringLiteral("Lab"), {QStringLiteral("page")});
    QSignalSpy save(&dialog, &DialogProfile::FireSaveProfile);
    ModalAnswerer answerer;
    AnswerEdit(answerer, QStringLiteral("Bench"), false, false);
    // Queued second because the question comes after the edit dialog has been saved.
    answerer.AnswerWithButton(QStringLiteral("No"));

    Find<QPushButton>(&dialog, "ButtonNew")->click();

    EXPECT_EQ(save.count(), 0);
    EXPECT_EQ(m_sandbox.SettingsBytes(), file);
    // Asserted, since the records are read by index below.
    ASSERT_EQ(answerer.Records().size(), 2);
    EXPECT_EQ(answerer.Records().at(0).title, QStringLiteral("New Profile"));
    EXPECT_EQ(answerer.Records().at(1).title, QStringLiteral("Overwrite Profile"));
    EXPECT_EQ(answerer.Records().at(1).text,
              QStringLiteral("Do you want to overwrite selected profile?"));
}

// Runs three saves on one dialog, each building on the settings left by the one before.
TEST_F(DialogProfileTest, NewSavesTheLayoutAndStoresBothFlags)
{
    DialogProfile dialog(QStringLiteral("Lab"), {QStringLiteral("page")});
    QSignalSpy save(&dialog, &DialogProfile::FireSaveProfile);
    ModalAnswerer answerer;

    // A new name, made the start-up profile, without restoring connections.
    AnswerEdit(answerer, QStringLiteral(" Cell 3 "), true, false);
    // The name is new, so no overwrite question comes up and a single answer is enough.
    Find<QPushButton>(&dialog, "ButtonNew")->click();
    ASSERT_EQ(save.count(), 1);
    // The blanks around the typed name are gone in the signal and in the stored settings.
    EXPECT_EQ(save.at(0).at(0).toString(), QStringLiteral("Cell 3"));
    EXPECT_FALSE(ProfileAutoLoad(QStringLiteral("Cell 3")));
    EXPECT_EQ(StartupProfile(), QStringLiteral("Cell 3"));
    // The open dialog has refreshed its list: the new profile has a row and took the bold font
    // from Lab.
    EXPECT_EQ(BoldRows(dialog), QStringList{QStringLiteral("Cell 3")});

    // The start-up profile saved again without the start-up box: the default one starts.
    AnswerEdit(answerer, QStringLiteral("Cell 3"), false, true);
    // Cell 3 exists since the first save, so this time the question is asked.
    answerer.AnswerWithButton(QStringLiteral("Yes"));
    Find<QPushButton>(&dialog, "ButtonNew")->click();
    ASSERT_EQ(save.count(), 2);
    EXPECT_TRUE(ProfileAutoLoad(QStringLiteral("Cell 3")));
    // Read directly from the file to show that the key itself was emptied; the list then marks
    // "[default]".
    EXPECT_EQ(QSettings(SettingsFilePath(), QSettings::IniFormat)
                  .value(QStringLiteral("Startup"))
                  .toString(),
              QString());
    EXPECT_EQ(BoldRows(dialog), QStringList{QStringLiteral("[default]")});

    // Another profile without the box leaves the start-up profile alone.
    SetStartupProfile(QStringLiteral("Lab"));
    // An unticked box clears the start-up key just when the saved profile is the start-up one.
    // Bench is not, so Lab stays.
    AnswerEdit(answerer, QStringLiteral("Bench"), false, true);
    answerer.AnswerWithButton(QStringLiteral("Yes"));
    Find<QPushButton>(&dialog, "ButtonNew")->click();
    EXPECT_EQ(StartupProfile(), QStringLiteral("Lab"));
}

// The edit dialog opens with the stored values of the selected profile, and saving it goes the
// same way as New: question, signal, flags.
TEST_F(DialogProfileTest, EditSavesUnderTheEditedNameAfterTheOverwriteQuestion)
{
    DialogProfile dialog(QStringLiteral("Bench"), {});
    QSignalSpy save(&dialog, &DialogProfile::FireSaveProfile);
    ModalAnswerer answerer;
    // These checks run while the edit dialog is open, inside the click on Edit further down.
    answerer.AnswerWith([](QDialog* edit) {
        EXPECT_EQ(edit->windowTitle(), QStringLiteral("Edit Profile"));
        EXPECT_EQ(Find<QLineEdit>(edit, "EditProfile")->text(), QStringLiteral("Bench"));
        EXPECT_EQ(PreviewTexts(edit),
                  (QStringList{QStringLiteral("Tab 1:"), QStringLiteral("VXR7040 at 127.0.0.2"),
                               QStringLiteral("Tab 2:"), QStringLiteral("Disconnected")}));
        Find<QCheckBox>(edit, "CheckRestoreConn")->setChecked(false);
        Find<QDialogButtonBox>(edit, "ButtonBox")->button(QDialogButtonBox::Save)->click();
    });
    answerer.AnswerWithButton(QStringLiteral("Yes"));  // asked even for the profile being edited

    Find<QPushButton>(&dialog, "ButtonEdit")->click();

    ASSERT_EQ(save.count(), 1);
    EXPECT_EQ(save.at(0).at(0).toString(), QStringLiteral("Bench"));
    EXPECT_FALSE(ProfileAutoLoad(QStringLiteral("Bench")));
    // The start-up box was off for Bench and stays off, so the key still names Lab.
    EXPECT_EQ(StartupProfile(), QStringLiteral("Lab"));

    // Cancelled: nothing asked, nothing written.
    const QByteArray file = m_sandbox.SettingsBytes();
    // Answers the edit dialog itself. No second answer is queued, because a cancelled edit does
    // not reach the overwrite question.
    answerer.AnswerWithButton(QStringLiteral("Cancel"));
    Find<QPushButton>(&dialog, "ButtonEdit")->click();
    EXPECT_EQ(save.count(), 1);
    EXPECT_EQ(m_sandbox.SettingsBytes(), file);
}

// Delete works on the selected rows and skips the default profile among them, so the outcome
// depends on the selection and not just on the current row.
TEST_F(DialogProfileTest, DeleteRemovesUserProfilesButNeverTheDefaultOne)
{
    DialogProfile dialog(QStringLiteral("Bench"), {});
    auto* list = Find<QListWidget>(&dialog, "ListProfile");
    // Selecting the item leaves Bench as the current row, which keeps Delete enabled while
    // "[default]" is part of the selection.
    list->item(0)->setSelected(true);  // "[default]" beside "Bench"
    ASSERT_EQ(list->selectedItems().size(), 2);

    Find<QPushButton>(&dialog, "ButtonDelete")->click();

    EXPECT_EQ(ListTexts(dialog), (QStringList{QStringLiteral("[default]"), QStringLiteral("Lab"),
                                              QStringLiteral("Line 2")}));
    EXPECT_FALSE(ProfileExists(QStringLiteral("Bench")));
    // Opened after the deletion to look at the file itself: Bench's group is gone, while the
    // bookmarks, the other profiles and the start-up key are as before.
    const QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    EXPECT_EQ(settings.childGroups(),
              (QStringList{QStringLiteral("Bookmark"), QStringLiteral("Default"),
                           QStringLiteral("Lab"), QStringLiteral("Line 2")}));
    EXPECT_EQ(settings.value(QStringLiteral("Bookmark/1/Name")).toString(),
              QStringLiteral("Shop floor"));
    EXPECT_EQ(settings.value(QStringLiteral("Startup")).toString(), QStringLiteral("Lab"));

    // The default profile alone selected (Delete still enabled by the current row): nothing goes.
    const QByteArray file = m_sandbox.SettingsBytes();
    // Row 1 is Lab now that Bench is gone. It stays the current row while the selection moves to
    // row 0, so the button is enabled although just the default profile is selected, and Lab must
    // survive as well.
    list->setCurrentRow(1);
    list->item(1)->setSelected(false);
    list->item(0)->setSelected(true);
    ASSERT_TRUE(Find<QPushButton>(&dialog, "ButtonDelete")->isEnabled());
    Find<QPushButton>(&dialog, "ButtonDelete")->click();
    EXPECT_EQ(m_sandbox.SettingsBytes(), file);
}

}  // namespace

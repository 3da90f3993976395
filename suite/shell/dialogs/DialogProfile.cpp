/*
 * Manages the stored profiles through a list whose current row drives the buttons and the
 * connection preview. Profile names pass through ProfileGroupName on their way from list text to
 * settings group. Creating and editing share RunProfileEdit, which asks the user first and then
 * writes. Writes run inside a SettingsTransaction, surrounded by a SettingsWriteCheck that is
 * reported once the transaction has ended. After a deletion or an edit the list is rebuilt from
 * the settings.
 */
#include "shell/dialogs/DialogProfile.h"

#include "ui_DialogProfile.h"

#include "shell/dialogs/ConnectionPreview.h"
#include "shell/dialogs/DialogProfileEdit.h"
#include "framework/SettingsWriteReport.h"
#include "settings/ProfileNames.h"
#include "settings/SettingsAccess.h"
#include "settings/SettingsTransaction.h"
#include "settings/SettingsWriteCheck.h"

#include <QLabel>
#include <QMessageBox>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The list's text for the default profile, always its first row.
const QString kDefaultProfileText = QStringLiteral("[default]");
constexpr int kDefaultProfileRow = 0;
// Marked for translation here and translated by tr at each use, so the message follows the
// language in force at that moment.
const char* const kSaveFailedText =
    QT_TRANSLATE_NOOP("DialogProfile", "Unable to save the profile to ");

// Read from the settings on each call, so a profile just saved or removed shows up at the next
// rebuild.
QStringList UserProfiles()
{
    SettingsAccess settings;
    return RemoveReservedNames(settings.childGroups());
}

}  // namespace

DialogProfile::DialogProfile(const QString& currentProfile, const QStringList& pageNames,
                             QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::DialogProfile>()),
      m_currentProfile(currentProfile), m_pageNames(pageNames)
{
    m_ui->setupUi(this);
    // A title bar and a close button only: Qt adds a context-help button to dialogs otherwise.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ShowCurrentProfile();
    RefreshProfileList();

    // Stays on the default row when the current profile is no longer in the list.
    int row = kDefaultProfileRow;
    if (!IsDefaultProfileName(currentProfile)) {
        for (int index = kDefaultProfileRow + 1; index < m_ui->ListProfile->count(); ++index) {
            if (m_ui->ListProfile->item(index)->text() == currentProfile) {
                row = index;
                break;
            }
        }
    }
    {
        // setupUi has already connected the row slot by its name. Blocking the signal and calling
        // the slot by hand below draws the preview once, whether or not setCurrentRow changes the
        // row.
        const QSignalBlocker blocker(m_ui->ListProfile);
        m_ui->ListProfile->setCurrentRow(row);
    }
    on_ListProfile_currentRowChanged(row);
}

DialogProfile::~DialogProfile()
{
    // The list is deleted after this body: its last signals must not reach this dialog.
    m_ui->ListProfile->disconnect(this);
}

void DialogProfile::ShowCurrentProfile()
{
    m_ui->LabelCurrentProfile->setText(IsDefaultProfileName(m_currentProfile) ? kDefaultProfileText
                                                                              : m_currentProfile);
}

void DialogProfile::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        // Must follow retranslateUi, which puts the form's own texts back, while this label's text
        // is set at run time.
        ShowCurrentProfile();
    }
    QDialog::changeEvent(event);
}

void DialogProfile::RefreshProfileList()
{
    // Kept as texts because clear() deletes the items. Clearing also leaves no current row, so the
    // row slot disables the buttons until a row becomes current again.
    QStringList remembered;
    for (const QListWidgetItem* item : m_ui->ListProfile->selectedItems())
        remembered.append(item->text());
    const QString startup = StartupProfile();

    QListWidget* list = m_ui->ListProfile;
    list->clear();
    list->addItem(kDefaultProfileText);
    list->addItems(UserProfiles());
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        // The first row shows "[default]", which need not be how the start-up name is stored, so
        // it is tested by meaning; the other rows are compared by text. With an empty start-up
        // name the first row is the bold one.
        const bool isStartup =
            (row == kDefaultProfileRow && IsDefaultProfileName(startup)) || item->text() == startup;
        QFont font = item->font();
        font.setWeight(isStartup ? QFont::Bold : QFont::Normal);
        item->setFont(font);
        if (remembered.contains(item->text())) list->setCurrentRow(row);
    }
}

void DialogProfile::on_ButtonSaveProfile_clicked()
{
    SettingsWriteCheck check;
    {
        SettingsTransaction transaction;
        // A directly connected receiver runs inside this emit, so its writes land before Commit; a
        // queued connection would write after it.
        emit FireSaveProfile(ProfileGroupName(m_ui->LabelCurrentProfile->text()));
        transaction.Commit();
    }
    ReportSettingsWriteFailure(check, this, tr(kSaveFailedText));
}

void DialogProfile::on_ButtonDelete_clicked()
{
    // Taken once before anything is removed. A selected row whose text is not in this list is
    // passed over.
    const QStringList userProfiles = UserProfiles();
    {
        SettingsWriteCheck check;
        {
            SettingsTransaction transaction;
            SettingsAccess settings;
            for (const QListWidgetItem* item : m_ui->ListProfile->selectedItems()) {
                const QString name = item->text().trimmed();
                // Removing the empty group would wipe the whole file, bookmarks included.
                if (!name.isEmpty() && userProfiles.contains(name, Qt::CaseSensitive))
                    settings.remove(name);
            }
            settings.sync();
            transaction.Commit();
        }
        ReportSettingsWriteFailure(check, this, tr(kSaveFailedText));
    }
    // If no selected profile survives, no row is current afterwards and the buttons stay disabled
    // until one is.
    RefreshProfileList();
}

void DialogProfile::on_ButtonLoadProfile_clicked()
{
    QList<QListWidgetItem*> selected = m_ui->ListProfile->selectedItems();
    if (selected.isEmpty()) return;
    QListWidget* list = m_ui->ListProfile;
    // selectedItems() promises no order, so the topmost row is looked up: with rows 3 and 1
    // selected, row 1 is loaded.
    const auto first =
        std::min_element(selected.begin(), selected.end(), [list](auto* left, auto* right) {
            return list->row(left) < list->row(right);
        });
    const QString name = (*first)->text().trimmed();
    const QString group = ProfileGroupName(name);
    // Without the auto-load flag the profile is still loaded, but with an empty connection list.
    const QStringList connections =
        ProfileAutoLoad(name) ? ProfileConnections(group) : QStringList();
    emit FireChangeProfile(group, connections);
    accept();
}

void DialogProfile::on_ListProfile_currentRowChanged(int row)
{
    // A row of -1 means that the list has no current item; item(row) below would then return null.
    // The labels of the last preview stay in place.
    if (row < 0) {
        for (QWidget* widget : {static_cast<QWidget*>(m_ui->ButtonEdit),
                                static_cast<QWidget*>(m_ui->ButtonLoadProfile),
                                static_cast<QWidget*>(m_ui->ButtonDelete),
                                static_cast<QWidget*>(m_ui->GroupConnection)})
            widget->setEnabled(false);
        return;
    }
    m_ui->ButtonEdit->setEnabled(true);
    m_ui->ButtonLoadProfile->setEnabled(true);
    m_ui->GroupConnection->setEnabled(true);
    // The default profile cannot be deleted.
    m_ui->ButtonDelete->setEnabled(row > kDefaultProfileRow);

    const QString group = ProfileGroupName(m_ui->ListProfile->item(row)->text());
    ShowConnectionPreview(m_ui->ConnectLayout, m_connectionLabels, ProfileConnectionDisplays(group),
                          ProfileAutoLoad(group));
    // Profiles differ in their number of connections, so the dialog is fitted to the new rows.
    adjustSize();
}

void DialogProfile::on_ButtonClose_clicked()
{
    reject();
}

void DialogProfile::on_ButtonNew_clicked()
{
    RunProfileEdit(DialogProfileEdit::ModeNew, QString(), true);
}

void DialogProfile::on_ButtonEdit_clicked()
{
    const QListWidgetItem* item = m_ui->ListProfile->currentItem();
    if (item == nullptr) return;
    RunProfileEdit(DialogProfileEdit::ModeEdit, item->text(), false);
}

// Saves under the name given in the dialog. Editing a profile under a new name therefore adds a
// second one and leaves the old one stored.
void DialogProfile::RunProfileEdit(int mode, const QString& profile, bool withPageNames)
{
    ProfileEditResult result;
    {
        DialogProfileEdit edit(mode, profile, this);
        if (withPageNames) edit.SetConnectionNames(m_pageNames);
        if (edit.exec() != QDialog::Accepted) return;
        // Copied out while the edit dialog still exists; the dialog is gone before the overwrite
        // question appears.
        result = edit.Result();
    }
    // Editing a stored profile without renaming it also leads to this question.
    if (ProfileExists(result.name)) {
        const auto answer = QMessageBox::information(
            this, tr("Overwrite Profile"), tr("Do you want to overwrite selected profile?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }
    {
        SettingsWriteCheck check;
        {
            SettingsTransaction transaction;
            emit FireSaveProfile(result.name);
            SetProfileAutoLoad(result.name, result.restoreConnections);
            // Clearing the box matters just for the profile that is the start-up one now. If that
            // is "Lab", saving "Lab" unticked resets the start-up name to empty, while saving
            // "Test" unticked leaves "Lab" in place.
            if (result.startup)
                SetStartupProfile(result.name);
            else if (ProfileGroupName(StartupProfile()) == result.name)
                SetStartupProfile(QString());
            transaction.Commit();
        }
        ReportSettingsWriteFailure(check, this, tr(kSaveFailedText));
    }
    RefreshProfileList();
}

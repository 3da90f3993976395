// The launcher's profile slots: a profile is a group of the settings file with the whole
// working layout (launcher, browser, pages and their connections, containers and tools).

#include "shell/launcher/MainLauncher.h"

#include "shell/connection/FrameConnect.h"
#include "shell/connection/WidgetTervoDashBoard.h"
#include "shell/containers/DialogToolContainer.h"
#include "shell/launcher/CMainTabBar.h"
#include "shell/platform/DocumentsFolder.h"
#include "framework/SettingsWriteReport.h"
#include "shell/platform/WindowActivation.h"
#include "settings/ProfileFolders.h"
#include "settings/ProfileNames.h"
#include "settings/SettingsAccess.h"
#include "settings/SettingsTransaction.h"
#include "settings/SettingsWriteCheck.h"
#include "settings/ToolSettings.h"

#include <QCheckBox>
#include <QDir>
#include <QPointer>
#include <QStackedWidget>
#include <QTemporaryFile>

namespace {

// saveState() stores this number in the window state and restoreState() refuses a state with a
// different one, so saving and loading must both use this constant.
constexpr int kLauncherStateVersion = 0;
const QString kShowAdvancedBox = QStringLiteral("CheckShowConnId");
const QString kGeometryKey = QStringLiteral("LaunchBarGeometry");
const QString kStateKey = QStringLiteral("LaunchBarState");
const QString kLastActiveKey = QStringLiteral("LastActiveTool");
const QString kBrowserGeometryKey = QStringLiteral("ConnectionGeometry");
const QString kShowAdvancedKey = QStringLiteral("ConnectionShowAdvanced");
const QString kConnectionsKey = QStringLiteral("Connections");
const QString kWindowIndexKey = QStringLiteral("WindowIndex");
const QString kConnectIdKey = QStringLiteral("ConnectId");
const QString kConnectDisplayKey = QStringLiteral("ConnectDisplay");

// One visibility flag per tool kind, built the same way for WriteProfile and OnLoadProfile, so a
// change here orphans the flags in saved profiles.
QString EnableKey(int kind)
{
    return ToolKindKey(kind) + QStringLiteral("Enable");
}

}  // namespace

QList<ConnectionEntry> MainLauncher::ConnectionEntries() const
{
    QList<ConnectionEntry> entries;
    for (int index = 0; index < PageCount(); ++index)
        if (WidgetTervoDashBoard* page = Page(index)) {
            ConnectionStatus status = page->GetConnectionStatus();
            // The position counts the entries collected so far and not the tab index, so positions
            // have no gaps: if Page(1) of three were null, the other two would get 0 and 1.
            entries << ConnectionEntry{status.window, int(entries.size()), status.connection,
                                       status.DisplayText()};
        }
    return entries;
}

void MainLauncher::ReportProfileWriteFailure(const SettingsWriteCheck& check)
{
    ReportSettingsWriteFailure(check, this, tr("Unable to save the profile to "));
}

// Saves the working layout under the given name and makes that profile the current one. The name
// passes through ProfileGroupName first, and that result is what the file, the title and the pages
// get.
void MainLauncher::OnSaveProfile(QString profile)
{
    // Never the empty group: removing it would wipe the whole file, bookmarks included.
    profile = ProfileGroupName(profile);
    // Declared outside the transaction's block so that it is still there after the commit, when
    // the result is reported.
    SettingsWriteCheck check;
    {
        SettingsTransaction transaction;
        WriteProfile(profile);
        transaction.Commit();
    }
    // Changed only after WriteProfile has run, because WriteProfile reads the preferences to carry
    // over from the profile that was current until now.
    m_currentProfile = profile;
    UpdateTitle();
    for (int index = 0; index < PageCount(); ++index)
        if (WidgetTervoDashBoard* page = Page(index)) page->SetProfileName(profile);
    ReportProfileWriteFailure(check);
}

// Works in three steps: read what the current profile holds, empty the target group, then write
// the carried values and the present layout into it. The caller holds the transaction that makes
// these writes one unit.
void MainLauncher::WriteProfile(const QString& profile)
{
    const QString oldProfile = m_currentProfile;
    QList<ConnectionEntry> entries = ConnectionEntries();

    // These values are read before the group is removed because both names may be the same: saving
    // "A" while "A" is current would otherwise delete the preferences first and then carry over
    // defaults.
    ToolSettings settings = LoadToolSettings(oldProfile);
    bool autoLoad = ProfileAutoLoad(oldProfile);
    QString lastArray = LastArray(oldProfile);
    QString lastBackup = LastBackup(oldProfile);
    QString lastFirmware = LastFirmware(oldProfile);
    QString lastProgram = LastProgram(oldProfile);
    QString lastProject = LastProject(oldProfile);
    {
        SettingsAccess file;
        // Removing the whole group keeps leftovers out of the new save, such as connection array
        // items 2 and 3 when the profile now has a single page.
        file.remove(profile);
        file.sync();
    }
    SetProfileAutoLoad(profile, autoLoad);
    SaveToolSettings(profile, settings);
    SetLastArray(profile, lastArray);
    SetLastBackup(profile, lastBackup);
    SetLastFirmware(profile, lastFirmware);
    SetLastProgram(profile, lastProgram);
    SetLastProject(profile, lastProject);

    SettingsAccess file;
    file.beginGroup(profile);
    file.setValue(kGeometryKey, saveGeometry());
    file.setValue(kStateKey, saveState(kLauncherStateVersion));
    // With the launcher itself active no tool counts as last used, so loading this profile brings
    // the launcher to the front and not a container.
    file.setValue(kLastActiveKey,
                  ToolKindKey(m_launcherActive ? int(ToolKindNone) : m_lastActiveKind));
    file.setValue(kBrowserGeometryKey, m_browser->saveGeometry());
    auto* showAdvanced = m_browser->findChild<QCheckBox*>(kShowAdvancedBox);
    file.setValue(kShowAdvancedKey, showAdvanced && showAdvanced->isChecked());
    for (int kind = 0; kind < kToolKindCount; ++kind)
        file.setValue(EnableKey(kind), m_containers[kind]->isVisible());
    // The size is given up front so that it is written even for zero entries; loading then reads a
    // count of 0 and opens one blank page.
    file.beginWriteArray(kConnectionsKey, entries.size());
    for (int index = 0; index < entries.size(); ++index) {
        file.setArrayIndex(index);
        // Position, connection and display text are stored, but not the entry's window number: it
        // belongs to the running page, and loading fills in a new one.
        file.setValue(kWindowIndexKey, entries.at(index).position);
        file.setValue(kConnectIdKey, entries.at(index).connection);
        file.setValue(kConnectDisplayKey, entries.at(index).display);
    }
    file.endArray();
    file.endGroup();
    file.sync();

    for (auto& container : m_containers)
        container->SaveContainerSettings(profile, entries, true);
}

// Makes sure the current profile's default folder can be written to, and replaces the setting with
// the given folder when it can't. It works on m_currentProfile, so OnLoadProfile sets that before
// calling.
void MainLauncher::CheckDefaultFolder(const QString& defaultFolder)
{
    ToolSettings settings = LoadToolSettings(m_currentProfile);
    // A uniquely named probe, removed again: the user's own files in the folder are left alone.
    // An empty setting names the working directory, as QDir does.
    QTemporaryFile probe(
        QDir(settings.DefaultFolder).filePath(QStringLiteral("TervoSuite-XXXXXX.tmp")));
    // Opening creates the file, which tests existence and write access together; the probe's
    // destructor deletes it again.
    if (probe.open()) return;
    settings.DefaultFolder = defaultFolder;
    SettingsTransaction transaction;
    SaveToolSettings(m_currentProfile, settings);
    transaction.Commit();
}

// Replaces the working layout with the saved one. Files are saved and the old pages noted first,
// then the group is read, pages are exchanged, containers restored, connections made, and
// visibility and focus set last. The connections are matched to the new pages by index.
void MainLauncher::OnLoadProfile(QString profile, QStringList connections)
{
    // Lives for the whole load, so that failed writes along the way lead to one message at the
    // end.
    SettingsWriteCheck check;
    m_currentProfile = profile;
    for (auto& container : m_containers)
        container->hide();
    UpdateTitle();
    QString defaultFolder = SuiteDocumentsFolder();
    for (auto& container : m_containers)
        container->SaveAllToolFiles();
    CheckDefaultFolder(defaultFolder);
    for (auto& container : m_containers)
        container->hide();

    // Noted before new pages exist, so the closing loop can tell the two sets apart. The guarded
    // pointers turn null if a page is deleted meanwhile.
    QList<QPointer<WidgetTervoDashBoard>> oldPages;
    for (int index = 0; index < PageCount(); ++index)
        oldPages << Page(index);

    bool autoLoad = ProfileAutoLoad(profile);
    QList<ConnectionEntry> entries;
    bool enabled[kToolKindCount] = {};
    {
        SettingsAccess file;
        file.beginGroup(profile);
        QByteArray geometry = file.value(kGeometryKey).toByteArray();
        if (!geometry.isEmpty()) restoreGeometry(geometry);
        QByteArray state = file.value(kStateKey).toByteArray();
        if (!state.isEmpty()) restoreState(state, kLauncherStateVersion);
        m_lastActiveKind = ToolKindFromKey(file.value(kLastActiveKey).toString());
        QByteArray browserGeometry = file.value(kBrowserGeometryKey).toByteArray();
        if (!browserGeometry.isEmpty()) m_browser->restoreGeometry(browserGeometry);
        if (auto* showAdvanced = m_browser->findChild<QCheckBox*>(kShowAdvancedBox))
            showAdvanced->setChecked(file.value(kShowAdvancedKey, false).toBool());
        int count = file.beginReadArray(kConnectionsKey);
        for (int index = 0; index < count; ++index) {
            file.setArrayIndex(index);
            // The window is -1 until a page has been created for the entry; the position is the
            // saved one, or -1 where the key is absent.
            entries << ConnectionEntry{-1, file.value(kWindowIndexKey, -1).toInt(),
                                       file.value(kConnectIdKey).toString(), QString()};
        }
        file.endArray();
        for (int kind = 0; kind < kToolKindCount; ++kind)
            enabled[kind] = file.value(EnableKey(kind), false).toBool();
        file.endGroup();
    }

    // The profile's pages first, then the old ones go; each old page is asked once, and one
    // whose tool refuses stays as it is, connection and all.
    QList<QPointer<WidgetTervoDashBoard>> newPages;
    for (ConnectionEntry& entry : entries) {
        WidgetTervoDashBoard* page = CreatePage(-1, QString(), false);
        // Written through the reference into entries, so RestoreContainerSettings can match each
        // saved position to the window number of its new page.
        entry.window = page->GetConnectionStatus().window;
        newPages << page;
    }
    if (entries.isEmpty()) newPages << CreatePage(-1, QString(), false);
    // The index is looked up anew for each page because closing one shifts those behind it. With
    // old pages at 0 and 1, closing the first moves the second to 0.
    for (const QPointer<WidgetTervoDashBoard>& old : oldPages)
        if (old) OnCloseConn(m_pageStack->indexOf(old));

    // Collected after the closing loop, so the records cover the new pages and any old page that
    // stayed.
    QList<ChannelRecord> records = ChannelRecords();
    for (auto& container : m_containers)
        container->RestoreContainerSettings(profile, entries, records, true);

    for (int index = 0; index < newPages.size(); ++index) {
        WidgetTervoDashBoard* page = newPages.at(index);
        if (!page) continue;
        // With auto-load on, two pages and one connection given, page 0 connects to that one and
        // page 1 takes the other branch with an empty connection. With auto-load off, all new
        // pages do.
        if (autoLoad && index < connections.size())
            page->Connect(connections.at(index), false);
        else
            page->Connect(QString(), true);
    }
    // Visibility comes after the containers have been restored; a kind without a saved flag stays
    // hidden.
    for (int kind = 0; kind < kToolKindCount; ++kind)
        m_containers[kind]->setVisible(enabled[kind]);
    // The launcher's buttons and every page's follow the loaded profile's choice alike.
    const bool largeIcons = LoadToolSettings(profile).LauncherLargeIcon;
    for (int index = 0; index < PageCount(); ++index)
        if (WidgetTervoDashBoard* page = Page(index)) {
            page->SetProfileName(profile);
            page->SetLargeIcons(largeIcons);
        }
    ApplyLargeIcon(largeIcons);
    OnMinHeight();

    // The saved kind may be none or its container may be hidden in this profile; the focus then
    // goes to the launcher.
    DialogToolContainer* last = Container(m_lastActiveKind);
    if (last && last->isVisible()) {
        OnActivateLastTool();
        last->raise();
    } else {
        AllowSetForegroundWindow();
        SetForegroundWindow(this);
    }
    ReportProfileWriteFailure(check);
}

void MainLauncher::OnChangeProfile(QString profile, QStringList connections)
{
    OnLoadProfile(profile, connections);
}

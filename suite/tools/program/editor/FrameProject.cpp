/*
 * Shows the open projects as a two-level tree, projects on top and their member files beneath, and
 * handles opening, creating, closing and editing them. The project list is the data; the tree is
 * rebuilt from it in the same order, so a top-level row number is also a list index. Tree items
 * lead back to their project through the full path held in a hidden column. Which project is
 * active is recorded only as the bold font of its top-level item, so a rebuild has to carry it
 * over. Edits to a project's contents change the list and are written out through SaveProject,
 * which reports a failure by signal.
 */
#include "tools/program/editor/FrameProject.h"

#include "ui_FrameProject.h"

#include "tools/program/editor/DialogProjectOption.h"

#include "settings/ProfileFolders.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTreeWidgetItem>

namespace {

const QString kProjectExtension = QStringLiteral(".mcp");
const QString kTargetExtension = QStringLiteral(".vxo");

// The menu texts are functions rather than constants so that tr() runs on each call and follows
// the current language. RunContextEntry compares against the same functions, so the texts must
// stay distinct from one another.
QString EntryRemoveFile()
{
    return FrameProject::tr("Remove file");
}
QString EntrySetActive()
{
    return FrameProject::tr("Set as active");
}
QString EntryCloseProject()
{
    return FrameProject::tr("Close project");
}
QString EntryProperties()
{
    return FrameProject::tr("Project Properties");
}
QString EntryAddFiles()
{
    return FrameProject::tr("Add existing files");
}
QString EntryNewProject()
{
    return FrameProject::tr("New project...");
}
QString EntryOpenProject()
{
    return FrameProject::tr("Open project...");
}

// This test is what decides whether a project is active; any weight from kBoldWeight upwards
// counts.
bool IsBold(const QTreeWidgetItem* item)
{
    return item->font(FrameProject::ColumnLabel).weight() >= FrameProject::kBoldWeight;
}

void SetWeight(QTreeWidgetItem* item, int weight)
{
    QFont font = item->font(FrameProject::ColumnLabel);
    font.setWeight(weight);
    item->setFont(FrameProject::ColumnLabel, font);
}

}  // namespace

FrameProject::FrameProject(QWidget* parent)
    : QFrame(parent), m_ui(std::make_unique<Ui::FrameProject>())
{
    m_ui->setupUi(this);
    // The hidden columns still carry data: ColumnPath is the key used to find an item's project or
    // member again.
    m_ui->TreeFile->setColumnHidden(ColumnPath, true);
    m_ui->TreeFile->setColumnHidden(ColumnName, true);
    connect(m_ui->TreeFile, &QTreeWidget::itemDoubleClicked, this, &FrameProject::OnFileTreeDClick);
    connect(m_ui->TreeFile, &QWidget::customContextMenuRequested, this,
            &FrameProject::OnFileTreeRClick);
    connect(m_ui->ToolHide, &QToolButton::clicked, this, &FrameProject::OnHideClicked);
}

// Defined here because deleting m_ui needs the complete Ui::FrameProject, which the generated
// header supplies.
FrameProject::~FrameProject() = default;

void FrameProject::OnHideClicked()
{
    hide();
    emit FireVisibilityChanged(false);
}

// With an empty path the user picks one or more files. Returns the last candidate that was opened
// or was already open, or an empty string if the dialog was cancelled.
QString FrameProject::OpenProjects(const QString& path)
{
    QStringList candidates;
    if (!path.isEmpty()) {
        candidates << path;
    } else {
        candidates = QFileDialog::getOpenFileNames(
            this, tr("Open Project File"), LastProject(m_profile), tr("Project Files (*.mcp)"));
    }
    QString result;
    for (const QString& candidate : candidates) {
        if (candidate.isEmpty()) continue;
        const CVxrInfo record(candidate);
        // A project that is already open is not read a second time and does not become active, but
        // it still counts as the result.
        if (IndexOfProject(record.FullPath()) >= 0) {
            result = candidate;
            continue;
        }
        SetLastProject(m_profile, candidate);
        m_projects.append(ReadProjectFile(record));
        RebuildTree();
        emit FireProjectCountChanged(m_projects.size());
        // Only the first project becomes active by itself; opening further ones leaves the active
        // project as it is.
        if (m_projects.size() == 1) SetActiveProject(ProjectItem(0));
        result = candidate;
    }
    return result;
}

// Returns the path with its extension, or an empty string if the dialog was cancelled or that
// project is already open. A failed write does not stop the project from being added to the list.
QString FrameProject::NewProject(const QString& path)
{
    QString chosen = path;
    if (chosen.isEmpty()) {
        const QString folder = QFileInfo(LastProject(m_profile)).path();
        chosen = QFileDialog::getSaveFileName(this, tr("New Project File"), folder,
                                              tr("Project Files (*.mcp)"));
        if (chosen.isEmpty()) return QString();
    }
    // The suffix is appended, never swapped: "plant" becomes "plant.mcp", "plant.MCP" stays, and
    // "plant.txt" becomes "plant.txt.mcp".
    if (!chosen.endsWith(kProjectExtension, Qt::CaseInsensitive)) chosen += kProjectExtension;
    const CVxrInfo record(chosen);
    if (IndexOfProject(record.FullPath()) >= 0) return QString();
    SetLastProject(m_profile, chosen);
    CProjectInfo project;
    project.projectFile = record;
    project.target = record.title;
    if (!project.target.endsWith(kTargetExtension, Qt::CaseInsensitive))
        project.target += kTargetExtension;
    SaveProject(project);
    m_projects.append(project);
    RebuildTree();
    if (m_projects.size() == 1) SetActiveProject(ProjectItem(0));
    emit FireProjectCountChanged(m_projects.size());
    return chosen;
}

void FrameProject::CloseProject(const QString& path)
{
    const int index = IndexOfProject(path);
    if (index < 0) return;
    m_projects.removeAt(index);
    RebuildTree();
    // After closing the active project, RebuildTree finds no row with its path and leaves none
    // bold, so the first remaining project takes over. Closing an inactive project keeps the
    // active one.
    if (!m_projects.isEmpty() && ActiveProjectPath().isEmpty()) SetActiveProject(ProjectItem(0));
    emit FireProjectCountChanged(m_projects.size());
}

void FrameProject::OnCloseCurrentProject()
{
    CloseProject(ActiveProjectPath());
}

void FrameProject::OnCloseAllProject()
{
    m_projects.clear();
    m_ui->TreeFile->clear();
    emit FireProjectCountChanged(0);
}

// Compares the full path exactly, including case; returns -1 if no open project has it.
int FrameProject::IndexOfProject(const QString& path) const
{
    for (int i = 0; i < m_projects.size(); ++i)
        if (m_projects.at(i).projectFile.FullPath() == path) return i;
    return -1;
}

QTreeWidgetItem* FrameProject::ProjectItem(int index) const
{
    return m_ui->TreeFile->topLevelItem(index);
}

QString FrameProject::ActiveProjectPath() const
{
    for (int i = 0; i < m_ui->TreeFile->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ProjectItem(i);
        if (IsBold(item)) return item->text(ColumnPath);
    }
    return QString();
}

// Returns a copy, default-constructed when no project is active; changes to it do not reach the
// list.
CProjectInfo FrameProject::ActiveProject() const
{
    const int index = IndexOfProject(ActiveProjectPath());
    return index < 0 ? CProjectInfo() : m_projects.at(index);
}

CVxrInfo FrameProject::ActiveProjectFile() const
{
    return ProjectFileInfo(ActiveProjectPath());
}

CVxrInfo FrameProject::ProjectFileInfo(const QString& path) const
{
    const int index = IndexOfProject(path);
    return index < 0 ? CVxrInfo() : m_projects.at(index).projectFile;
}

QList<CVxrInfo> FrameProject::ProjectFiles() const
{
    QList<CVxrInfo> files;
    for (const CProjectInfo& project : m_projects)
        files.append(project.projectFile);
    return files;
}

// Making one item bold resets all other projects, which keeps at most one active. A null item or a
// member file is ignored.
void FrameProject::SetActiveProject(QTreeWidgetItem* item)
{
    if (!item || item->parent()) return;
    for (int i = 0; i < m_ui->TreeFile->topLevelItemCount(); ++i) {
        QTreeWidgetItem* project = ProjectItem(i);
        SetWeight(project, project == item ? kBoldWeight : kNormalWeight);
    }
}

// An empty path changes nothing, whereas a path that matches no project leaves none active.
void FrameProject::SetActiveProjectByPath(const QString& path)
{
    if (path.isEmpty()) return;
    // Both sides are made absolute, so a relative path also finds its project.
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (int i = 0; i < m_ui->TreeFile->topLevelItemCount(); ++i) {
        QTreeWidgetItem* project = ProjectItem(i);
        const bool match = QFileInfo(project->text(ColumnPath)).absoluteFilePath() == wanted;
        SetWeight(project, match ? kBoldWeight : kNormalWeight);
    }
}

// An empty projectPath means the active project. Returns false, with nothing changed, if the
// project is not open or already has the file.
bool FrameProject::AddFileToProject(const QString& projectPath, CVxrInfo file)
{
    const QString path = projectPath.isEmpty() ? ActiveProjectPath() : projectPath;
    const int index = IndexOfProject(path);
    if (index < 0) return false;
    CProjectInfo& project = m_projects[index];
    if (project.IndexOfMember(file.FullPath()) >= 0) return false;
    file.title = path;
    project.files.append(file);
    SaveProject(project);
    RebuildTree();
    return true;
}

// True means the point lies over the visible tree, not that it hit an item: empty space gives true
// with both paths empty, a project fills only projectPath, and a member file fills both.
bool FrameProject::ProjectAt(const QPoint& global, QString& projectPath, QString& filePath) const
{
    projectPath.clear();
    filePath.clear();
    QWidget* viewport = m_ui->TreeFile->viewport();
    if (!m_ui->TreeFile->isVisible()) return false;
    const QPoint local = viewport->mapFromGlobal(global);
    if (!viewport->rect().contains(local)) return false;
    const QTreeWidgetItem* item = m_ui->TreeFile->itemAt(local);
    if (!item) return true;
    if (item->parent()) {
        projectPath = item->parent()->text(ColumnPath);
        filePath = item->text(ColumnPath);
    } else {
        projectPath = item->text(ColumnPath);
    }
    return true;
}

void FrameProject::ShowProjectProperties(const QString& path)
{
    const int index = IndexOfProject(path.isEmpty() ? ActiveProjectPath() : path);
    if (index >= 0) {
        DialogProjectOption dialog(this);
        dialog.SetProject(m_projects.at(index).target, m_projects.at(index).files);
        if (dialog.exec() == QDialog::Accepted) {
            CProjectInfo& project = m_projects[index];
            project.target = dialog.Target();
            project.files = dialog.Files();
            SaveProject(project);
        }
    }
    // Runs after a cancelled dialog or an unknown path as well.
    RebuildTree();
}

// Deletes every tree item, so item pointers obtained earlier must not be used after this call.
void FrameProject::RebuildTree()
{
    // Must be read before clear(), since the bold item is the only record of the active project.
    const QString active = ActiveProjectPath();
    QTreeWidget* tree = m_ui->TreeFile;
    tree->clear();
    for (const CProjectInfo& project : m_projects) {
        auto* top = new QTreeWidgetItem(tree);
        top->setText(ColumnLabel, project.projectFile.title);
        top->setText(ColumnPath, project.projectFile.FullPath());
        top->setText(ColumnName, project.projectFile.title);
        SetWeight(top, kNormalWeight);
        for (const CVxrInfo& member : project.files) {
            auto* child = new QTreeWidgetItem(top);
            child->setText(ColumnLabel, member.fileName);
            child->setText(ColumnPath, member.FullPath());
            child->setText(ColumnName, member.fileName);
        }
    }
    tree->expandAll();
    for (int column = 0; column < tree->columnCount(); ++column)
        tree->resizeColumnToContents(column);
    SetActiveProjectByPath(active);
}

void FrameProject::OnFileTreeDClick(QTreeWidgetItem* item, int)
{
    if (!item || !item->parent()) return;
    const int index = IndexOfProject(item->parent()->text(ColumnPath));
    CVxrInfo member;
    if (index >= 0) {
        const CProjectInfo& project = m_projects.at(index);
        const int at = project.IndexOfMember(item->text(ColumnPath));
        if (at >= 0) member = project.files.at(at);
    }
    // If the member can't be found, the signal still goes out, with a default record.
    emit FireOpenFile(member);
}

// The empty string stands for a separator. A null item means the click hit empty space.
QStringList FrameProject::ContextMenuEntries(const QTreeWidgetItem* item)
{
    if (!item) return {EntryNewProject(), EntryOpenProject()};
    if (item->parent()) return {EntryRemoveFile()};
    return {EntrySetActive(), EntryCloseProject(), EntryProperties(), QString(), EntryAddFiles()};
}

void FrameProject::OnFileTreeRClick(const QPoint& position)
{
    QTreeWidgetItem* item = m_ui->TreeFile->itemAt(position);
    QMenu menu(this);
    for (const QString& entry : ContextMenuEntries(item)) {
        if (entry.isEmpty()) {
            menu.addSeparator();
        } else {
            menu.addAction(entry);
        }
    }
    const QAction* chosen = menu.exec(m_ui->TreeFile->viewport()->mapToGlobal(position));
    if (chosen) RunContextEntry(chosen->text(), item);
}

void FrameProject::RunContextEntry(const QString& entry, QTreeWidgetItem* item)
{
    if (entry == EntryRemoveFile()) {
        RemoveMember(item);
    } else if (entry == EntrySetActive()) {
        SetActiveProject(item);
    } else if (entry == EntryCloseProject()) {
        // text() returns a copy of the path, so it outlives the item that CloseProject deletes
        // while rebuilding the tree.
        if (item) CloseProject(item->text(ColumnPath));
    } else if (entry == EntryProperties()) {
        if (item) ShowProjectProperties(item->text(ColumnPath));
    } else if (entry == EntryAddFiles()) {
        AddExistingFiles(item);
    } else if (entry == EntryNewProject()) {
        NewProject(QString());
    } else if (entry == EntryOpenProject()) {
        OpenProjects(QString());
    }
}

void FrameProject::RemoveMember(QTreeWidgetItem* item)
{
    if (!item || !item->parent()) return;
    const int index = IndexOfProject(item->parent()->text(ColumnPath));
    if (index < 0) return;
    CProjectInfo& project = m_projects[index];
    // The item's path has to be read before RebuildTree, which deletes the item.
    const int at = project.IndexOfMember(item->text(ColumnPath));
    if (at < 0) return;
    project.files.removeAt(at);
    const CProjectInfo written = project;
    RebuildTree();
    SaveProject(written);
}

void FrameProject::AddExistingFiles(QTreeWidgetItem* item)
{
    if (!item || item->parent()) return;
    const int index = IndexOfProject(item->text(ColumnPath));
    if (index < 0) return;
    const QString folder = QFileInfo(m_projects.at(index).projectFile.FullPath()).path();
    const QStringList chosen =
        QFileDialog::getOpenFileNames(this, tr("Add Files to Project"), folder,
                                      tr("VXR Files (*.vxr);;Text Files (*.txt);;All Files (*.*)"));
    CProjectInfo& project = m_projects[index];
    for (const QString& path : chosen) {
        if (path.isEmpty()) continue;
        const CVxrInfo member(path, project.projectFile.title);
        // Files appended earlier in this loop are seen here too, so a file chosen twice is added
        // once.
        if (project.IndexOfMember(member.FullPath()) >= 0) continue;
        project.files.append(member);
        SetLastProgram(m_profile, path);
    }
    // Reached after a cancelled dialog too; the project is then written and shown with its files
    // unchanged.
    SaveProject(project);
    RebuildTree();
}

// Callers get no result: on failure FireWriteFailed carries the message, and the change stays in
// memory.
void FrameProject::SaveProject(const CProjectInfo& project)
{
    if (!WriteProjectFile(project))
        emit FireWriteFailed(tr("Unable to save the project to %1")
                                 .arg(QDir::toNativeSeparators(project.projectFile.FullPath())));
}

void FrameProject::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // Only the form's own texts need renewing; the context menu is translated each time it opens.
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
}

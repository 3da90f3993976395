#pragma once

#include "tools/program/editor/CProjectInfo.h"
#include "tools/program/editor/CVxrInfo.h"

#include <QFrame>
#include <QList>
#include <QPoint>
#include <QString>

#include <memory>

class QTreeWidgetItem;

namespace Ui {
class FrameProject;
}

// The Editor's project explorer: the open projects as a tree (projects at the top level, their
// members below in build order), one of them active in bold. Every change of a project rewrites
// its ".mcp" file at once; closing a project writes nothing.
class FrameProject : public QFrame
{
    Q_OBJECT

public:
    // Tree columns: the shown label, then the full path and the name, both hidden.
    enum Column {
        ColumnLabel = 0,
        ColumnPath = 1,
        ColumnName = 2
    };
    static constexpr int kBoldWeight = 75;
    static constexpr int kNormalWeight = 50;

    explicit FrameProject(QWidget* parent = nullptr);
    ~FrameProject() override;

    void SetProfile(const QString& profile) { m_profile = profile; }

    // Opens the project at path, or those chosen in the open dialog for an empty path; returns
    // the last path handled, empty when none.
    QString OpenProjects(const QString& path);
    // Creates a project file (the save dialog for an empty path); its path, or empty when
    // cancelled or open already.
    QString NewProject(const QString& path);
    void CloseProject(const QString& path);
    int IndexOfProject(const QString& path) const;
    QString ActiveProjectPath() const;
    CProjectInfo ActiveProject() const;
    CVxrInfo ActiveProjectFile() const;
    CVxrInfo ProjectFileInfo(const QString& path) const;
    QList<CVxrInfo> ProjectFiles() const;
    QList<CProjectInfo> Projects() const { return m_projects; }
    void SetActiveProject(QTreeWidgetItem* item);
    void SetActiveProjectByPath(const QString& path);
    // Adds a member to the project at path (the active one for an empty path), titled with the
    // project's path; false when the project is not open or the file is a member already.
    bool AddFileToProject(const QString& projectPath, CVxrInfo file);
    // For a drop at a global point: false outside the tree; else the project's path and, on a
    // member, the member's path (both empty on empty space).
    bool ProjectAt(const QPoint& global, QString& projectPath, QString& filePath) const;
    void ShowProjectProperties(const QString& path);

    QTreeWidgetItem* ProjectItem(int index) const;
    // The entries of the context menu for an item (null: empty space), as shown.
    static QStringList ContextMenuEntries(const QTreeWidgetItem* item);
    // Does what the context menu's entry of that text does for the item.
    void RunContextEntry(const QString& entry, QTreeWidgetItem* item);

signals:
    void FireOpenFile(CVxrInfo file);
    void FireProjectCountChanged(int count);
    void FireVisibilityChanged(bool visible);
    // A project file could not be written (its text names the file); what is on disk stays.
    void FireWriteFailed(QString text);

public slots:
    void OnCloseCurrentProject();
    void OnCloseAllProject();

protected slots:
    void OnFileTreeDClick(QTreeWidgetItem* item, int column);
    void OnFileTreeRClick(const QPoint& position);

protected:
    void changeEvent(QEvent* event) override;

private:
    void RebuildTree();
    void OnHideClicked();
    void RemoveMember(QTreeWidgetItem* item);
    void AddExistingFiles(QTreeWidgetItem* item);
    // Writes the project's file, and says so when the write failed.
    void SaveProject(const CProjectInfo& project);

    std::unique_ptr<Ui::FrameProject> m_ui;
    QList<CProjectInfo> m_projects;
    QString m_profile;
};

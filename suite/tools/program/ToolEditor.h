#pragma once

#include "framework/StandInTool.h"

#include <QStringList>

// Stand-in until the tool is built: reports its kind and shows the shared actions.
class ToolEditor : public StandInTool
{
    Q_OBJECT

public:
    explicit ToolEditor(QWidget* parent = nullptr);

    int GetToolKind() const override;

    // Lists the program files it was asked to open (the Editor is not built yet).
    void OpenFilePath(const QString& path);
    QStringList OpenedPaths() const { return m_openedPaths; }

private:
    QStringList m_openedPaths;
};

#pragma once

#include "framework/CTervoTool.h"

class QAction;
class QMenu;

// Scaffolding for the tool classes that are not built yet: a real tool window with the actions
// every tool shares (Redock, Exit, TervoSuite Help, feedback, web page, support mail, About)
// and one page saying the tool is not built yet. Each tool's own work replaces it.
class StandInTool : public CTervoTool
{
    Q_OBJECT

public:
    StandInTool(int kind, QWidget* parent);

    // The base's, then the connected state, as the tools do.
    void SetConnectionInfo(ConnectionStatus status) override;
    // Redock is offered only while the window floats.
    void SetFloating(bool floating) override;
    void UpdateEnableState() override {}

    QMenu* FileMenu() const { return m_fileMenu; }
    QAction* RedockAction() const { return m_actionRedock; }

private:
    QAction* AddAction(QMenu* menu, const QString& name, const QString& text);

    QMenu* m_fileMenu = nullptr;
    QAction* m_actionRedock = nullptr;
};

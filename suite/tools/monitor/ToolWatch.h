#pragma once

#include "framework/StandInTool.h"

// Stand-in until the tool is built: reports its kind and shows the shared actions.
class ToolWatch : public StandInTool
{
    Q_OBJECT

public:
    explicit ToolWatch(QWidget* parent = nullptr);

    int GetToolKind() const override;

public slots:
    // The Watch's second name for the Redock action.
    void on_actionRedock_triggered();
};

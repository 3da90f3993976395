#pragma once

#include "framework/StandInTool.h"

// Stand-in until the tool is built: reports its kind and shows the shared actions.
class ToolViewer : public StandInTool
{
    Q_OBJECT

public:
    explicit ToolViewer(QWidget* parent = nullptr);

    int GetToolKind() const override;
};

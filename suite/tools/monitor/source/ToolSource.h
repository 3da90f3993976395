#pragma once

#include "framework/StandInTool.h"

// Stand-in until the tool is built: reports its kind and shows the shared actions.
class ToolSource : public StandInTool
{
    Q_OBJECT

public:
    explicit ToolSource(QWidget* parent = nullptr);

    int GetToolKind() const override;
};

#pragma once

#include "framework/StandInTool.h"

// Stand-in until the tool is built: reports its kind and shows the shared actions.
class ToolTerminal : public StandInTool
{
    Q_OBJECT

public:
    explicit ToolTerminal(QWidget* parent = nullptr);

    int GetToolKind() const override;

    // Sets the two helper options (command auto-completion and the command helper).
    void ApplyHelperOptions(bool autoComplete, bool vxrHelper);
    bool AutoCompleteEnabled() const { return m_autoComplete; }
    bool VxrHelperEnabled() const { return m_vxrHelper; }

private:
    bool m_autoComplete = true;
    bool m_vxrHelper = true;
};

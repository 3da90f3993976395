#pragma once

#include "framework/CTervoTool.h"

#include <memory>

namespace Ui {
class ToolBlank;
}

// The tool window a container's factory makes for a kind without a tool class of its own.
// With the eight kinds it is never made; it is the factory's default.
class ToolBlank : public CTervoTool
{
    Q_OBJECT

public:
    explicit ToolBlank(int kind, QWidget* parent = nullptr);
    ~ToolBlank() override;

    int GetToolKind() const override { return m_kind; }
    // Only the base's: the blank tool has nothing that depends on the connection.
    void SetConnectionInfo(ConnectionStatus status) override;
    void UpdateEnableState() override {}

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::ToolBlank> m_ui;
    int m_kind;  // the kind it was made for
};

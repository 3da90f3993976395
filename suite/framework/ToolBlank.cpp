/*
 * Shows a window laid out by a Designer form and translates its texts again when the language
 * changes.
 */
#include "framework/ToolBlank.h"

#include "ui_ToolBlank.h"

#include <QEvent>

ToolBlank::ToolBlank(int kind, QWidget* parent)
    : CTervoTool(parent), m_ui(std::make_unique<Ui::ToolBlank>()), m_kind(kind)
{
    m_ui->setupUi(this);
}

// Defined here because the unique_ptr needs the complete Ui::ToolBlank to delete it, and the
// header only declares that class.
ToolBlank::~ToolBlank() = default;

void ToolBlank::SetConnectionInfo(ConnectionStatus status)
{
    CTervoTool::SetConnectionInfo(status);
}

void ToolBlank::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
    CTervoTool::changeEvent(event);
}

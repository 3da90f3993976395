/*
 * Shows three check boxes for the parts of a backup and hands their states to the caller. The
 * boxes are set before the dialog is shown and read after it is accepted; the dialog itself
 * restores nothing.
 */
#include "tools/config/backup/DlgBackupOption.h"

#include "ui_DlgBackupOption.h"

#include <QEvent>

DlgBackupOption::DlgBackupOption(QWidget* parent)
    : QDialog(parent, Qt::Tool), m_form(new Ui::DlgBackupOption)
{
    // The widgets exist only after this call, so the connections must follow it.
    m_form->setupUi(this);
    connect(m_form->ButtonSelect, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_form->ButtonSelect, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete form type to delete it.
DlgBackupOption::~DlgBackupOption() = default;

void DlgBackupOption::SetConfiguration(bool checked)
{
    m_form->CheckConfiguration->setChecked(checked);
}

void DlgBackupOption::SetVariable(bool checked)
{
    m_form->CheckVariable->setChecked(checked);
}

void DlgBackupOption::SetProgram(bool checked)
{
    m_form->CheckProgram->setChecked(checked);
}

bool DlgBackupOption::IsConfiguration() const
{
    return m_form->CheckConfiguration->isChecked();
}

bool DlgBackupOption::IsVariable() const
{
    return m_form->CheckVariable->isChecked();
}

bool DlgBackupOption::IsProgram() const
{
    return m_form->CheckProgram->isChecked();
}

void DlgBackupOption::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) m_form->retranslateUi(this);
    QDialog::changeEvent(event);
}

#pragma once
// "Restore Options": which parts of a backup a restore writes back (parameters, variables and
// arrays, program). Closing it without OK restores nothing.

#include <QDialog>

#include <memory>

namespace Ui {
class DlgBackupOption;
}

class DlgBackupOption : public QDialog
{
    Q_OBJECT

public:
    explicit DlgBackupOption(QWidget* parent = nullptr);
    ~DlgBackupOption() override;

    void SetConfiguration(bool checked);
    void SetVariable(bool checked);
    void SetProgram(bool checked);
    bool IsConfiguration() const;
    bool IsVariable() const;
    bool IsProgram() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::DlgBackupOption> m_form;
};

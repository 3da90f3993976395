/*
 * Edits a copy of a project's target name and member order: SetProject fills it, Target and Files
 * give the result. The list widget shows file names while m_files holds the full records, and a
 * row in one stands for the same index in the other. A move therefore has to change both.
 */
#include "tools/program/editor/DialogProjectOption.h"

#include "ui_DialogProjectOption.h"

DialogProjectOption::DialogProjectOption(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::DialogProjectOption>())
{
    m_ui->setupUi(this);
    setWindowFlags((windowFlags() | Qt::WindowCloseButtonHint) & ~Qt::WindowContextHelpButtonHint);
    m_ui->ButtonBrowse->hide();
    connect(m_ui->ListFiles, &QListWidget::currentRowChanged, this,
            &DialogProjectOption::OnFileSelectChanged);
    connect(m_ui->ToolMoveUp, &QToolButton::clicked, this, &DialogProjectOption::OnFileMoveUp);
    connect(m_ui->ToolMoveDown, &QToolButton::clicked, this, &DialogProjectOption::OnFileMoveDown);
}

DialogProjectOption::~DialogProjectOption() = default;

void DialogProjectOption::SetProject(const QString& target, const QList<CVxrInfo>& files)
{
    m_ui->EditTargetFile->setText(target);
    m_files = files;
    m_ui->ListFiles->clear();
    for (const CVxrInfo& file : files)
        m_ui->ListFiles->addItem(file.fileName);
}

QString DialogProjectOption::Target() const
{
    return m_ui->EditTargetFile->text();
}

void DialogProjectOption::OnFileSelectChanged(int row)
{
    // The row is -1 when nothing is current, which disables both buttons. With three rows, row 0
    // can only go down and row 2 only up.
    const int count = m_ui->ListFiles->count();
    m_ui->ToolMoveUp->setEnabled(row > 0 && row < count);
    m_ui->ToolMoveDown->setEnabled(row >= 0 && row < count - 1);
}

void DialogProjectOption::OnFileMoveUp()
{
    MoveCurrent(-1);
}

void DialogProjectOption::OnFileMoveDown()
{
    MoveCurrent(1);
}

void DialogProjectOption::MoveCurrent(int step)
{
    const int row = m_ui->ListFiles->currentRow();
    const int to = row + step;
    // Refuses a missing selection and a step past either end.
    if (row < 0 || to < 0 || to >= m_ui->ListFiles->count() || row >= m_files.size()) return;
    QListWidgetItem* item = m_ui->ListFiles->takeItem(row);
    m_ui->ListFiles->insertItem(to, item);
    m_files.move(row, to);
    // Taking the item out made another row current; this lets repeated clicks carry the same file
    // along.
    m_ui->ListFiles->setCurrentRow(to);
}

void DialogProjectOption::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
}

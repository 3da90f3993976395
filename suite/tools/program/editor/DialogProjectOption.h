#pragma once

#include "tools/program/editor/CVxrInfo.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

namespace Ui {
class DialogProjectOption;
}

// A project's properties: the build target's name and the members' build order.
class DialogProjectOption : public QDialog
{
    Q_OBJECT

public:
    explicit DialogProjectOption(QWidget* parent = nullptr);
    ~DialogProjectOption() override;

    void SetProject(const QString& target, const QList<CVxrInfo>& files);
    // The target as typed (an empty text included) and the members in the dialog's order.
    QString Target() const;
    QList<CVxrInfo> Files() const { return m_files; }

protected slots:
    void OnFileSelectChanged(int row);
    void OnFileMoveUp();
    void OnFileMoveDown();

protected:
    void changeEvent(QEvent* event) override;

private:
    void MoveCurrent(int step);

    std::unique_ptr<Ui::DialogProjectOption> m_ui;
    QList<CVxrInfo> m_files;
};

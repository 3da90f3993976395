#pragma once

#include "shell/dialogs/ProfileEditResult.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>

class QLabel;

namespace Ui {
class DialogProfileEdit;
}

// Asks for the name and the two flags of a new or edited profile.
class DialogProfileEdit : public QDialog
{
    Q_OBJECT

public:
    enum Mode {
        ModeNew = 0,
        ModeEdit = 1
    };  // any other value: a disabled viewer

    DialogProfileEdit(int mode, const QString& profile, QWidget* parent = nullptr);
    ~DialogProfileEdit() override;

    // New profiles only: the open pages' display texts, shown as what the profile will hold.
    void SetConnectionNames(const QStringList& names);
    ProfileEditResult Result() const;

    // Whether a typed profile name may be saved: the default names (the empty one too) and
    // names of ASCII letters, digits, '_', '-' and blanks.
    static bool IsAcceptedProfileName(const QString& name);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void on_EditProfile_textChanged(const QString& text);
    void on_CheckRestoreConn_toggled(bool checked);

private:
    void ApplyTitle();

    std::unique_ptr<Ui::DialogProfileEdit> m_ui;
    int m_mode;
    QString m_group;
    QStringList m_names;
    QList<QLabel*> m_previewLabels;
};

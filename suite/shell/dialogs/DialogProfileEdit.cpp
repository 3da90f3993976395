/*
 * Collects a profile name and two flags, with a preview of the connections involved. The mode
 * fixed at construction decides where the preview comes from: the stored profile when editing, or
 * SetConnectionNames, called before the dialog is run, for a new one. Nothing is written here; the
 * caller fetches Result after acceptance and stores it.
 */
#include "shell/dialogs/DialogProfileEdit.h"

#include "ui_DialogProfileEdit.h"

#include "shell/dialogs/ConnectionPreview.h"
#include "settings/ProfileNames.h"

#include <QPushButton>
#include <QRegularExpression>

DialogProfileEdit::DialogProfileEdit(int mode, const QString& profile, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::DialogProfileEdit>()), m_mode(mode),
      m_group(ProfileGroupName(profile))
{
    m_ui->setupUi(this);
    // A title bar and a close button only: Qt adds a context-help button to dialogs otherwise.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ApplyTitle();
    switch (m_mode) {
    case ModeNew:
        // The angle brackets fail the name check, so Save stays disabled until the user enters
        // another name.
        m_ui->EditProfile->setText(tr("<New Profile>"));
        m_ui->CheckStartup->setChecked(true);
        m_ui->CheckRestoreConn->setChecked(true);
        break;
    case ModeEdit:
        m_ui->EditProfile->setText(m_group);
        m_ui->CheckStartup->setChecked(ProfileGroupName(StartupProfile()) == m_group);
        m_ui->CheckRestoreConn->setChecked(ProfileAutoLoad(m_group));
        m_names = ProfileConnectionDisplays(m_group);
        // The setChecked call above may have drawn the preview while m_names was still empty, or
        // raised no signal if the state did not change. This call draws it with the names loaded.
        on_CheckRestoreConn_toggled(m_ui->CheckRestoreConn->isChecked());
        break;
    default:
        setEnabled(false);
        break;
    }
    adjustSize();
}

DialogProfileEdit::~DialogProfileEdit() = default;

void DialogProfileEdit::SetConnectionNames(const QStringList& names)
{
    if (m_mode != ModeNew) return;
    m_names = names;
    on_CheckRestoreConn_toggled(m_ui->CheckRestoreConn->isChecked());
}

ProfileEditResult DialogProfileEdit::Result() const
{
    ProfileEditResult result;
    // Trimmed just as in on_EditProfile_textChanged, so the name that was checked is the name
    // returned.
    result.name = ProfileGroupName(m_ui->EditProfile->text().trimmed());
    result.startup = m_ui->CheckStartup->isChecked();
    result.restoreConnections = m_ui->CheckRestoreConn->isChecked();
    return result;
}

bool DialogProfileEdit::IsAcceptedProfileName(const QString& name)
{
    // Without Unicode properties \s is ASCII white space only, as [A-Za-z] is ASCII letters.
    static const QRegularExpression kAccepted(QStringLiteral("\\A[A-Za-z0-9_\\-\\s]+\\z"));
    return IsDefaultProfileName(name) || kAccepted.match(name).hasMatch();
}

void DialogProfileEdit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        // Follows retranslateUi, which would otherwise leave the form's own title in place of the
        // mode's.
        ApplyTitle();
    }
    QDialog::changeEvent(event);
}

void DialogProfileEdit::ApplyTitle()
{
    switch (m_mode) {
    case ModeNew:
        setWindowTitle(tr("New Profile"));
        break;
    case ModeEdit:
        setWindowTitle(tr("Edit Profile"));
        break;
    default:
        setWindowTitle(tr("Profile"));
        break;
    }
}

void DialogProfileEdit::on_EditProfile_textChanged(const QString& text)
{
    m_ui->ButtonBox->button(QDialogButtonBox::Save)
        ->setEnabled(IsAcceptedProfileName(text.trimmed()));
}

void DialogProfileEdit::on_CheckRestoreConn_toggled(bool checked)
{
    ShowConnectionPreview(m_ui->ConnectLayout, m_previewLabels, m_names, checked);
    adjustSize();
}

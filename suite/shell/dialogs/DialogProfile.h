#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QLabel;

namespace Ui {
class DialogProfile;
}

// The "Profile Manager": lists the profiles, previews the saved connections of the selected
// one, and creates, edits, deletes, saves and loads profiles. Saving and loading the
// launcher's own state are the launcher's work, asked for through the two signals.
class DialogProfile : public QDialog
{
    Q_OBJECT

public:
    // currentProfile: the launcher's profile; pageNames: its open pages' display texts in
    // tab order.
    DialogProfile(const QString& currentProfile, const QStringList& pageNames,
                  QWidget* parent = nullptr);
    ~DialogProfile() override;

    // Rebuilds the list: "[default]" first, then the user profiles in the file's order, the
    // start-up profile in bold, the previous selection kept where its rows still exist.
    void RefreshProfileList();

signals:
    void FireSaveProfile(const QString& profile);
    void FireChangeProfile(const QString& profile, const QStringList& connections);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void on_ButtonSaveProfile_clicked();
    void on_ButtonDelete_clicked();
    void on_ButtonLoadProfile_clicked();
    void on_ListProfile_currentRowChanged(int row);
    void on_ButtonClose_clicked();
    void on_ButtonNew_clicked();
    void on_ButtonEdit_clicked();

private:
    void ShowCurrentProfile();
    // Runs the edit dialog and stores what it gives; nothing when it is cancelled or the user
    // will not overwrite an existing profile.
    void RunProfileEdit(int mode, const QString& profile, bool withPageNames);

    std::unique_ptr<Ui::DialogProfile> m_ui;
    QString m_currentProfile;
    QStringList m_pageNames;
    QList<QLabel*> m_connectionLabels;
};

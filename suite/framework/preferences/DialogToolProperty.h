#pragma once

#include "settings/ToolSettings.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class QComboBox;
class QLineEdit;
class QTextCharFormat;

namespace Ui {
class DialogToolProperty;
}

// The modal "Preferences" window: edits the ToolSettings record of one profile. It writes the
// record itself on Save and on "Restore all defaults", and emits FireApplySetting when the
// document or syntax formats changed, so that the open tools re-read their preferences.
// Code that only needs a profile's record may build it unshown and call Settings().
class DialogToolProperty : public QDialog
{
    Q_OBJECT

public:
    // Page codes as the launcher and the tools send them; any other code shows General.
    enum PageCode {
        PageCodeGeneral = 0,
        PageCodeDocumentFormat = 1,
        PageCodeSyntax = 2,
        PageCodeLauncher = 3,
        PageCodeTerminal = 4,
        PageCodeEditor = 5,
        PageCodeTuner = 9,
        PageCodeSystem = 10,
        PageCodeAdvancedTiming = 12,
    };

    DialogToolProperty(const QString& profile, int page, QWidget* parent = nullptr);
    ~DialogToolProperty() override;

    // A copy of the working record; valid from the end of construction on.
    ToolSettings Settings() const;
    // Tests only: works on this record in place of the one loaded from the profile (a record
    // the file cannot hold, such as two formats of one syntax type).
    void SetSettingsForTesting(const ToolSettings& record);

    // The syntax format type (1 to 9) of an item of the syntax type list; 0 for any other index.
    static int SyntaxTypeForIndex(int index);
    // The row of the page list that a page code shows.
    static int PageRowForCode(int page);

signals:
    void FireApplySetting();

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void OnDefaultDirChanged(const QString& text);
    void OnBrowseFile();
    void OnDefaultDisplayChanged(bool checked);
    void OnDefaultDisplayChanged(int value);
    void OnChangeMessageSetting(int value);
    void OnFontChanged(const QFont& font);
    void OnFontSizeChanged(const QString& text);
    void OnChangeForeColor(int index);
    void OnCustomForeColor();
    void OnChangeSyntaxType(int index);
    void OnChangeSyntaxForeColor(int index);
    void OnCustomSyntaxForeColor();
    void OnChangeSyntaxBoldItalic(bool checked);
    void OnSaveFileSetting();
    void OnLoadFileSetting();
    void OnResetFileSetting();

private:
    void ApplyTexts();
    void FillOfflineList();
    void MakeConnections();
    void RefreshControls();
    void GatherControls();
    // The controls whose signals the refresh holds back while it sets them.
    QList<QObject*> RefreshedControls() const;
    // The first entry of the current syntax type, or null when the type has none.
    QTextCharFormat* CurrentSyntaxFormat();
    bool ChooseCustomColour(QComboBox* list);
    void ShowSampleColours(QLineEdit* sample, const QColor& text) const;

    std::unique_ptr<Ui::DialogToolProperty> m_ui;
    QString m_profile;
    ToolSettings m_settings;
    bool m_formatChanged = false;
};

#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

#include "data/catalogue/ControllerInfo.h"
#include "data/commands/CommandEntry.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace Ui {
class DialogVxrHelper;
}

// Helps the user write one controller command: offers the input page that fits the command's
// argument class, builds the command text live and sends it to the owner on Insert. Commands
// without input are sent at once, without showing the dialog.
class DialogVxrHelper : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kAxisSlots = 12;  // A-H, S, T, M, N
    static constexpr int kTildeSlots = 8;  // ~a to ~h

    // The pages of the option tabs.
    enum Page {
        PageInfo = 0,
        PageSingleAxis,
        PageMultiAxis,
        PageAxisMask,
        PageOperand,
        PageOthers
    };

    explicit DialogVxrHelper(QWidget* parent);
    ~DialogVxrHelper() override;

    // Shows the command (and the operand entry its "operand" names) on the fitting page.
    void SetEntry(const CommandEntry& command, const CommandEntry& operand);
    // New limits: the pages are rebuilt for the entries held.
    void SetControllerInfo(const ControllerInfo& controller);
    const ControllerInfo& Controller() const { return controller_; }
    // Rebuilds the command text from the current page.
    void UpdateCommandText();

    QString LastAxis() const { return lastAxis_; }

public slots:
    void OnVxrTextChanged(const QString& text);
    void OnVxrCheckChanged(bool checked);
    void OnVxrSelectChanged(int index);
    void OnVxrInsert();
    void OnVxrReset();

signals:
    // The command text to insert.
    void FireInsertVxr(const QString& text);
    // A routine label ("#" and the subroutine's pattern) to insert.
    void FireInsertFunction(const QString& label);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildAxisSlots();
    void SetSlotTexts();
    void ResetPages();
    void EnablePage(int page, bool enabled);
    bool SendsAtOnce() const;
    void FillOperandPage();
    void FillCommandPage(const QStringList& threads, const QStringList& handles);
    void FillRangePage(int low, int high, const QString& label);
    void FillHandlePage(const QStringList& items, const QString& label);
    void FillAxisPages();
    QStringList AxisItems(int axisBits, bool enableWidgets);
    void SelectLastAxis(class QComboBox* combo);
    void RememberLastAxis();
    void GeneralInsert();
    void ForgetEntries();
    QString SingleAxisText() const;
    QString MultiAxisText() const;
    QString AxisMaskText() const;
    QString OperandText() const;
    QString OthersText() const;

    std::array<QLineEdit*, kAxisSlots> axisEdits_{};
    std::array<QCheckBox*, kAxisSlots> axisChecks_{};
    std::array<QLabel*, kAxisSlots> axisLabels_{};
    std::array<QCheckBox*, kTildeSlots> tildeChecks_{};
    CommandEntry command_;
    CommandEntry operand_;
    ControllerInfo controller_;
    QString lastAxis_ = QStringLiteral("A");
    std::unique_ptr<Ui::DialogVxrHelper> form_;
};

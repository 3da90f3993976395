/*
 * Offers input pages for a command and its operand and sends the text built from them through
 * FireInsertVxr or FireInsertFunction. SetEntry resets the pages, fills those that fit the
 * argument classes and shows the dialog, or sends an entry that needs no input straight away.
 * After that a change on a page reaches UpdateCommandText, which rewrites EditVxr from the current
 * tab, and OnVxrInsert sends the result. command_ and operand_ hold the entry in work, controller_
 * limits the axes and handles offered, and lastAxis_ carries the last axis over to the next entry.
 */
#include "language/helper/DialogVxrHelper.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

#include "language/syntax/AxisDesignators.h"
#include "language/syntax/AxisLimits.h"
// Generated from the form beside this file.
#include "ui_DialogVxrHelper.h"

namespace {

constexpr int kAxisLetterSlots = 8;     // slots 0-7: A to H
constexpr int kFirstPlaneSlot = 8;      // S, T
constexpr int kLastImaginarySlot = 11;  // N, then M below it
constexpr int kGridColumnsPerGroup = 4;
constexpr int kTildeMaskColumn = 3;
constexpr int kPlaneGridColumn = 4;
constexpr int kPlaneMaskColumn = 2;
// A numeric range longer than this is typed, not listed: a list of millions of numbers
// would hold the GUI thread for minutes.
constexpr int kMaxListedNumbers = 1000;

const QString kIfTemplate =
    QStringLiteral("IF ( )\n 'Add code here\nELSE\n 'Add code here\nENDIF\n");

// The table fixes the slot order, with M in slot 10 and N in slot 11; the labels, the mask text
// and AxisItems rely on it. slot has to stay within 0 to 11.
QChar SlotLetter(int slot)
{
    static const char kLetters[] = "ABCDEFGHSTMN";
    return QLatin1Char(kLetters[slot]);
}

QString SlotBoxText(int slot)
{
    if (slot < kAxisLetterSlots) {
        return DialogVxrHelper::tr("Axis %1").arg(SlotLetter(slot));
    }
    if (slot < kFirstPlaneSlot + 2) {
        return DialogVxrHelper::tr("Plane %1").arg(SlotLetter(slot));
    }
    return DialogVxrHelper::tr("Imaginary %1").arg(SlotLetter(slot));
}

QString TildeText(int index)
{
    return QStringLiteral("~") + QLatin1Char(static_cast<char>('a' + index));
}

}  // namespace

DialogVxrHelper::DialogVxrHelper(QWidget* parent)
    : QDialog(parent, Qt::Tool), form_(std::make_unique<Ui::DialogVxrHelper>())
{
    form_->setupUi(this);
    // Has to come before the loops below, which connect the widgets created here.
    BuildAxisSlots();
    for (QLineEdit* edit : axisEdits_) {
        connect(edit, &QLineEdit::textChanged, this, &DialogVxrHelper::OnVxrTextChanged);
        connect(edit, &QLineEdit::returnPressed, form_->ButtonInsert, &QPushButton::click);
    }
    connect(form_->EditAssignData, &QLineEdit::textChanged, this,
            &DialogVxrHelper::OnVxrTextChanged);
    connect(form_->EditAssignData, &QLineEdit::returnPressed, form_->ButtonInsert,
            &QPushButton::click);
    for (QCheckBox* box : axisChecks_) {
        connect(box, &QCheckBox::toggled, this, &DialogVxrHelper::OnVxrCheckChanged);
    }
    for (QCheckBox* box : tildeChecks_) {
        connect(box, &QCheckBox::toggled, this, &DialogVxrHelper::OnVxrCheckChanged);
    }
    for (QComboBox* combo : {form_->ComboAxis, form_->ComboMask, form_->ComboOpAxis}) {
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &DialogVxrHelper::OnVxrSelectChanged);
    }
    // An operand range too long to list is typed into its combo.
    connect(form_->ComboOpAxis, &QComboBox::editTextChanged, this,
            &DialogVxrHelper::OnVxrTextChanged);
    connect(form_->SpinValue, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &DialogVxrHelper::OnVxrSelectChanged);
    connect(form_->TabVxrOption, &QTabWidget::currentChanged, this,
            &DialogVxrHelper::OnVxrSelectChanged);
    // EditVxr itself is not connected, so text typed there stays until a change on a page rewrites
    // it, and UpdateCommandText can set it without triggering itself.
    connect(form_->ButtonVxrReset, &QPushButton::clicked, this, &DialogVxrHelper::OnVxrReset);
    connect(form_->ButtonInsert, &QPushButton::clicked, this, &DialogVxrHelper::OnVxrInsert);
}

DialogVxrHelper::~DialogVxrHelper() = default;

// Slots run down columns of four rows: F, slot 5, has its label in row 1, column 2, its edit in
// column 3, and its mask box in row 1, column 1. The widgets have parents, so Qt deletes them with
// the dialog.
void DialogVxrHelper::BuildAxisSlots()
{
    for (int slot = 0; slot < kAxisSlots; ++slot) {
        axisLabels_[slot] = new QLabel(form_->TabMultiAxis);
        axisEdits_[slot] = new QLineEdit(form_->TabMultiAxis);
        axisChecks_[slot] = new QCheckBox(form_->TabAxisMask);
        int gridRow = slot % kGridColumnsPerGroup;
        int gridColumn = 2 * (slot / kGridColumnsPerGroup);
        int maskColumn = slot / kGridColumnsPerGroup;
        if (slot >= kAxisLetterSlots) {
            const int extra = slot - kAxisLetterSlots;  // S, T, M, N in rows 0 to 3
            gridRow = extra;
            gridColumn = kPlaneGridColumn;
            maskColumn = kPlaneMaskColumn;
        }
        form_->gridMultiAxis->addWidget(axisLabels_[slot], gridRow, gridColumn);
        form_->gridMultiAxis->addWidget(axisEdits_[slot], gridRow, gridColumn + 1);
        form_->gridAxisMask->addWidget(axisChecks_[slot], gridRow, maskColumn);
    }
    for (int index = 0; index < kTildeSlots; ++index) {
        tildeChecks_[index] = new QCheckBox(form_->TabAxisMask);
        form_->gridAxisMask->addWidget(tildeChecks_[index], index % kGridColumnsPerGroup,
                                       kTildeMaskColumn + index / kGridColumnsPerGroup);
    }
    SetSlotTexts();
}

void DialogVxrHelper::SetSlotTexts()
{
    for (int slot = 0; slot < kAxisSlots; ++slot) {
        axisLabels_[slot]->setText(SlotLetter(slot) + QLatin1Char(':'));
        axisChecks_[slot]->setText(SlotBoxText(slot));
    }
    for (int index = 0; index < kTildeSlots; ++index) {
        tildeChecks_[index]->setText(TildeText(index));
    }
}

void DialogVxrHelper::SetControllerInfo(const ControllerInfo& controller)
{
    // The counts become slot indices in AxisItems, so maxAxis may be at most 8, and maxPlane and
    // maxImagine at most 2.
    controller_ = ClampAxisCounts(controller);
    // Rebuilds the pages for the entry in work. Copies are passed because SetEntry takes
    // references and overwrites both members.
    SetEntry(CommandEntry(command_), CommandEntry(operand_));
}

// The order matters: filling the widgets emits signals that run UpdateCommandText on half-filled
// pages, so the pages are cleared first and the text is built once more at the end.
void DialogVxrHelper::SetEntry(const CommandEntry& command, const CommandEntry& operand)
{
    command_ = command;
    operand_ = operand;
    ResetPages();
    form_->EditVxr->setEnabled(command_.zFlag);

    QStringList threads;
    for (int index = 0; index < controller_.maxThread; ++index) {
        threads.append(QString(QLatin1Char(static_cast<char>('1' + index))));
    }
    QStringList handles;
    for (int index = 0; index < controller_.maxEthernet; ++index) {
        handles.append(QString(QLatin1Char(static_cast<char>('A' + index))));
    }

    form_->TabVxrOption->setCurrentIndex(PageInfo);
    form_->LabelVxr->setText(command_.display);
    form_->LabelVxrDescription->setText(command_.description);
    form_->CheckBracket->setChecked(command_.bFlag);
    form_->LabelVxrHandleInput->clear();
    form_->LabelVxrNumbicInput->clear();
    form_->LableVxrOperand->clear();
    // This is the fallback text: UpdateCommandText keeps it while the current page yields nothing,
    // as with PageInfo, so a command without an argument page still has something to insert.
    form_->EditVxr->setText(command_.pattern + QLatin1Char(';'));

    if (SendsAtOnce()) {
        OnVxrInsert();
        // Drops the sent entry, so that a later reset or SetControllerInfo does not send it again.
        // The nesting stops here only as long as an empty entry is not one that SendsAtOnce
        // accepts.
        SetEntry(CommandEntry(), CommandEntry());
        return;
    }
    if (operand_.type == CommandTypeOperand) {
        FillOperandPage();
    }
    FillCommandPage(threads, handles);
    UpdateCommandText();
    setVisible(command_.type != CommandTypeNone);
}

// Clears what the last entry left behind, since the fill methods mostly just enable and add. The
// tilde boxes are unchecked but not disabled, because AxisItems offers them whatever the axis bits
// say.
void DialogVxrHelper::ResetPages()
{
    for (int page = PageSingleAxis; page <= PageOthers; ++page) {
        EnablePage(page, false);
    }
    form_->ComboAxis->clear();
    form_->EditAssignData->clear();
    form_->ComboMask->clear();
    form_->ComboOpAxis->clear();
    form_->ComboOpAxis->setEditable(false);
    form_->SpinValue->setValue(0);
    for (int slot = 0; slot < kAxisSlots; ++slot) {
        axisEdits_[slot]->clear();
        axisEdits_[slot]->setEnabled(false);
        axisChecks_[slot]->setChecked(false);
        axisChecks_[slot]->setEnabled(false);
    }
    for (QCheckBox* box : tildeChecks_) {
        box->setChecked(false);
    }
}

void DialogVxrHelper::EnablePage(int page, bool enabled)
{
    form_->TabVxrOption->widget(page)->setEnabled(enabled);
    form_->TabVxrOption->setTabEnabled(page, enabled);
}

// Has to agree with the cases in OnVxrInsert that emit and return: an entry accepted here but not
// handled there would reach GeneralInsert and send the fallback text from EditVxr.
bool DialogVxrHelper::SendsAtOnce() const
{
    switch (command_.type) {
    case CommandTypeKeyword:
    case CommandTypeSubroutine:
        return true;
    case CommandTypeFunction:
        return command_.argumentClass == OperandClass::None;
    case CommandTypeOperator:
        return command_.argumentClass == OperandClass::Immediate ||
               command_.argumentClass == OperandClass::ReadOnly;
    default:
        return false;
    }
}

// Enables the operand tab without switching to it, so the command's own page stays in front.
void DialogVxrHelper::FillOperandPage()
{
    EnablePage(PageOperand, true);
    form_->LableVxrOperand->setText(operand_.display);
    QComboBox* combo = form_->ComboOpAxis;
    switch (operand_.argumentClass) {
    case OperandClass::Number:
        if (command_.noMinimum) {
            break;
        }
        // Widened to 64 bits because the difference of two ints can overflow. The range 0 to 999
        // has a difference of 999 and is listed; 0 to 1000 is typed.
        if (static_cast<qint64>(operand_.maximum) - operand_.minimum < kMaxListedNumbers) {
            for (int value = operand_.minimum; value <= operand_.maximum; ++value) {
                combo->addItem(QString::number(value));
            }
        } else {
            // Editable first: without a line edit the combo has nothing to put the validator on.
            // The minimum serves as a starting value, so the operand is complete before anything
            // is typed.
            combo->setEditable(true);
            combo->setValidator(new QIntValidator(operand_.minimum, operand_.maximum, combo));
            combo->setEditText(QString::number(operand_.minimum));
        }
        break;
    case OperandClass::Thread:
        for (int index = 0; index < controller_.maxThread; ++index) {
            combo->addItem(QString(QLatin1Char(static_cast<char>('1' + index))));
        }
        break;
    case OperandClass::Ethernet:
        for (int index = 0; index < controller_.maxEthernet; ++index) {
            combo->addItem(QString(QLatin1Char(static_cast<char>('A' + index))));
        }
        break;
    case OperandClass::AxisLetters:
        combo->addItems(AxisItems(operand_.axisBits, false));
        SelectLastAxis(combo);
        // Skips the tail below, which would set the choice back to the first item.
        return;
    default:
        return;
    }
    if (combo->count() > 0) {
        combo->setCurrentIndex(0);
    }
}

void DialogVxrHelper::FillCommandPage(const QStringList& threads, const QStringList& handles)
{
    switch (command_.argumentClass) {
    case OperandClass::Number:
        FillRangePage(command_.minimum, command_.maximum,
                      command_.noMinimum
                          ? tr("No Range Limit")
                          : QStringLiteral("%1 to %2").arg(command_.minimum).arg(command_.maximum));
        break;
    case OperandClass::DigitalInput:
        FillRangePage(
            controller_.diStart, controller_.diEnd,
            tr("Digital Input: %1 to %2").arg(controller_.diStart).arg(controller_.diEnd));
        break;
    case OperandClass::DigitalOutput:
        FillRangePage(
            controller_.doStart, controller_.doEnd,
            tr("Digital Output: %1 to %2").arg(controller_.doStart).arg(controller_.doEnd));
        break;
    case OperandClass::AnalogInput:
        FillRangePage(controller_.aiStart, controller_.aiEnd,
                      tr("Analog Input: %1 to %2").arg(controller_.aiStart).arg(controller_.aiEnd));
        break;
    case OperandClass::AnalogOutput:
        FillRangePage(
            controller_.aoStart, controller_.aoEnd,
            tr("Analog Output: %1 to %2").arg(controller_.aoStart).arg(controller_.aoEnd));
        break;
    case OperandClass::Thread:
        FillHandlePage(threads, tr("Thread Handle: "));
        break;
    case OperandClass::Ethernet:
        FillHandlePage(handles, tr("Network Handle: "));
        break;
    case OperandClass::AxisLetters:
        FillAxisPages();
        break;
    default:
        break;
    }
}

// OthersText picks its source by what is enabled, so the combo is switched off while the spin box
// is on, and FillHandlePage does the reverse. setRange also pulls the value into the range: for 1
// to 8, a 0 left by ResetPages becomes 1.
void DialogVxrHelper::FillRangePage(int low, int high, const QString& label)
{
    EnablePage(PageOthers, true);
    form_->EditVxr->setEnabled(true);
    form_->ComboMask->setEnabled(false);
    form_->SpinValue->setEnabled(true);
    form_->SpinValue->setRange(low, high);
    form_->LabelVxrNumbicInput->setText(label);
    form_->TabVxrOption->setCurrentIndex(PageOthers);
}

void DialogVxrHelper::FillHandlePage(const QStringList& items, const QString& label)
{
    EnablePage(PageOthers, true);
    form_->EditVxr->setEnabled(true);
    form_->ComboMask->setEnabled(true);
    form_->SpinValue->setEnabled(false);
    form_->ComboMask->addItems(items);
    if (!items.isEmpty()) {
        form_->ComboMask->setCurrentIndex(0);
    }
    form_->LabelVxrHandleInput->setText(label + items.join(QString()));
    form_->TabVxrOption->setCurrentIndex(PageOthers);
}

// Each block switches the tab, so the last one that applies wins: an entry with modes M, V and E
// opens on the single-axis page, with the other two still enabled.
void DialogVxrHelper::FillAxisPages()
{
    const int modes = command_.modeBits;
    if (modes & CommandModeM) {
        EnablePage(PageAxisMask, true);
        form_->TabVxrOption->setCurrentIndex(PageAxisMask);
    }
    if (modes & CommandModeV) {
        EnablePage(PageMultiAxis, true);
        form_->TabVxrOption->setCurrentIndex(PageMultiAxis);
    }
    if (modes & (CommandModeE | CommandModeS)) {
        EnablePage(PageSingleAxis, true);
        form_->ComboAxis->setEnabled(true);
        form_->EditAssignData->clear();
        form_->EditAssignData->setEnabled((modes & CommandModeS) != 0);
        form_->TabVxrOption->setCurrentIndex(PageSingleAxis);
    }
    const QStringList items = AxisItems(command_.axisBits, true);
    form_->LabelVxrHandleInput->setText(tr("Axis Handle: ") + items.join(QString()));
    form_->ComboAxis->addItems(items);
    SelectLastAxis(form_->ComboAxis);
}

// The axis letters the entry takes within the controller's counts, then ~a to ~h. With
// `enableWidgets` the offered slots' edits and boxes are enabled and the last axis checked.
QStringList DialogVxrHelper::AxisItems(int axisBits, bool enableWidgets)
{
    // Collects slots rather than letters, because the slot also finds the edit and the box. With
    // all three bits set and counts of 2, 1 and 2 the slots are 0, 1, 8, 11 and 10, which gives A,
    // B, S, N, M.
    QList<int> offered;
    if (axisBits & CommandAxisX) {
        for (int index = 0; index < controller_.maxAxis; ++index) {
            offered.append(index);
        }
    }
    if (axisBits & CommandAxisY) {
        for (int index = 0; index < controller_.maxPlane; ++index) {
            offered.append(kFirstPlaneSlot + index);
        }
    }
    if (axisBits & CommandAxisW) {
        for (int index = 0; index < controller_.maxImagine; ++index) {
            offered.append(kLastImaginarySlot - index);
        }
    }
    QStringList items;
    for (int slot : offered) {
        const QString letter(SlotLetter(slot));
        items.append(letter);
        if (enableWidgets) {
            axisEdits_[slot]->setEnabled(true);
            axisChecks_[slot]->setEnabled(true);
            axisChecks_[slot]->setChecked(letter == lastAxis_);
        }
    }
    // Boxes are checked here but not unchecked, unlike the slot boxes above, so this relies on
    // ResetPages having cleared them.
    for (int index = 0; index < kTildeSlots; ++index) {
        items.append(TildeText(index));
        if (enableWidgets && TildeText(index) == lastAxis_) {
            tildeChecks_[index]->setChecked(true);
        }
    }
    return items;
}

// Takes the first item when the last axis is empty or not offered for this entry, for instance on
// a controller with fewer axes.
void DialogVxrHelper::SelectLastAxis(QComboBox* combo)
{
    const int index = combo->findText(lastAxis_);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

// Only the current tab counts; input on the other pages stays in its widgets. Text typed into
// EditVxr by hand is replaced as soon as the page yields a text of its own.
void DialogVxrHelper::UpdateCommandText()
{
    const QString kept = form_->EditVxr->text();
    form_->EditVxr->clear();
    QString text;
    switch (form_->TabVxrOption->currentIndex()) {
    case PageSingleAxis:
        text = SingleAxisText();
        break;
    case PageMultiAxis:
        text = MultiAxisText();
        break;
    case PageAxisMask:
        text = AxisMaskText();
        break;
    case PageOperand:
        text = OperandText();
        break;
    case PageOthers:
        text = OthersText();
        break;
    default:
        break;
    }
    form_->EditVxr->setText(text.isEmpty() ? kept : text);
}

QString DialogVxrHelper::SingleAxisText() const
{
    // S is tested first, so an entry with both modes gets the assignment form: pattern "XX", axis
    // B and data 100 give "XXB= 100". With E alone the result is "XXB".
    if (command_.modeBits & CommandModeS) {
        return command_.pattern + form_->ComboAxis->currentText() + QStringLiteral("= ") +
               form_->EditAssignData->text();
    }
    if (command_.modeBits & CommandModeE) {
        return command_.pattern + form_->ComboAxis->currentText();
    }
    return QString();
}

// An empty field keeps its comma, since the position tells the axis: 5, nothing and 7 for A to C
// give "XX 5,,7". Disabled edits are left out, so axes that are not offered take up no position.
QString DialogVxrHelper::MultiAxisText() const
{
    QStringList values;
    for (const QLineEdit* edit : axisEdits_) {
        if (edit->isEnabled()) {
            values.append(edit->text());
        }
    }
    return command_.pattern + QLatin1Char(' ') + values.join(QLatin1Char(','));
}

// Names are joined without separators, slot letters before tilde names: A, C and ~b checked give
// "XX AC~b".
QString DialogVxrHelper::AxisMaskText() const
{
    QString mask;
    for (int slot = 0; slot < kAxisSlots; ++slot) {
        if (axisChecks_[slot]->isEnabled() && axisChecks_[slot]->isChecked()) {
            mask += SlotLetter(slot);
        }
    }
    for (int index = 0; index < kTildeSlots; ++index) {
        if (tildeChecks_[index]->isChecked()) {
            mask += TildeText(index);
        }
    }
    return command_.pattern + QLatin1Char(' ') + mask;
}

// The result is the operand alone, without the command's pattern. A combo with no items adds
// nothing and leaves the bare operand pattern.
QString DialogVxrHelper::OperandText() const
{
    QString text = operand_.pattern;
    if (form_->ComboOpAxis->isEnabled()) {
        text += form_->ComboOpAxis->currentText();
    }
    return text;
}

// Pattern "XX" with 5 in the spin box gives "XX5", or "XX[5]" if the operand's bFlag is set; the
// command's own bFlag plays no part here.
QString DialogVxrHelper::OthersText() const
{
    QString value;
    if (form_->ComboMask->isEnabled()) {
        value = form_->ComboMask->currentText();
    } else if (form_->SpinValue->isEnabled()) {
        value = form_->SpinValue->text();
    }
    if (operand_.bFlag) {
        value = QLatin1Char('[') + value + QLatin1Char(']');
    }
    return command_.pattern + value;
}

void DialogVxrHelper::OnVxrTextChanged(const QString&)
{
    UpdateCommandText();
}

void DialogVxrHelper::OnVxrCheckChanged(bool)
{
    UpdateCommandText();
}

void DialogVxrHelper::OnVxrSelectChanged(int)
{
    UpdateCommandText();
}

void DialogVxrHelper::OnVxrReset()
{
    SetEntry(CommandEntry(command_), CommandEntry(operand_));
}

// Runs for the insert button, for Return in the connected edits and from SetEntry. The cases that
// return send text taken from the entry and pass over EditVxr; the others go on to GeneralInsert,
// which sends EditVxr as it stands, changes by hand included.
void DialogVxrHelper::OnVxrInsert()
{
    switch (command_.type) {
    case CommandTypeKeyword:
        emit FireInsertVxr(command_.pattern == QLatin1String("IF") ? kIfTemplate
                                                                   : command_.pattern);
        return;
    case CommandTypeFunction:
        if (command_.argumentClass == OperandClass::None) {
            emit FireInsertVxr(command_.pattern +
                               (command_.bFlag ? QStringLiteral("[]") : QString()));
            return;
        }
        break;
    case CommandTypeOperator:
        if (command_.argumentClass == OperandClass::Immediate ||
            command_.argumentClass == OperandClass::ReadOnly) {
            emit FireInsertVxr(command_.pattern);
            return;
        }
        RememberLastAxis();
        break;
    case CommandTypeOperand:
        RememberLastAxis();
        break;
    case CommandTypeSubroutine:
        emit FireInsertFunction(QLatin1Char('#') + command_.pattern);
        return;
    default:
        break;
    }
    GeneralInsert();
}

// Other pages leave lastAxis_ as it was. The operand combo may hold a number instead of an axis;
// SelectLastAxis then finds no such axis later and takes the first item.
void DialogVxrHelper::RememberLastAxis()
{
    const int page = form_->TabVxrOption->currentIndex();
    if (page == PageSingleAxis && form_->TabVxrOption->isTabEnabled(PageSingleAxis)) {
        lastAxis_ = form_->ComboAxis->currentText().trimmed();
    } else if (page == PageOperand && form_->TabVxrOption->isTabEnabled(PageOperand)) {
        lastAxis_ = form_->ComboOpAxis->currentText().trimmed();
    }
}

void DialogVxrHelper::GeneralInsert()
{
    emit FireInsertVxr(form_->EditVxr->text());
    ForgetEntries();
    hide();
}

// Without this, a later SetControllerInfo would run SetEntry on the old entry and open the dialog
// again after it was inserted or closed.
void DialogVxrHelper::ForgetEntries()
{
    command_ = CommandEntry();
    operand_ = CommandEntry();
}

void DialogVxrHelper::closeEvent(QCloseEvent* event)
{
    ForgetEntries();
    QDialog::closeEvent(event);
}

void DialogVxrHelper::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        form_->retranslateUi(this);
        // The slot widgets are created in code, so retranslateUi does not reach them and their
        // texts have to be set again here.
        SetSlotTexts();
    }
}

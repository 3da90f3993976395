/*
 * Edits a working copy of one profile's settings, m_settings, through the controls of a form.
 * Loading replaces the copy and RefreshControls shows it with signals blocked; after that the
 * slots carry each user change from the controls back into the copy at once. Saving therefore
 * writes m_settings without reading the controls again. Changes of font, colour or syntax style
 * also raise m_formatChanged, which decides whether a save announces itself through
 * FireApplySetting. The constructor must fill the lists, then connect, then load, in that order.
 */
#include "framework/preferences/DialogToolProperty.h"

#include "ui_DialogToolProperty.h"

#include "data/catalogue/ControllerCatalogue.h"
#include "framework/OfflineControllerInfo.h"
#include "framework/SettingsWriteReport.h"
#include "settings/SettingsTransaction.h"
#include "settings/SettingsWriteCheck.h"

#include <QColorDialog>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>

#include <vector>

namespace {

// Format types of the syntax type list's items, in list order.
const int kSyntaxTypeOfItem[] = {
    9,  // Auto Subroutine
    6,  // Build-in Functions
    7,  // Command
    1,  // Comment
    4,  // Keyword
    5,  // Label
    3,  // Number
    8,  // Operand
    2,  // String
};
constexpr int kSyntaxTypeItemCount = int(sizeof(kSyntaxTypeOfItem) / sizeof(kSyntaxTypeOfItem[0]));

// Rows of the page list (and pages of the stack).
enum PageRow {
    // These values index both ListOptions and StackedProperty, so the two must keep the same order
    // as this enum. They are not the page codes callers send; PageRowForCode translates between
    // them.
    RowGeneral = 0,
    RowDocumentFormat = 1,
    RowSyntax = 2,
    RowLauncher = 3,
    RowTerminal = 4,
    RowTuner = 5,
    RowEditor = 6,
    RowSystem = 7,
    RowAdvancedTiming = 8,
};

// Abort types of the General page.
constexpr int kAbortStopWithDeceleration = 0;
// Stored in GeneralAbortType. A stored value other than 1 or 2 is shown as the deceleration
// choice, and the next GatherControls then writes 0.
constexpr int kAbortStopInstantaneously = 1;
constexpr int kAbortDisableMotors = 2;

constexpr int kColourIconSize = 10;

// The name is a translation key in the DialogToolProperty context, marked by QT_TRANSLATE_NOOP and
// passed to tr() only when a list is filled, because a static table is built before a translator
// can be installed.
struct NamedColour {
    const char* name;
    Qt::GlobalColor colour;
};

// Qt's global colours of the same names. Transparent has the name of black (alpha is not
// kept), so a stored black never shows as "Transparent".
const NamedColour kFixedColours[] = {
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Black"), Qt::black},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "White"), Qt::white},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Red"), Qt::red},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Green"), Qt::green},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Blue"), Qt::blue},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Gray"), Qt::gray},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Cyan"), Qt::cyan},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Magenta"), Qt::magenta},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Yellow"), Qt::yellow},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Dark Red"), Qt::darkRed},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Dark Green"), Qt::darkGreen},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Dark Blue"), Qt::darkBlue},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Dark Cyan"), Qt::darkCyan},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Dark Magenta"), Qt::darkMagenta},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Dark Yellow"), Qt::darkYellow},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Light Gray"), Qt::lightGray},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Dark Gray"), Qt::darkGray},
    {QT_TRANSLATE_NOOP("DialogToolProperty", "Transparent"), Qt::transparent},
};

QIcon ColourIcon(const QColor& colour)
{
    QPixmap pixmap(kColourIconSize, kColourIconSize);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

void AddColourEntry(QComboBox* list, const QString& text, const QColor& colour)
{
    // The item data is the colour as "#rrggbb" text, for example "#ff0000" for Qt::red. ShowColour
    // compares these strings and EntryColour turns them back into a colour, so all entries must be
    // stored in this form.
    list->addItem(ColourIcon(colour), text, colour.name());
}

// The fixed colours, then "Custom" (black until the user picks one); the document list
// starts with "Default".
void FillColourList(QComboBox* list, bool withDefaultEntry)
{
    if (withDefaultEntry)
        AddColourEntry(list, DialogToolProperty::tr("Default"), QColor(Qt::black));
    for (const NamedColour& entry : kFixedColours)
        AddColourEntry(list, DialogToolProperty::tr(entry.name), QColor(entry.colour));
    AddColourEntry(list, DialogToolProperty::tr("Custom"), QColor(Qt::black));
}

void SetCustomColour(QComboBox* list, const QColor& colour)
{
    // "Custom" is found by position: it must remain the last entry of both colour lists.
    // ShowColour and ChooseCustomColour rely on this too.
    const int custom = list->count() - 1;
    list->setItemData(custom, colour.name());
    list->setItemIcon(custom, ColourIcon(colour));
}

// Selects the first fixed entry of that colour; a colour none of them has goes to "Custom".
void ShowColour(QComboBox* list, const QColor& colour)
{
    const QString name = colour.name();
    const int custom = list->count() - 1;
    // The loop stops before "Custom", so an earlier custom pick cannot win over a fixed entry. In
    // the document list black selects "Default" at index 0, since that entry also holds "#000000"
    // and comes before "Black" at index 1.
    for (int index = 0; index < custom; ++index) {
        if (list->itemData(index).toString() == name) {
            list->setCurrentIndex(index);
            return;
        }
    }
    SetCustomColour(list, colour);
    list->setCurrentIndex(custom);
}

QColor EntryColour(const QComboBox* list, int index)
{
    return QColor(list->itemData(index).toString());
}

// The last entry whose data is the name; -1 when none is.
int LastEntryWithData(const QComboBox* list, const QString& name)
{
    for (int index = list->count() - 1; index >= 0; --index) {
        if (list->itemData(index).toString() == name) return index;
    }
    return -1;
}

QFont SampleFont(QFont font, bool italic, bool bold)
{
    // The font was passed by value, so the italic and bold of a sample do not leak into the
    // document font.
    font.setItalic(italic);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

}  // namespace

DialogToolProperty::DialogToolProperty(const QString& profile, int page, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::DialogToolProperty>()), m_profile(profile)
{
    m_ui->setupUi(this);
    // A title bar and a close button only: Qt adds a context-help button to dialogs otherwise.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ApplyTexts();
    // Filled before any connection exists, so no slot runs while the lists grow.
    FillColourList(m_ui->ComboForeground, true);
    FillColourList(m_ui->ComboSyntaxForeground, false);
    FillOfflineList();
    // From here on a change of a control can reach a slot. The load at the end still runs none of
    // the refreshed controls' slots, because RefreshControls blocks their signals.
    MakeConnections();
    const int row = PageRowForCode(page);
    // List and stack are both set to the same row, so the highlighted entry and the visible page
    // agree from the start.
    m_ui->ListOptions->setCurrentRow(row);
    m_ui->StackedProperty->setCurrentIndex(row);
    OnLoadFileSetting();
}

DialogToolProperty::~DialogToolProperty()
{
    // The controls are deleted after this body, by QWidget's destructor: a signal they send
    // then must not reach a slot of the half-destroyed dialog.
    disconnect();
    // The search is recursive, so controls nested inside pages and group boxes are cut off as
    // well. By the time QWidget deletes them, m_ui and m_settings, which the slots use, have
    // already been destroyed.
    for (QObject* control : findChildren<QObject*>())
        control->disconnect(this);
}

ToolSettings DialogToolProperty::Settings() const
{
    return m_settings;
}

int DialogToolProperty::SyntaxTypeForIndex(int index)
{
    // Index 0 gives type 9 and index 3 gives type 1. An editable list reports -1 when nothing is
    // selected, which gives 0.
    if (index < 0 || index >= kSyntaxTypeItemCount) return 0;
    return kSyntaxTypeOfItem[index];
}

int DialogToolProperty::PageRowForCode(int page)
{
    // Codes and rows agree only up to the terminal page: editor code 5 goes to row 6, tuner code 9
    // to row 5 and timing code 12 to row 8. Casting a code to a row would open the wrong page.
    switch (page) {
    case PageCodeDocumentFormat:
        return RowDocumentFormat;
    case PageCodeSyntax:
        return RowSyntax;
    case PageCodeLauncher:
        return RowLauncher;
    case PageCodeTerminal:
        return RowTerminal;
    case PageCodeEditor:
        return RowEditor;
    case PageCodeTuner:
        return RowTuner;
    case PageCodeSystem:
        return RowSystem;
    case PageCodeAdvancedTiming:
        return RowAdvancedTiming;
    default:
        return RowGeneral;
    }
}

void DialogToolProperty::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The form's own texts are renewed first, then ApplyTexts puts the texts set in code over
        // them.
        m_ui->retranslateUi(this);
        ApplyTexts();
    }
    QDialog::changeEvent(event);
}

void DialogToolProperty::ApplyTexts()
{
    setWindowTitle(tr("Preferences"));
    m_ui->ButtonOperation->button(QDialogButtonBox::Reset)->setText(tr("Restore all defaults"));
}

void DialogToolProperty::FillOfflineList()
{
    // Reads m_profile, which the constructor has set before its body runs. The record is not
    // loaded yet at this point; RefreshControls selects again later from its OfflineDevice.
    const QString offlineName = OfflineControllerInfo(m_profile).name;
    const QString defaultName = DefaultControllerInfo().name;
    QComboBox* list = m_ui->ComboOfflineController;
    for (const ControllerInfo& info : ListControllerInfos())
        list->addItem(info.display, info.name);
    // The profile's own controller comes first, then the default one. If the list has neither, the
    // selection is left as the combo box made it.
    int selected = LastEntryWithData(list, offlineName);
    if (selected < 0) selected = LastEntryWithData(list, defaultName);
    if (selected >= 0) list->setCurrentIndex(selected);
}

void DialogToolProperty::MakeConnections()
{
    using Self = DialogToolProperty;
    const Ui::DialogToolProperty& ui = *m_ui;
    connect(ui.EditDefaultFolder, &QLineEdit::textChanged, this, &Self::OnDefaultDirChanged);
    connect(ui.ButtonBrowseFolder, &QPushButton::clicked, this, &Self::OnBrowseFile);

    // The slot has a bool and an int overload, so a bare member pointer would be ambiguous. The
    // casts pick the one that fits the signal; both overloads ignore the value and gather the
    // controls.
    const auto gatherOnBool = static_cast<void (Self::*)(bool)>(&Self::OnDefaultDisplayChanged);
    const auto gatherOnInt = static_cast<void (Self::*)(int)>(&Self::OnDefaultDisplayChanged);
    for (QCheckBox* box :
         {ui.CheckSaveProfileOnExit, ui.CheckAutoComplete, ui.CheckVxrHelper, ui.CheckCompressVxr,
          ui.CheckTerminalTc1, ui.CheckTunerRestore, ui.CheckEditorRunAfterDownload,
          ui.CheckSystemShowSelect, ui.CheckSystemRestoreCnfg, ui.CheckSystemRestoreVar,
          ui.CheckSystemRestoreProgram})
        connect(box, &QCheckBox::toggled, this, gatherOnBool);
    // clicked comes once per choice by the user, after the group has settled, whereas toggled
    // would also fire for the button being switched off. It is not sent by setChecked either.
    for (QRadioButton* radio : {ui.RadioAbortST, ui.RadioAbortABMO, ui.RadioAbortAB,
                                ui.RadioLauncherSmallButton, ui.RadioLauncherLargeButton})
        connect(radio, &QRadioButton::clicked, this, gatherOnBool);
    connect(ui.ComboOfflineController, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            gatherOnInt);
    for (QSpinBox* spin :
         {ui.SpinTerminalAutoRepeat, ui.SpinTerminalLogSize, ui.SpinBXTimeout, ui.SpinBurnTimeout})
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, gatherOnInt);
    for (QSpinBox* spin : {ui.SpinMessageBuffer, ui.SpinMessageRate})
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this,
                &Self::OnChangeMessageSetting);

    connect(ui.ComboFont, &QFontComboBox::currentFontChanged, this, &Self::OnFontChanged);
    // The edit line's text changes both when a size is typed and when one is picked from the list,
    // so this one signal covers both ways.
    connect(ui.ComboFontSize, &QComboBox::editTextChanged, this, &Self::OnFontSizeChanged);
    connect(ui.ComboForeground, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Self::OnChangeForeColor);
    connect(ui.ButtonForeground, &QPushButton::clicked, this, &Self::OnCustomForeColor);
    connect(ui.ComboSyntaxType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Self::OnChangeSyntaxType);
    connect(ui.ComboSyntaxForeground, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Self::OnChangeSyntaxForeColor);
    connect(ui.ButtonSyntaxForeground, &QPushButton::clicked, this, &Self::OnCustomSyntaxForeColor);
    connect(ui.CheckSyntaxItalic, &QCheckBox::toggled, this, &Self::OnChangeSyntaxBoldItalic);
    connect(ui.CheckSyntaxBold, &QCheckBox::toggled, this, &Self::OnChangeSyntaxBoldItalic);

    // Save and Cancel close the dialog first, so the launcher's handler of FireApplySetting
    // runs with the dialog already hidden; Escape and the close button reject without either.
    connect(ui.ButtonOperation, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Qt calls the slots of a signal in the order they were connected, so this line must stay
    // below the one that connects accept.
    connect(ui.ButtonOperation, &QDialogButtonBox::accepted, this, &Self::OnSaveFileSetting);
    connect(ui.ButtonOperation, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Cancel reloads the record from the profile, so Settings() gives the stored values afterwards
    // and not the abandoned edits.
    connect(ui.ButtonOperation, &QDialogButtonBox::rejected, this, &Self::OnLoadFileSetting);
    // A button with the reset role triggers neither accepted nor rejected, so it needs its own
    // connection. Nothing closes the dialog here, and the user sees the defaults appear.
    connect(ui.ButtonOperation->button(QDialogButtonBox::Reset), &QPushButton::clicked, this,
            &Self::OnResetFileSetting);
}

QList<QObject*> DialogToolProperty::RefreshedControls() const
{
    const Ui::DialogToolProperty& ui = *m_ui;
    // A control that RefreshControls sets and that has a slot belongs in this list. The syntax
    // colour list and the italic and bold boxes are absent because OnChangeSyntaxType blocks those
    // itself.
    return {ui.ComboOfflineController,
            ui.EditDefaultFolder,
            ui.CheckSaveProfileOnExit,
            ui.CheckAutoComplete,
            ui.CheckVxrHelper,
            ui.CheckCompressVxr,
            ui.SpinMessageBuffer,
            ui.SpinMessageRate,
            ui.RadioAbortST,
            ui.RadioAbortABMO,
            ui.RadioAbortAB,
            ui.ComboFont,
            ui.ComboFontSize,
            ui.ComboForeground,
            ui.RadioLauncherSmallButton,
            ui.RadioLauncherLargeButton,
            ui.CheckTerminalTc1,
            ui.SpinTerminalAutoRepeat,
            ui.SpinTerminalLogSize,
            ui.CheckTunerRestore,
            ui.CheckEditorRunAfterDownload,
            ui.CheckSystemShowSelect,
            ui.CheckSystemRestoreCnfg,
            ui.CheckSystemRestoreVar,
            ui.CheckSystemRestoreProgram,
            ui.SpinBXTimeout,
            ui.SpinBurnTimeout};
}

void DialogToolProperty::RefreshControls()
{
    // The controls show the record; none of their slots may run, and the flag stays as it is.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    // The blockers live until the function returns. Without them the first box to change would run
    // GatherControls, which reads every box at once and would overwrite fields not shown yet:
    // setting CheckSaveProfileOnExit would put the old burn timeout back into the freshly loaded
    // record.
    for (QObject* control : RefreshedControls())
        blockers.push_back(std::make_unique<QSignalBlocker>(control));
    Ui::DialogToolProperty& ui = *m_ui;

    // A stored controller that is not in the list is shown as the default one. The record keeps
    // its own name until the next GatherControls stores the selected entry.
    int offline = LastEntryWithData(ui.ComboOfflineController, m_settings.OfflineDevice);
    if (offline < 0)
        offline = LastEntryWithData(ui.ComboOfflineController, DefaultControllerInfo().name);
    if (offline >= 0) ui.ComboOfflineController->setCurrentIndex(offline);

    // With the signal blocked, a stored folder that no longer exists is still shown and kept,
    // since OnDefaultDirChanged does not get to test it.
    ui.EditDefaultFolder->setText(m_settings.DefaultFolder);
    ui.CheckSaveProfileOnExit->setChecked(m_settings.SaveProfileOnExit);
    ui.CheckAutoComplete->setChecked(m_settings.EnableAutoComplete);
    ui.CheckVxrHelper->setChecked(m_settings.EnableVxrHelper);
    // The box follows DisableCompression directly, without inversion: ticked means compression is
    // off. GatherControls reads it the same way, so both places must change together.
    ui.CheckCompressVxr->setChecked(m_settings.DisableCompression);
    ui.SpinMessageBuffer->setValue(m_settings.MessageBufferSize);
    ui.SpinMessageRate->setValue(m_settings.MessageRate);
    switch (m_settings.GeneralAbortType) {
    case kAbortStopInstantaneously:
        ui.RadioAbortAB->setChecked(true);
        break;
    case kAbortDisableMotors:
        ui.RadioAbortABMO->setChecked(true);
        break;
    default:
        ui.RadioAbortST->setChecked(true);
        break;
    }

    ui.ComboFont->setCurrentFont(m_settings.DocFont);
    const QString pointSize = QString::number(m_settings.DocFont.pointSize());
    // A size the list offers is selected as an item; another one, perhaps typed by the user
    // earlier, goes into the edit line as text.
    const int sizeItem = ui.ComboFontSize->findText(pointSize, Qt::MatchExactly);
    if (sizeItem >= 0)
        ui.ComboFontSize->setCurrentIndex(sizeItem);
    else
        ui.ComboFontSize->setEditText(pointSize);
    ShowColour(ui.ComboForeground, m_settings.DocForeground);
    ui.EditSample->setFont(m_settings.DocFont);
    ui.EditSyntaxSample->setFont(m_settings.DocFont);
    ShowSampleColours(ui.EditSample, m_settings.DocForeground);
    // Called directly to load the current syntax type's colour and style from the new record. It
    // must come after the syntax sample's plain font is set, because it lays that type's italic
    // and bold over it.
    OnChangeSyntaxType(ui.ComboSyntaxType->currentIndex());

    (m_settings.LauncherLargeIcon ? ui.RadioLauncherLargeButton : ui.RadioLauncherSmallButton)
        ->setChecked(true);
    ui.CheckTerminalTc1->setChecked(m_settings.TerminalIssueTc1);
    ui.SpinTerminalAutoRepeat->setValue(m_settings.TerminalAutoRepeatTime);
    ui.SpinTerminalLogSize->setValue(m_settings.TerminalLogSize);
    ui.CheckTunerRestore->setChecked(m_settings.TunerRestore);
    ui.CheckEditorRunAfterDownload->setChecked(m_settings.EditorRunAfterDownload);
    ui.CheckSystemShowSelect->setChecked(m_settings.SystemShowSelection);
    ui.CheckSystemRestoreCnfg->setChecked(m_settings.SystemRestoreConfig);
    ui.CheckSystemRestoreVar->setChecked(m_settings.SystemRestoreVariable);
    ui.CheckSystemRestoreProgram->setChecked(m_settings.SystemRestoreProgram);
    ui.SpinBXTimeout->setValue(m_settings.TimeBXTimeout);
    ui.SpinBurnTimeout->setValue(m_settings.TimeBurnTimeout);
}

void DialogToolProperty::GatherControls()
{
    // Reads all these controls whichever one changed, which is right only while they all show the
    // record. The folder, message, font and colour fields are not read here, as their own slots
    // store them.
    const Ui::DialogToolProperty& ui = *m_ui;
    m_settings.SaveProfileOnExit = ui.CheckSaveProfileOnExit->isChecked();
    m_settings.DisableCompression = ui.CheckCompressVxr->isChecked();
    // The item data holds the controller's name, the key used for lookups, while the visible text
    // is only its display form.
    m_settings.OfflineDevice = ui.ComboOfflineController->currentData().toString();
    m_settings.EnableAutoComplete = ui.CheckAutoComplete->isChecked();
    m_settings.EnableVxrHelper = ui.CheckVxrHelper->isChecked();
    // The radio buttons are tested in turn with deceleration as the fallback, so the field gets a
    // valid type even if none is checked.
    if (ui.RadioAbortABMO->isChecked())
        m_settings.GeneralAbortType = kAbortDisableMotors;
    else if (ui.RadioAbortAB->isChecked())
        m_settings.GeneralAbortType = kAbortStopInstantaneously;
    else
        m_settings.GeneralAbortType = kAbortStopWithDeceleration;
    m_settings.LauncherLargeIcon = ui.RadioLauncherLargeButton->isChecked();
    m_settings.TerminalAutoRepeatTime = ui.SpinTerminalAutoRepeat->value();
    m_settings.TerminalLogSize = ui.SpinTerminalLogSize->value();
    m_settings.TerminalIssueTc1 = ui.CheckTerminalTc1->isChecked();
    m_settings.TunerRestore = ui.CheckTunerRestore->isChecked();
    m_settings.EditorRunAfterDownload = ui.CheckEditorRunAfterDownload->isChecked();
    m_settings.SystemShowSelection = ui.CheckSystemShowSelect->isChecked();
    m_settings.SystemRestoreConfig = ui.CheckSystemRestoreCnfg->isChecked();
    m_settings.SystemRestoreVariable = ui.CheckSystemRestoreVar->isChecked();
    m_settings.SystemRestoreProgram = ui.CheckSystemRestoreProgram->isChecked();
    m_settings.TimeBXTimeout = ui.SpinBXTimeout->value();
    m_settings.TimeBurnTimeout = ui.SpinBurnTimeout->value();
}

void DialogToolProperty::ShowSampleColours(QLineEdit* sample, const QColor& text) const
{
    QPalette palette = sample->palette();
    palette.setColor(QPalette::Text, text);
    // Both samples take their background from the document settings; only the text colour differs.
    palette.setColor(QPalette::Base, m_settings.DocBackground);
    sample->setPalette(palette);
}

QTextCharFormat* DialogToolProperty::CurrentSyntaxFormat()
{
    const int type = SyntaxTypeForIndex(m_ui->ComboSyntaxType->currentIndex());
    for (SyntaxFormatEntry& entry : m_settings.SyntaxFormat) {
        // The pointer leads into m_settings, so that slots can edit the format in place. It must
        // not be kept across a load, a reset or any change to the SyntaxFormat list.
        if (entry.type == type) return &entry.format;
    }
    return nullptr;
}

bool DialogToolProperty::ChooseCustomColour(QComboBox* list)
{
    const int custom = list->count() - 1;
    const QColor chosen =
        QColorDialog::getColor(EntryColour(list, custom), this, tr("Select Foreground Color"));
    // An invalid colour means the user cancelled: the list stays as it was, and false tells the
    // caller to store nothing.
    if (!chosen.isValid()) return false;
    SetCustomColour(list, chosen);
    // The caller runs the colour's slot once itself.
    const QSignalBlocker blocker(list);
    list->setCurrentIndex(custom);
    return true;
}

void DialogToolProperty::OnDefaultDirChanged(const QString& text)
{
    // The empty path names the working directory, which exists: clearing the line stores "".
    if (QDir(text).exists()) m_settings.DefaultFolder = text;
}

void DialogToolProperty::OnBrowseFile()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Select default folder"), m_settings.DefaultFolder, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return;
    m_ui->EditDefaultFolder->setText(folder);
    // Setting the line usually stores the folder already through OnDefaultDirChanged, but no
    // signal comes when the line holds the same text, so it is stored here as well.
    m_settings.DefaultFolder = folder;
}

void DialogToolProperty::OnDefaultDisplayChanged(bool)
{
    GatherControls();
}

void DialogToolProperty::OnDefaultDisplayChanged(int)
{
    GatherControls();
}

void DialogToolProperty::OnChangeMessageSetting(int)
{
    // These two fields have their own slot because GatherControls leaves them out.
    m_settings.MessageBufferSize = m_ui->SpinMessageBuffer->value();
    m_settings.MessageRate = m_ui->SpinMessageRate->value();
}

void DialogToolProperty::OnFontChanged(const QFont& font)
{
    // Only the family is taken over: the combo box's font carries a size of its own, which must
    // not replace the one chosen in ComboFontSize.
    m_settings.DocFont.setFamily(font.family());
    // Each syntax format carries its own family, so all of them are updated, not just the type on
    // show.
    for (SyntaxFormatEntry& entry : m_settings.SyntaxFormat)
        entry.format.setFontFamily(font.family());
    m_ui->EditSample->setFont(m_settings.DocFont);
    m_ui->EditSyntaxSample->setFont(SampleFont(m_settings.DocFont,
                                               m_ui->CheckSyntaxItalic->isChecked(),
                                               m_ui->CheckSyntaxBold->isChecked()));
    m_formatChanged = true;
}

void DialogToolProperty::OnFontSizeChanged(const QString& text)
{
    bool isNumber = false;
    const int pointSize = text.trimmed().toInt(&isNumber);
    // Qt refuses sizes below one point; such a text is no size at all.
    if (!isNumber || pointSize <= 0) return;
    m_settings.DocFont.setPointSize(pointSize);
    for (SyntaxFormatEntry& entry : m_settings.SyntaxFormat)
        entry.format.setFontPointSize(pointSize);
    m_ui->EditSample->setFont(m_settings.DocFont);
    m_ui->EditSyntaxSample->setFont(SampleFont(m_settings.DocFont,
                                               m_ui->CheckSyntaxItalic->isChecked(),
                                               m_ui->CheckSyntaxBold->isChecked()));
    m_formatChanged = true;
}

void DialogToolProperty::OnChangeForeColor(int index)
{
    // A combo box reports -1 when it loses its selection, and there is no entry colour to store
    // then.
    if (index < 0) return;
    const QColor colour = EntryColour(m_ui->ComboForeground, index);
    ShowSampleColours(m_ui->EditSample, colour);
    m_settings.DocForeground = colour;
    m_formatChanged = true;
}

void DialogToolProperty::OnCustomForeColor()
{
    // The slot is called by hand since picking a second custom colour leaves the index on
    // "Custom", and an unchanged index sends no signal.
    if (ChooseCustomColour(m_ui->ComboForeground))
        OnChangeForeColor(m_ui->ComboForeground->currentIndex());
}

void DialogToolProperty::OnChangeSyntaxType(int)
{
    Ui::DialogToolProperty& ui = *m_ui;
    {
        // Without the blockers, merely browsing the types would write back into them and raise
        // m_formatChanged. Going from a bold type to an italic one, ticking italic first would run
        // OnChangeSyntaxBoldItalic while the bold box is still ticked, and the new type would be
        // stored as bold.
        const QSignalBlocker colourBlocker(ui.ComboSyntaxForeground);
        const QSignalBlocker italicBlocker(ui.CheckSyntaxItalic);
        const QSignalBlocker boldBlocker(ui.CheckSyntaxBold);
        // A typed name that is none of the nine has no format: the controls keep their state.
        if (const QTextCharFormat* format = CurrentSyntaxFormat()) {
            ShowColour(ui.ComboSyntaxForeground, format->foreground().color());
            ui.CheckSyntaxItalic->setChecked(format->fontItalic());
            // Only the exact weight Bold ticks the box; a format of another weight shows as not
            // bold.
            ui.CheckSyntaxBold->setChecked(format->fontWeight() == QFont::Bold);
        }
    }
    // Runs after the boxes are set, so the sample shows the newly chosen type's style.
    ui.EditSyntaxSample->setFont(SampleFont(m_settings.DocFont, ui.CheckSyntaxItalic->isChecked(),
                                            ui.CheckSyntaxBold->isChecked()));
    ShowSampleColours(ui.EditSyntaxSample, EntryColour(ui.ComboSyntaxForeground,
                                                       ui.ComboSyntaxForeground->currentIndex()));
}

void DialogToolProperty::OnChangeSyntaxForeColor(int index)
{
    if (index < 0) return;
    const QColor colour = EntryColour(m_ui->ComboSyntaxForeground, index);
    ShowSampleColours(m_ui->EditSyntaxSample, colour);
    // For a type without a format only the sample changes colour.
    if (QTextCharFormat* format = CurrentSyntaxFormat()) format->setForeground(QBrush(colour));
    m_formatChanged = true;
}

void DialogToolProperty::OnCustomSyntaxForeColor()
{
    if (ChooseCustomColour(m_ui->ComboSyntaxForeground))
        OnChangeSyntaxForeColor(m_ui->ComboSyntaxForeground->currentIndex());
}

void DialogToolProperty::OnChangeSyntaxBoldItalic(bool)
{
    // Serves both boxes, so it reads the two states itself and ignores the argument, which does
    // not tell which box was toggled.
    const bool italic = m_ui->CheckSyntaxItalic->isChecked();
    const bool bold = m_ui->CheckSyntaxBold->isChecked();
    m_ui->EditSyntaxSample->setFont(SampleFont(m_settings.DocFont, italic, bold));
    if (QTextCharFormat* format = CurrentSyntaxFormat()) {
        format->setFontItalic(italic);
        format->setFontWeight(bold ? QFont::Bold : QFont::Normal);
    }
    m_formatChanged = true;
}

void DialogToolProperty::OnSaveFileSetting()
{
    {
        // The check is created before the write begins, and the transaction has been committed and
        // destroyed before the report consults it. Keep this nesting when adding further writes.
        SettingsWriteCheck check;
        {
            SettingsTransaction transaction;
            SaveToolSettings(m_profile, m_settings);
            transaction.Commit();
        }
        ReportSettingsWriteFailure(check, this, tr("Unable to save the preferences to "));
    }
    // Sent after the transaction is over, so that handlers which read the settings again find them
    // written. The flag is cleared afterwards, and a later save without format changes stays
    // silent.
    if (m_formatChanged) emit FireApplySetting();
    m_formatChanged = false;
}

void DialogToolProperty::SetSettingsForTesting(const ToolSettings& record)
{
    // Takes the same path as a load, except that the record comes from the caller.
    m_settings = record;
    RefreshControls();
}

void DialogToolProperty::OnLoadFileSetting()
{
    m_settings = LoadToolSettings(m_profile);
    RefreshControls();
}

void DialogToolProperty::OnResetFileSetting()
{
    // A default-constructed record is the set of defaults, and unsaved edits are dropped with the
    // old one. Saving before the refresh works because OnSaveFileSetting reads m_settings, not the
    // controls.
    m_settings = ToolSettings();
    OnSaveFileSetting();
    RefreshControls();
}

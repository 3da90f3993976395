/*
 * Shows the state of two motion planes side by side, one grid column each, with LEDs above
 * numbers. Cells are created once in BuildGrid and addressed by the Plane, Led and Number enums,
 * which also index the key, name and bit tables, so enums and tables must keep the same order.
 * ShowDataRecord decodes one block per plane into those cells, while SetPlanesVisible decides
 * which of them can be seen. The same arrays serve DragKeys, which maps a widget back to its
 * record key when m_drag reports one.
 */
#include "tools/monitor/viewer/panels/FormCoordGroup.h"

#include "tools/monitor/viewer/panels/LedPixmaps.h"
#include "tools/monitor/viewer/panels/PanelText.h"
#include "ui_FormCoordGroup.h"

#include <QEvent>
#include <QLabel>
#include <QSpacerItem>

namespace {

constexpr int kBlockSize = 12;
// Grid row of the last number: row 0 is the header, rows 1 to 4 the LEDs and rows 5 to 7 the
// numbers. It must follow kLeds and kNumbers if either changes.
constexpr int kFreeSpaceRow = 7;
// Status word bits of the four LEDs, in row order.
constexpr quint16 kLedBits[FormCoordGroup::kLeds] = {0x8000, 0x0020, 0x0010, 0x0008};

// Indexed by Plane. These are both the block names looked up in the record and the stems of the
// drag keys.
const char* const kPlaneKeys[FormCoordGroup::kPlanes] = {"Coordinated:SPlane",
                                                         "Coordinated:TPlane"};
// The leading colon lets an item be appended straight to a plane key, as in
// "Coordinated:SPlane:SegCount".
const char* const kNumberItems[FormCoordGroup::kNumbers] = {":SegCount", ":Distance", ":FreeSpace"};
// Object names of the cells: "Label" + plane letter + this.
const char* const kLedNames[FormCoordGroup::kLeds] = {"Move", "Slew", "Stop", "Final"};
const char* const kNumberNames[FormCoordGroup::kNumbers] = {"Seg", "Distance", "Free"};
const char* const kRowNames[] = {"label_3", "label_4", "label_5",       "label_6",
                                 "label_7", "label_8", "LabelFreeSpace"};

}  // namespace

// SetPlanesVisible comes last because it touches every header, LED and number that BuildGrid
// creates.
FormCoordGroup::FormCoordGroup(int type, bool showS, bool showT, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FormCoordGroup>()), m_type(type)
{
    m_ui->setupUi(this);
    BuildGrid();
    RetranslateUi();
    m_ui->GroupCoordinate->installEventFilter(this);
    SetPlanesVisible(showS, showT);
}

FormCoordGroup::~FormCoordGroup() = default;

QWidget* FormCoordGroup::GroupBox() const
{
    return m_ui->GroupCoordinate;
}

void FormCoordGroup::BuildGrid()
{
    QWidget* box = m_ui->GroupCoordinate;
    QGridLayout* grid = m_ui->gridLayout_2;
    // m_rowLabels is indexed by grid row, so entry 0 stays null and the zero-based name table is
    // read at row - 1.
    for (int row = 1; row <= kLeds + kNumbers; ++row) {
        m_rowLabels[row] = new QLabel(box);
        m_rowLabels[row]->setObjectName(QLatin1String(kRowNames[row - 1]));
        grid->addWidget(m_rowLabels[row], row, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int plane = 0; plane < kPlanes; ++plane) {
        const QString letter = plane == PlaneS ? QStringLiteral("S") : QStringLiteral("T");
        m_headers[plane] = new QLabel(box);
        m_headers[plane]->setObjectName(QStringLiteral("Label") + letter + QStringLiteral("Plane"));
        grid->addWidget(m_headers[plane], 0, 1 + plane, Qt::AlignCenter);
        for (int led = 0; led < kLeds; ++led) {
            m_leds[plane][led] = new QLabel(box);
            // Plane S with the first LED gives the object name "LabelSMove".
            m_leds[plane][led]->setObjectName(QStringLiteral("Label") + letter +
                                              QLatin1String(kLedNames[led]));
            LedPixmaps::SetUp(m_leds[plane][led]);
            grid->addWidget(m_leds[plane][led], 1 + led, 1 + plane, Qt::AlignCenter);
        }
        for (int number = 0; number < kNumbers; ++number) {
            auto* value = new QLabel(QStringLiteral("0"), box);
            value->setObjectName(QStringLiteral("Label") + letter +
                                 QLatin1String(kNumberNames[number]));
            value->setAlignment(Qt::AlignCenter);
            // The sample is the longest text a signed 32-bit distance can produce, 11 characters,
            // and is used for all the numbers.
            FixValueSize(value, QStringLiteral("-2147483648"));
            grid->addWidget(value, 1 + kLeds + number, 1 + plane, Qt::AlignCenter);
            m_numbers[plane][number] = value;
        }
    }
    // An expanding spacer in row 8 takes up spare height, so the rows above stay together at the
    // top.
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                  kFreeSpaceRow + 1, 0);
    // Type 4 has no free space row. The row label is hidden here alone, since SetPlanesVisible
    // does not touch row labels.
    if (m_type == 4) {
        m_rowLabels[kFreeSpaceRow]->hide();
        m_numbers[PlaneS][NumberFree]->hide();
        m_numbers[PlaneT][NumberFree]->hide();
    }
}

void FormCoordGroup::SetPlanesVisible(bool showS, bool showT)
{
    m_showS = showS;
    m_showT = showT;
    const bool shown[kPlanes] = {showS, showT};
    for (int plane = 0; plane < kPlanes; ++plane) {
        m_headers[plane]->setVisible(shown[plane]);
        for (QLabel* led : m_leds[plane])
            led->setVisible(shown[plane]);
        // The type 4 condition is repeated here because setVisible(true) would otherwise bring
        // back the free space value hidden by BuildGrid.
        for (int number = 0; number < kNumbers; ++number)
            m_numbers[plane][number]->setVisible(shown[plane] &&
                                                 !(m_type == 4 && number == NumberFree));
    }
}

void FormCoordGroup::ShowDataRecord(QString prefix, const ViewerFieldTable& table,
                                    const QByteArray& record)
{
    // Hidden planes are updated too, so a plane made visible later already shows the values of the
    // last record.
    for (int plane = 0; plane < kPlanes; ++plane) {
        const RecordBlock block(prefix, table, record, QLatin1String(kPlaneKeys[plane]),
                                kBlockSize);
        // Block layout as read here: segment count at byte 0, status at 2, signed distance at 4,
        // free space at 8. A status of 0x8020 sets the Moving and Slewing LEDs and clears the
        // other two.
        const quint16 status = block.Word(2);
        for (int led = 0; led < kLeds; ++led)
            LedPixmaps::Show(m_leds[plane][led], status & kLedBits[led]);
        SetTextIfChanged(m_numbers[plane][NumberSegment], QString::number(block.Word(0)));
        SetTextIfChanged(m_numbers[plane][NumberDistance], QString::number(block.SignedLong(4)));
        SetTextIfChanged(m_numbers[plane][NumberFree], QString::number(block.Word(8)));
    }
}

// Finds the key for a widget: the box gives both planes, a header its whole plane, and a cell one
// item. All four LEDs share the ":Status" key because their bits come from the same word. Row
// labels match nothing and give an empty string, which eventFilter takes as no drag.
QString FormCoordGroup::DragKeys(const QWidget* child) const
{
    if (child == m_ui->GroupCoordinate)
        return JoinKeys({QLatin1String(kPlaneKeys[PlaneS]), QLatin1String(kPlaneKeys[PlaneT])});
    for (int plane = 0; plane < kPlanes; ++plane) {
        const QString planeKey = QLatin1String(kPlaneKeys[plane]);
        if (child == m_headers[plane]) return planeKey;
        for (QLabel* led : m_leds[plane])
            if (child == led) return planeKey + QStringLiteral(":Status");
        for (int number = 0; number < kNumbers; ++number)
            if (child == m_numbers[plane][number])
                return planeKey + QLatin1String(kNumberItems[number]);
    }
    return QString();
}

bool FormCoordGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->GroupCoordinate) {
        if (QWidget* child = m_drag.Filter(m_ui->GroupCoordinate, event)) {
            const QString keys = DragKeys(child);
            if (!keys.isEmpty()) emit FireStartDragMap(keys);
        }
    }
    // The event goes on to the base class even after a drag signal, so this filter does not
    // swallow it itself.
    return QWidget::eventFilter(watched, event);
}

void FormCoordGroup::RetranslateUi()
{
    static const char* const rows[] = {"Moving",  "Slewing",  "Stopping",  "Final Decel",
                                       "Segment", "Distance", "Free Space"};
    for (int row = 1; row <= kLeds + kNumbers; ++row)
        m_rowLabels[row]->setText(tr(rows[row - 1]));
    m_headers[PlaneS]->setText(tr("S Plane"));
    m_headers[PlaneT]->setText(tr("T Plane"));
}

void FormCoordGroup::changeEvent(QEvent* event)
{
    // Rebuilds texts only; the LEDs and numbers keep what the last record gave them.
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        RetranslateUi();
    }
    QWidget::changeEvent(event);
}

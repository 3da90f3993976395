/*
 * Builds the digital and analog parts of an I/O panel as Qt grids and shows or hides their rows.
 * Each constructor creates a layout without a parent and fills it, leaving the widgets that change
 * later in the public members. The visibility methods then work on those members and leave the
 * grid positions alone.
 */
#include "tools/monitor/viewer/panels/IoChannelGrids.h"

#include "tools/monitor/viewer/panels/FormIoPanel.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>

namespace {

constexpr int kAcrossSpacing = 6;
constexpr int kDownSpacing = 2;
constexpr int kAnalogSpacing = 2;
constexpr int kAnalogColumns = 5;

QFrame* Line(QFrame::Shape shape, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

// Row 0 holds the headings, row 1 the two number panels, and bank b sits in row 2 + b, so bank 3
// is in row 5. bankCount may be at most kMaxBanks, the size of the arrays.
DigitalBankGrid::DigitalBankGrid(QWidget* box, int bankCount, int firstNumber)
    : layout(new QGridLayout), banks(bankCount)
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(kAcrossSpacing);
    layout->setVerticalSpacing(kDownSpacing);
    layout->addWidget(new QLabel(QStringLiteral("Digital Inputs"), box), 0, 1, Qt::AlignCenter);
    layout->addWidget(new QLabel(QStringLiteral("Digital Outputs"), box), 0, 2, Qt::AlignCenter);
    // The panels are made without a parent; the layout gives them one when it is installed in a
    // widget.
    layout->addWidget(new FormIoPanel(true, firstNumber), 1, 1);
    layout->addWidget(new FormIoPanel(true, firstNumber), 1, 2);
    for (int bank = 0; bank < banks; ++bank) {
        bankLabels[bank] = new QLabel(QString::number(bank), box);
        inputs[bank] = new FormIoPanel(false, 0);
        inputs[bank]->SetInverted(true);
        outputs[bank] = new FormIoPanel(false, 0);
        layout->addWidget(bankLabels[bank], 2 + bank, 0);
        layout->addWidget(inputs[bank], 2 + bank, 1);
        layout->addWidget(outputs[bank], 2 + bank, 2);
    }
}

// A count of 0 hides each bank, and a count above banks simply shows those that exist. The
// headings and the number row are not touched.
void DigitalBankGrid::SetBanksVisible(int count)
{
    for (int bank = 0; bank < banks; ++bank) {
        bankLabels[bank]->setVisible(bank < count);
        inputs[bank]->setVisible(bank < count);
        outputs[bank]->setVisible(bank < count);
    }
}

// Channel c has its values in row 2 + 2c and its line one row above, so channel 3 uses rows 8 and
// 7. Columns 0, 2 and 4 hold label, input and output, columns 1 and 3 the vertical lines.
AnalogChannelGrid::AnalogChannelGrid(QWidget* box, int channelCount)
    : layout(new QGridLayout), channels(channelCount)
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kAnalogSpacing);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // Each widget must go in through this helper, because SetVisible walks m_widgets; one added
    // straight to the layout would stay visible when the grid is hidden.
    const auto add = [&](QWidget* widget, int row, int column, int columnSpan = 1,
                         Qt::Alignment alignment = {}) {
        layout->addWidget(widget, row, column, 1, columnSpan, alignment);
        m_widgets.append(widget);
    };
    inputsHeader = new QLabel(QStringLiteral("Analog Inputs"), box);
    outputsHeader = new QLabel(QStringLiteral("Analog Outputs"), box);
    add(inputsHeader, 0, 2, 1, Qt::AlignCenter);
    add(outputsHeader, 0, 4, 1, Qt::AlignCenter);
    add(Line(QFrame::VLine, box), 0, 1);
    add(Line(QFrame::VLine, box), 0, 3);
    // Room for five digits, so that a value growing from 0 to 65535 does not widen its column.
    const int valueWidth = box->fontMetrics().horizontalAdvance(QStringLiteral("65535"));
    for (int channel = 0; channel < channels; ++channel) {
        const int row = 2 + 2 * channel;
        add(Line(QFrame::HLine, box), row - 1, 0, kAnalogColumns);
        channelLabels[channel] =
            new QLabel(QStringLiteral("Channel ") + QString::number(channel), box);
        inputs[channel] = new QLabel(QStringLiteral("0"), box);
        outputs[channel] = new QLabel(QStringLiteral("0"), box);
        for (QLabel* label : {channelLabels[channel], inputs[channel], outputs[channel]})
            label->setAlignment(right);
        inputs[channel]->setMinimumWidth(valueWidth);
        outputs[channel]->setMinimumWidth(valueWidth);
        add(channelLabels[channel], row, 0, 1, right);
        add(inputs[channel], row, 2, 1, right);
        add(outputs[channel], row, 4, 1, right);
        add(Line(QFrame::VLine, box), row, 1);
        add(Line(QFrame::VLine, box), row, 3);
    }
}

// Goes widget by widget, since a Qt layout has no visibility of its own.
void AnalogChannelGrid::SetVisible(bool visible)
{
    for (QWidget* widget : m_widgets)
        widget->setVisible(visible);
}

#pragma once

#include <QList>

class FormIoPanel;
class QGridLayout;
class QLabel;
class QWidget;

// The digital part of the remote-I/O and single-axis "IO Ports" panels: a header row, a row
// of channel numbers, then per bank its label, its input row (inverted: a clear input shows
// green) and its output row. No margin, spacing 6 across and 2 down.
class DigitalBankGrid
{
public:
    static constexpr int kMaxBanks = 8;

    DigitalBankGrid(QWidget* box, int banks, int firstNumber);

    // Shows the label and both rows of the banks below count, hides the others.
    void SetBanksVisible(int count);

    QGridLayout* layout = nullptr;
    int banks = 0;
    QLabel* bankLabels[kMaxBanks] = {};
    FormIoPanel* inputs[kMaxBanks] = {};
    FormIoPanel* outputs[kMaxBanks] = {};
};

// The analog part of the same panels: "Analog Inputs" and "Analog Outputs" over one row per
// channel ("Channel c", input value, output value), with lines between rows and columns.
class AnalogChannelGrid
{
public:
    static constexpr int kMaxChannels = 8;

    AnalogChannelGrid(QWidget* box, int channels);

    void SetVisible(bool visible);

    QGridLayout* layout = nullptr;
    int channels = 0;
    QLabel* inputsHeader = nullptr;
    QLabel* outputsHeader = nullptr;
    QLabel* channelLabels[kMaxChannels] = {};
    QLabel* inputs[kMaxChannels] = {};
    QLabel* outputs[kMaxChannels] = {};

private:
    QList<QWidget*> m_widgets;  // every widget of the grid, lines included
};

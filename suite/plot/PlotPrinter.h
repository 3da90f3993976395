#pragma once
// Prints an area of a window as both plots do: a printer at screen resolution, Letter paper in
// landscape with half-inch margins, a print dialog titled "Print Document"; once accepted, the
// area is laid out to the page rectangle, rendered with its background and children, and given
// back its geometry.
#include <QWidget>
#include <functional>

class QPrinter;

class PlotPrinter
{
public:
    // Shows the dialog for the printer; true when the user accepted it. Tests replace it to
    // print to a file without a dialog.
    using DialogStep = std::function<bool(QPrinter& printer, QWidget* parent)>;

    static constexpr double kMarginInch = 0.5;

    PlotPrinter();

    void SetDialogStep(DialogStep step) { m_dialogStep = std::move(step); }

    // Prints area; false when the dialog was cancelled or printing could not start.
    bool Print(QWidget* area, QWidget* dialogParent);

    // The standard dialog step: QPrintDialog titled "Print Document".
    static bool RunPrintDialog(QPrinter& printer, QWidget* parent);

private:
    DialogStep m_dialogStep;
};

/*
 * Runs one print from page setup through the dialog to rendering the widget, which is resized to
 * the page meanwhile. The dialog step is replaceable, and each early return comes before the
 * widget is touched.
 */
#include "plot/PlotPrinter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

PlotPrinter::PlotPrinter() : m_dialogStep(&PlotPrinter::RunPrintDialog) {}

bool PlotPrinter::RunPrintDialog(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Print Document"));
    return dialog.exec() == QDialog::Accepted;
}

bool PlotPrinter::Print(QWidget* area, QWidget* dialogParent)
{
    if (area == nullptr) return false;
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageMargins(QMarginsF(kMarginInch, kMarginInch, kMarginInch, kMarginInch),
                           QPageLayout::Inch);
    // An empty step counts as a cancelled dialog.
    if (!m_dialogStep || !m_dialogStep(printer, dialogParent)) return false;

    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // The area takes the page's size for the print and its own geometry back afterwards.
    const QRect saved = area->geometry();
    // Read only after the dialog, where the user may have changed paper or orientation.
    const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
    area->setGeometry(QRect(saved.topLeft(), page.size()));
    // The empty region stands for the whole widget.
    area->render(&painter, QPoint(), QRegion(),
                 QWidget::DrawWindowBackground | QWidget::DrawChildren);
    area->setGeometry(saved);
    painter.end();
    return true;
}

/*
 * Shows a local help page for the radio button clicked and turns the checked button into a method
 * number when Select is pressed. There are no connect calls for the on_..._clicked slots because
 * setupUi connects them by object name, so renaming a widget or a slot on its own cuts the link.
 * The constructor loads the style sheet before it opens the first page.
 */
#include "tools/tuner/panels/TunerHome.h"

#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtGui/QTextCharFormat>
#include <QtWidgets/QButtonGroup>

#include "data/TervoDataDir.h"
#include "ui_TunerHome.h"

namespace {

const char kHelpFolder[] = "doc";
const char kStyleSheet[] = "TunerStyle.css";

}  // namespace

TunerHome::TunerHome(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::TunerHome>())
{
    m_ui->setupUi(this);

    QTextCharFormat format = m_ui->BrowserTunerInfo->currentCharFormat();
    format.setFontFamily(font().family());
    format.setFontPointSize(font().pointSizeF());
    m_ui->BrowserTunerInfo->setCurrentCharFormat(format);
    LoadStyleSheet();

    m_methods = new QButtonGroup(this);
    m_methods->setExclusive(true);
    m_methods->addButton(m_ui->RadioCrossover);
    m_methods->addButton(m_ui->RadioIterative);
    m_methods->addButton(m_ui->RadioFollower);
    m_methods->addButton(m_ui->RadioManual);

    // click() emits clicked as a real press would, so the Crossover page opens at once; setChecked
    // would only move the mark.
    m_ui->RadioCrossover->click();
}

TunerHome::~TunerHome() = default;

QString TunerHome::HelpFolder()
{
    QDir folder(TervoDataDir());
    if (folder.exists(QLatin1String(kHelpFolder))) folder.cd(QLatin1String(kHelpFolder));
    return folder.absolutePath();
}

void TunerHome::LoadStyleSheet()
{
    QFile file(HelpFolder() + QLatin1Char('/') + QLatin1String(kStyleSheet));
    // Without a readable style sheet the pages still open, in the browser's default style.
    if (!file.open(QIODevice::ReadOnly)) return;
    QByteArray bytes = file.readAll();
    file.close();
    // Only the text before the first NUL byte counts: with a NUL at index 4, four bytes remain.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) bytes.truncate(nul);
    const QString styleSheet = QString::fromLatin1(bytes);
    // A document applies its default style sheet only to HTML set afterwards, so this has to
    // precede ShowHelpPage.
    if (!styleSheet.isEmpty()) m_ui->BrowserTunerInfo->document()->setDefaultStyleSheet(styleSheet);
}

void TunerHome::ShowHelpPage(const QString& page)
{
    const QString path = QDir(HelpFolder()).absoluteFilePath(page);
    m_ui->BrowserTunerInfo->setSource(QUrl::fromLocalFile(path));
}

void TunerHome::on_ButtonSelect_clicked()
{
    if (m_ui->RadioCrossover->isChecked())
        emit FireSelectTuner(1);
    else if (m_ui->RadioIterative->isChecked())
        emit FireSelectTuner(2);
    else if (m_ui->RadioFollower->isChecked())
        emit FireSelectTuner(3);
    else if (m_ui->RadioManual->isChecked())
        emit FireSelectTuner(4);
}

void TunerHome::on_RadioManual_clicked()
{
    ShowHelpPage(QStringLiteral("tuner_manual.html"));
}

void TunerHome::on_RadioFollower_clicked()
{
    ShowHelpPage(QStringLiteral("tuner_curve.html"));
}

void TunerHome::on_RadioIterative_clicked()
{
    ShowHelpPage(QStringLiteral("tuner_general.html"));
}

void TunerHome::on_RadioCrossover_clicked()
{
    ShowHelpPage(QStringLiteral("tuner_crossover.html"));
}

void TunerHome::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
}

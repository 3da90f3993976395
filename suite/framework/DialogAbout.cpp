#include "framework/DialogAbout.h"

#include "framework/ProductInfo.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// The title line is this many points larger than the label's default font.
constexpr int kTitlePointIncrease = 2;
}  // namespace

DialogAbout::DialogAbout(QWidget* parent) : QDialog(parent)
{
    // A title bar and no window buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("About"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(ProductInfo::NameAndVersion(), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSize(titleFont.pointSize() + kTitlePointIncrease);
    title->setFont(titleFont);
    auto* notice = new QLabel(ProductInfo::Notice(), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(title);
    layout->addWidget(notice);
    layout->addWidget(buttons);
}

/*
 * Reads the display texts of a profile's saved connections and draws such texts as label rows in a
 * grid. The two functions share no state: the caller keeps the texts and the label list, and
 * passes that list back on each redraw.
 */
#include "shell/dialogs/ConnectionPreview.h"

#include "settings/SettingsAccess.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

namespace {

constexpr int kTabColumn = 0;
constexpr int kTextColumn = 1;

QString Translate(const char* text)
{
    return QCoreApplication::translate("ConnectionPreview", text);
}

}  // namespace

QStringList ProfileConnectionDisplays(const QString& group)
{
    SettingsAccess settings;
    settings.beginGroup(group);
    QStringList displays;
    const int count = settings.beginReadArray(QStringLiteral("Connections"));
    for (int index = 0; index < count; ++index) {
        settings.setArrayIndex(index);
        displays.append(settings.value(QStringLiteral("ConnectDisplay")).toString().trimmed());
    }
    settings.endArray();
    return displays;
}

void ShowConnectionPreview(QGridLayout* layout, QList<QLabel*>& labels, const QStringList& texts,
                           bool connected)
{
    // Deleting a label also takes it out of the layout, so the rows can start at 0 again. The list
    // must hold just the labels made here.
    qDeleteAll(labels);
    labels.clear();
    QWidget* owner = layout->parentWidget();
    for (int index = 0; index < texts.size(); ++index) {
        const QString text = texts.at(index);
        auto* tab = new QLabel(Translate("Tab %1:").arg(index + 1), owner);
        // With "A" and "" the rows read "Tab 1: A" and "Tab 2: Disconnected"; when connected is
        // false both read "Disconnected", but the row count stays.
        auto* display =
            new QLabel(connected && !text.isEmpty() ? text : Translate("Disconnected"), owner);
        layout->addWidget(tab, index, kTabColumn);
        layout->addWidget(display, index, kTextColumn);
        labels << tab << display;
    }
}

#pragma once
// The dialog in which the user gives a BOOTP controller its address: it shows the interface
// on which the request came in and lets the user type only addresses of that interface's
// network (the octets the netmask fixes are copied and read-only).

#include "shell/connection/NetInterfaceEntry.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;

namespace Ui {
class DialogAssignIp;
}

class DialogAssignIp : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kOctets = 4;

    explicit DialogAssignIp(NetInterfaceEntry entry, QWidget* parent = nullptr);
    ~DialogAssignIp() override;

    // The four controller fields joined by '.'.
    QString GetAddress() const;

public slots:
    void OnIpChanged(const QString& unused = QString());

protected:
    void changeEvent(QEvent* event) override;

private:
    void LoadInterface(const QStringList& address, const QStringList& netmask);
    QLineEdit* IpField(int index) const;
    QPushButton* OkButton() const;

    std::unique_ptr<Ui::DialogAssignIp> m_ui;  // the form
};

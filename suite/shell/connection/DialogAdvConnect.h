#pragma once
// The dialog that composes a connection string from controls (transport, address, baud rate,
// PCI device, secondary-channel options) and shows it as text. Advanced mode adjusts the row
// the browser chose and accepts with "Connect"; bookmark mode names a connection and reports
// "Save" and "Delete" through its two signals. It never talks to the service.

#include "shell/connection/ConnectionSelection.h"

#include <QButtonGroup>
#include <QDialog>
#include <QStringList>

#include <memory>

class QAbstractButton;
class QComboBox;

namespace Ui {
class DialogAdvConnect;
}

class DialogAdvConnect : public QDialog
{
    Q_OBJECT

public:
    enum Mode {
        MODE_ADVANCED = 0,
        MODE_BOOKMARK = 1
    };

    explicit DialogAdvConnect(int mode, QWidget* parent = nullptr);
    ~DialogAdvConnect() override;

    void InitForAdvanced(const QStringList& serialPorts, const QStringList& pciDevices,
                         const QString& connection);
    void InitForBookmark(const QStringList& serialPorts, const QStringList& pciDevices,
                         const ConnectionSelection& record);
    // The choice once the dialog was accepted; server host and name are left to the browser.
    ConnectionSelection GetSelection() const;

signals:
    void FireAddBookmark(QString name, QString location, QString connection, bool commLog);
    void FireDelBookmark(QString name);

public slots:
    void OnConnTypeChanged(QAbstractButton* button);
    void OnEventSettingChanged(bool unused = false);

private slots:
    void on_EditBookmark_textChanged(const QString& text);
    void on_EditConnection_textChanged(const QString& text);
    void on_EditIp_textChanged(const QString& text);
    void on_ComboNetType_currentIndexChanged(int index);
    void on_ComboSerial_currentIndexChanged(int index);
    void on_ComboBaud_currentIndexChanged(int index);
    void on_ComboPci_currentIndexChanged(int index);
    void on_ButtonBookmark_clicked();
    void on_ButtonDelete_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Writes the serial text from the two serial boxes. Deliberately not a slot: no signal of
    // the combo box reaches it; the serial slots and the transport switch call it.
    void on_ComboSerial_textChanged(const QString& unused);
    void ApplyMode();
    void FillDeviceLists(const QStringList& serialPorts, const QStringList& pciDevices);
    void LoadConnection(const QString& connection);
    // Hides the transport controls that a loaded string fixes.
    void HideFixedTransport(const QString& connection);
    void ChooseTransport(QAbstractButton* button);
    void WriteEthernetText();
    void UpdateConnectButton(const QString& text);
    void ApplyOptionsFromText(const QString& text);
    static void SelectItem(QComboBox* combo, const QString& text);

    std::unique_ptr<Ui::DialogAdvConnect> m_ui;  // the form
    int m_mode;
    QButtonGroup m_transports;
    bool m_loading = false;  // the text is being copied into the controls: they leave it alone
};

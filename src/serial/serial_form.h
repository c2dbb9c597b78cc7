// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "serial/link_view.h"

#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class TSerial_Form;
}

namespace rt {

class PortOpener;
class PortWatch;
struct Language;

// The port dialog: port number, rate and parity; OK opens the chosen port, Cancel hides the dialog.
class TSerial_Form : public QDialog, public PortDialogView {
    Q_OBJECT
public:
    // `opener` says what each COMn stands for right now.
    TSerial_Form(PortOpener& opener, const Language& lang, QWidget* parent = nullptr);
    ~TSerial_Form() override;

    Ui::TSerial_Form* ui() const { return ui_.get(); }

    // PortDialogView: the fields as the link reads them, the selected index (-1 when nothing is
    // selected); an index outside a list leaves the field without a selection and with an empty text.
    int portFieldIndex() const override;
    QString portFieldText() const override;
    int baudFieldIndex() const override;
    int parityFieldIndex() const override;
    void selectPortField(int index) override;
    void selectBaudField(int index) override;
    void selectParityField(int index) override;
    void closePortDialog() override;
    // The name the selected item stands for (the empty ninth: COM9).
    QString portFieldName() const override;
    // A name the list lacks, also once read again where it lists the system's ports, leaves the
    // selection as it is.
    void selectPortName(const QString& name) override;

    // Puts beside each port item the device its name stands for right now, and what it is (also
    // the item's tooltip); done when the dialog is shown and, while it is shown, whenever devices come
    // or go. The chosen adapter stays chosen where it now stands; when it is gone the selection stays on
    // its number, and the note under the list says what that number names now.
    // Where the system names the ports (PortOpener::systemNames), the items are the ports present, in
    // number order; the chosen one stays listed while it is gone, without a device, and with no port
    // present the note says so.
    void refreshPorts();

    // The adapter of the port opened last: chosen again each time the dialog is shown, at whatever
    // number it then stands. Where it is not present, the selection stays as it is.
    void keepAdapter(const QString& adapter);
    // What the note under the list says: empty, or that the chosen number names another adapter now.
    QString portNote() const;
    // Whether the list follows the devices now (only while the dialog is shown).
    bool watchingPorts() const;

signals:
    void Button1Click();  // OpenChosenPort
    // The list has been read again (the devices behind the port names may have changed).
    void portsRefreshed();

public slots:
    void Button2Click();  // hides the dialog

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString itemName(int index) const;
    QStringList itemNames() const;
    // Where the system names the ports: the ports present now and the chosen one are the items.
    void listSystemPorts();
    // Puts `names` in the list as its items; the selection stays on its name, if listed.
    void setPortItems(const QStringList& names);
    // What each item stands for now: its adapter, its device, its tooltip.
    void describeItems();
    void showCurrentPortTip();
    // The user picked item `index`: what it names now is the choice.
    void portActivated(int index);
    // Shows the note under the list, the dialog as much taller as the note needs; hides it when empty.
    void placeNote(const QString& note);

    std::unique_ptr<Ui::TSerial_Form> ui_;
    PortOpener& opener_;
    const Language& lang_;
    std::unique_ptr<PortWatch> watch_;
    QStringList adapters_;   // behind each item at the last refresh
    int presentPorts_ = 0;   // where the system names the ports: how many were present at the last look
    QString keptAdapter_;    // of the port opened last
    QString chosenAdapter_;  // of the item chosen, followed while the dialog is shown
    QSize designedSize_;
    int designedButtonY_ = 0;
};

} // namespace rt

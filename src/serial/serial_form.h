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

    // Puts beside each port item the device its name stands for right now, and what it is (also
    // the item's tooltip); done each time the dialog is shown, so a renumbering after a plug shows.
    void refreshPorts();

signals:
    void Button1Click();  // OpenChosenPort

public slots:
    void Button2Click();  // hides the dialog

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showCurrentPortTip();

    std::unique_ptr<Ui::TSerial_Form> ui_;
    PortOpener& opener_;
    const Language& lang_;
    QStringList portTips_;
};

} // namespace rt

#pragma once
#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class TSerial_Form;
}

namespace rt {

class PortOpener;
class SerialLink;
struct Language;

// The port dialog: port number, rate and parity; OK opens the chosen port, Cancel hides the dialog.
class TSerial_Form : public QDialog {
    Q_OBJECT
public:
    explicit TSerial_Form(QWidget* parent = nullptr);
    ~TSerial_Form() override;

    Ui::TSerial_Form* ui() const { return ui_.get(); }

    // The link whose OpenChosenPort runs on OK, and the opener that says what each COMn stands for.
    void attach(SerialLink& link, PortOpener& opener, const Language& lang);

    // The fields as the link reads them: the selected index, -1 when nothing is selected.
    int portIndex() const;
    QString portText() const;
    int baudIndex() const;
    int parityIndex() const;
    // An index outside a list leaves the field without a selection and with an empty text.
    void selectPort(int index);
    void selectBaud(int index);
    void selectParity(int index);

    // Puts on each port item a tooltip with the device its name stands for right now.
    void refreshPortTips();

public slots:
    void Button1Click();  // OpenChosenPort
    void Button2Click();  // hides the dialog

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showCurrentPortTip();

    std::unique_ptr<Ui::TSerial_Form> ui_;
    SerialLink* link_ = nullptr;
    PortOpener* opener_ = nullptr;
    const Language* lang_ = nullptr;
    QStringList portTips_;
};

} // namespace rt

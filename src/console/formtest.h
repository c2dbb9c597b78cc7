#pragma once
#include <QWidget>
#include <memory>

namespace Ui {
class TFormTest;
}

namespace rt {

// The register and transmitter test console window. Its close box hides it.
class TFormTest : public QWidget {
    Q_OBJECT
public:
    explicit TFormTest(QWidget* parent = nullptr);
    ~TFormTest() override;

    Ui::TFormTest* ui() const { return ui_.get(); }

public slots:
    void Button1Click();  // start test
    void Button2Click();  // ReadAll
    void Button3Click();  // ReadOne
    void Button4Click();  // WriteOne
    void Button5Click();  // end test
    void Button6Click();  // transmit frequency

private:
    std::unique_ptr<Ui::TFormTest> ui_;
};

} // namespace rt

#pragma once
#include "console/console_view.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TFormTest;
}

namespace rt {

class TestConsole;

// The register and transmitter test console window. Its close box hides it.
class TFormTest : public QWidget, public ConsoleView {
    Q_OBJECT
public:
    explicit TFormTest(QWidget* parent = nullptr);
    ~TFormTest() override;

    Ui::TFormTest* ui() const { return ui_.get(); }

    // The console the buttons run; until then (and after detach) they do nothing.
    void attach(TestConsole& console) { console_ = &console; }
    void detach() { console_ = nullptr; }

    // ConsoleView
    QString edit2Text() const override;
    QString edit3Text() const override;
    QString edit4Text() const override;
    void setEditDisText(const QString& text) override;
    void setEditDisColour(ReplyColour colour) override;
    void setMemo1Text(const QString& text) override;
    void beginBusy() override;
    void endBusy() override;

public slots:
    void Button1Click();  // start test
    void Button2Click();  // ReadAll
    void Button3Click();  // ReadOne
    void Button4Click();  // WriteOne
    void Button5Click();  // end test
    void Button6Click();  // transmit frequency

private:
    std::unique_ptr<Ui::TFormTest> ui_;
    TestConsole* console_ = nullptr;
    int busy_ = 0;  // override cursors set by beginBusy and not yet restored
};

} // namespace rt

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "console/console_view.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TFormTest;
}

namespace rt {

// The register and transmitter test console window. Its close box hides it. Its buttons' clicks are
// signals named after their handlers; App connects them to the console.
class TFormTest : public QWidget, public ConsoleView {
    Q_OBJECT
public:
    explicit TFormTest(QWidget* parent = nullptr);
    ~TFormTest() override;

    Ui::TFormTest* ui() const { return ui_.get(); }

    // ConsoleView
    QString edit2Text() const override;
    QString edit3Text() const override;
    QString edit4Text() const override;
    void setEditDisText(const QString& text) override;
    void setEditDisColour(ReplyColour colour) override;
    void setMemo1Text(const QString& text) override;
    void beginBusy() override;
    void endBusy() override;

signals:
    void Button1Click();  // start test
    void Button2Click();  // ReadAll
    void Button3Click();  // ReadOne
    void Button4Click();  // WriteOne
    void Button5Click();  // end test
    void Button6Click();  // transmit frequency

private:
    std::unique_ptr<Ui::TFormTest> ui_;
    int busy_ = 0;  // override cursors set by beginBusy and not yet restored
};

} // namespace rt

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>
#include <QUrl>
#include <memory>

namespace Ui {
class TFormManual;
}

namespace rt {

// The user manual, shipped inside the program in both languages. Shown modeless like the About box;
// Close, Escape and the close box hide it, and it opens again where it was left.
class TFormManual : public QDialog {
    Q_OBJECT
public:
    explicit TFormManual(QWidget* parent = nullptr);
    ~TFormManual() override;

    Ui::TFormManual* ui() const { return ui_.get(); }

    // The manual's first page in the given language.
    static QUrl ManualUrl(bool english);

public slots:
    // Shows the manual in the given language, or brings it to the front when it is up already.
    void showManual(bool english);
    void Button_ContentsClick();
    void Button_CloseClick();

private:
    std::unique_ptr<Ui::TFormManual> ui_;
    bool placed_ = false;
};

} // namespace rt

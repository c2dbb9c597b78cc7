// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class TForm2;
}

namespace rt {

// The language window: the application's main window until the language is chosen.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    Ui::TForm2* ui() const { return ui_.get(); }
    bool chineseChecked() const;
    // Checks the radio button of a language (the other one is unchecked).
    void checkLanguage(bool english);

signals:
    // BitBtn1, the OK button (also Enter, as the default button).
    void okClicked();
    // The user closed the window with its close box.
    void closedByUser();

protected:
    void closeEvent(QCloseEvent* event) override;

public slots:
    // Escape must not hide the window: it would leave the program without any visible window.
    void reject() override {}

private:
    std::unique_ptr<Ui::TForm2> ui_;
};

} // namespace rt

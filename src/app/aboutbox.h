// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class TAboutBox;
}

namespace rt {

// The About box: shown modeless, hidden by OK or its close box, shown again any number of times.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    Ui::TAboutBox* ui() const { return ui_.get(); }

public slots:
    // Makes the box visible; while it is visible this changes nothing.
    void showAbout();
    void OKButtonClick();

private:
    std::unique_ptr<Ui::TAboutBox> ui_;
    bool placed_ = false;
};

} // namespace rt

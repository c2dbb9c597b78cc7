// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "radio/engine.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TForm_Progress;
}

namespace rt {

// The progress window of a radio read or write. Only the code that showed it closes it.
class TForm_Progress : public QWidget, public ProgressView {
    Q_OBJECT
public:
    explicit TForm_Progress(QWidget* parent = nullptr);
    ~TForm_Progress() override;

    Ui::TForm_Progress* ui() const { return ui_.get(); }

    // The window is shown centred over this one (the language window, also after it is hidden).
    void setAnchor(QWidget* anchor) { anchor_ = anchor; }

    // ProgressView
    void setProgressCaption(const QString& caption) override;
    void setProgressLabel(const QString& text) override;   // Label1
    void setProgressMax(int max) override;                 // ProgressBar1's maximum
    void setProgressPosition(int position) override;       // ProgressBar1's position
    void setProgressPort(const QString& text) override;    // Label_Port
    void showProgress() override;                          // modeless
    void closeProgress() override;                         // hides it

    int position() const;
    int max() const;

signals:
    // Button_Cancel, the Escape key, or the window manager's close.
    void Button_CancelClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TForm_Progress> ui_;
    QWidget* anchor_ = nullptr;
};

} // namespace rt

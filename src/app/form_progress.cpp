// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/form_progress.h"

#include "ui_form_progress.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace rt {

TForm_Progress::TForm_Progress(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TForm_Progress>())
{
    ui_->setupUi(this);
    // A title bar without any button: no system menu, no close box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(size());
    ui_->Label1->setFixedWidth(229);
    ui_->Label_Port->setFixedWidth(229);
    connect(ui_->Button_Cancel, &QPushButton::clicked, this, &TForm_Progress::Button_CancelClick);
}

TForm_Progress::~TForm_Progress() = default;

void TForm_Progress::setProgressCaption(const QString& caption) { setWindowTitle(caption); }
void TForm_Progress::setProgressLabel(const QString& text) { ui_->Label1->setText(text); }
void TForm_Progress::setProgressMax(int max) { ui_->ProgressBar1->setMaximum(max); }
void TForm_Progress::setProgressPosition(int position) { ui_->ProgressBar1->setValue(position); }
void TForm_Progress::setProgressPort(const QString& text) { ui_->Label_Port->setText(text); }
int TForm_Progress::position() const { return ui_->ProgressBar1->value(); }
int TForm_Progress::max() const { return ui_->ProgressBar1->maximum(); }

void TForm_Progress::showProgress()
{
    if (anchor_ && !isVisible()) {
        QRect frame = frameGeometry();
        frame.moveCenter(anchor_->frameGeometry().center());
        move(frame.topLeft());
    }
    show();
    // It takes the keyboard, so that Escape stops what the user just started.
    raise();
    activateWindow();
}

void TForm_Progress::closeProgress() { hide(); }

void TForm_Progress::closeEvent(QCloseEvent* event)
{
    // Only the engine closes it; a close asked by the user (Alt+F4, the window manager's menu) is a
    // request to stop, which ends in that.
    event->ignore();
    if (isVisible())
        emit Button_CancelClick();
}

void TForm_Progress::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit Button_CancelClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace rt

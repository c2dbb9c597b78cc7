#include "app/form_progress.h"

#include "ui_form_progress.h"

#include <QCloseEvent>

namespace rt {

TForm_Progress::TForm_Progress(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TForm_Progress>())
{
    ui_->setupUi(this);
    // A title bar without any button: no system menu, no close box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(size());
    ui_->Label1->setFixedWidth(229);
}

TForm_Progress::~TForm_Progress() = default;

void TForm_Progress::setProgressCaption(const QString& caption) { setWindowTitle(caption); }
void TForm_Progress::setProgressLabel(const QString& text) { ui_->Label1->setText(text); }
void TForm_Progress::setProgressMax(int max) { ui_->ProgressBar1->setMaximum(max); }
void TForm_Progress::setProgressPosition(int position) { ui_->ProgressBar1->setValue(position); }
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
}

void TForm_Progress::closeProgress() { hide(); }

void TForm_Progress::closeEvent(QCloseEvent* event)
{
    // The user cannot close it (Alt+F4, the window manager's menu).
    event->ignore();
}

} // namespace rt

// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/formtest.h"

#include "ui_formtest.h"

#include <QApplication>
#include <QPushButton>

namespace rt {

TFormTest::TFormTest(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TFormTest>())
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint);
    // Locks the window to the size the designer form has after setupUi, so it cannot be resized.
    setFixedSize(size());
    // The buttons are narrow for their texts: the small 11-pixel face keeps "ReadOne" and "WriteOne" inside.
    for (QPushButton* b : {ui_->Button1, ui_->Button3, ui_->Button4, ui_->Button5, ui_->Button6}) {
        QFont f = b->font();
        f.setPixelSize(11);
        b->setFont(f);
    }
    connect(ui_->Button1, &QPushButton::clicked, this, &TFormTest::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &TFormTest::Button2Click);
    connect(ui_->Button3, &QPushButton::clicked, this, &TFormTest::Button3Click);
    connect(ui_->Button4, &QPushButton::clicked, this, &TFormTest::Button4Click);
    connect(ui_->Button5, &QPushButton::clicked, this, &TFormTest::Button5Click);
    connect(ui_->Button6, &QPushButton::clicked, this, &TFormTest::Button6Click);
}

TFormTest::~TFormTest()
{
    // Qt keeps override cursors as a stack, one entry per setOverrideCursor; popping every one
    // still held keeps a destroyed window from leaving the wait cursor on the application.
    while (busy_ > 0)
        endBusy();
}

QString TFormTest::edit2Text() const { return ui_->Edit2->text(); }
QString TFormTest::edit3Text() const { return ui_->Edit3->text(); }
QString TFormTest::edit4Text() const { return ui_->Edit4->text(); }
void TFormTest::setEditDisText(const QString& text) { ui_->EditDis->setText(text); }
void TFormTest::setMemo1Text(const QString& text) { ui_->Memo1->setPlainText(text); }

void TFormTest::setEditDisColour(ReplyColour colour)
{
    QPalette p = ui_->EditDis->palette();
    switch (colour) {
    // Normal takes the text colour of the window's own palette, undoing an earlier Red or HotLight
    // on EditDis alone.
    case ReplyColour::Normal: p.setColor(QPalette::Text, palette().color(QPalette::Text)); break;
    case ReplyColour::Red: p.setColor(QPalette::Text, QColor(255, 0, 0)); break;
    // The colour of hot-tracked items: the palette's link colour.
    case ReplyColour::HotLight: p.setColor(QPalette::Text, QApplication::palette().color(QPalette::Link)); break;
    }
    ui_->EditDis->setPalette(p);
}

void TFormTest::beginBusy()
{
    ++busy_;
    // Each call pushes one more wait cursor, so nested busy stretches need as many endBusy calls.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TFormTest::endBusy()
{
    // An unmatched endBusy does nothing, so it cannot restore a cursor that beginBusy did not set.
    if (busy_ == 0)
        return;
    --busy_;
    QApplication::restoreOverrideCursor();
}

} // namespace rt

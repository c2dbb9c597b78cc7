// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/language/form2.h"

#include "ui_form2.h"

#include <QCloseEvent>
#include <QStyle>

namespace rt {

TForm2::TForm2(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TForm2>())
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    move(531, 278);

    QFont chinese = ui_->Radio_Chinese->font();
    chinese.setPixelSize(19);
    ui_->Radio_Chinese->setFont(chinese);
    QFont english = ui_->Radio_English->font();
    english.setPixelSize(16);
    ui_->Radio_English->setFont(english);

    ui_->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ui_->BitBtn1->setFocus();
    connect(ui_->BitBtn1, &QPushButton::clicked, this, &TForm2::okClicked);
}

TForm2::~TForm2() = default;

bool TForm2::chineseChecked() const { return ui_->Radio_Chinese->isChecked(); }

void TForm2::checkLanguage(bool english) { (english ? ui_->Radio_English : ui_->Radio_Chinese)->setChecked(true); }

void TForm2::closeEvent(QCloseEvent* event)
{
    // QDialog would turn the close into reject(), which does nothing here.
    event->accept();
    emit closedByUser();
}

} // namespace rt

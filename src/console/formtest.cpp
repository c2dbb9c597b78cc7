#include "console/formtest.h"

#include "ui_formtest.h"

#include <QPushButton>

namespace rt {

TFormTest::TFormTest(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TFormTest>())
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint);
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

TFormTest::~TFormTest() = default;

// The exchanges are wired in by the console module.
void TFormTest::Button1Click() {}
void TFormTest::Button2Click() {}
void TFormTest::Button3Click() {}
void TFormTest::Button4Click() {}
void TFormTest::Button5Click() {}
void TFormTest::Button6Click() {}

} // namespace rt

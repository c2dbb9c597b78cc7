// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/manual/form_manual.h"

#include "app/placement.h"
#include "ui_form_manual.h"

namespace rt {

TFormManual::TFormManual(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TFormManual>())
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    connect(ui_->Button_Contents, &QPushButton::clicked, this, &TFormManual::Button_ContentsClick);
    connect(ui_->Button_Close, &QPushButton::clicked, this, &TFormManual::Button_CloseClick);
}

TFormManual::~TFormManual() = default;

QUrl TFormManual::ManualUrl(bool english)
{
    return QUrl(english ? QStringLiteral("qrc:/manual/en/manual.html") : QStringLiteral("qrc:/manual/zh/manual.html"));
}

void TFormManual::showManual(bool english)
{
    const QUrl url = ManualUrl(english);
    // Pages followed inside the manual stay as they are; a manual in the other language starts over.
    if (ui_->Browser_Manual->source().adjusted(QUrl::RemoveFragment) != url)
        ui_->Browser_Manual->setSource(url);
    CentreOnScreenOnce(*this, placed_);
    show();
    raise();
    activateWindow();
}

void TFormManual::Button_ContentsClick() { ui_->Browser_Manual->home(); }

void TFormManual::Button_CloseClick() { hide(); }

} // namespace rt

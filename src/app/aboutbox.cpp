// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/aboutbox.h"

#include "app/placement.h"
#include "ui_aboutbox.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace rt {

namespace {

// The About picture: a mast sending waves, on a blue gradient.
QPixmap ProgramPicture(QSize size)
{
    // The pixmap starts with undefined pixels; the full-rect gradient fill below paints every one
    // of them before anything else is drawn.
    QPixmap pix(size);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // A vertical gradient from y 0 to the full height, dark blue at the top to a lighter blue at
    // the bottom.
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0, 0, 128));
    g.setColorAt(1, QColor(70, 130, 220));
    p.fillRect(pix.rect(), g);
    // The mast tip sits at the horizontal centre, 28% of the way down. For a 64x64 label that is
    // (32, 17.92).
    const QPointF top(size.width() / 2.0, size.height() * 0.28);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    // The two legs spread 18 px to either side and end 12 px above the bottom edge. A crossbar
    // joins them at 62% of the height.
    p.drawLine(top, QPointF(top.x() - 18, size.height() - 12));
    p.drawLine(top, QPointF(top.x() + 18, size.height() - 12));
    p.drawLine(QPointF(top.x() - 10, size.height() * 0.62), QPointF(top.x() + 10, size.height() * 0.62));
    p.setBrush(Qt::white);
    p.drawEllipse(top, 4, 4);
    p.setBrush(Qt::NoBrush);
    // Three waves with radii 14, 28 and 42 and alpha 205, 155 and 105, so the outer ones fade. The
    // angles are in sixteenths of a degree: -40 to 40 degrees on the right, 140 to 220 on the
    // left.
    for (int i = 1; i <= 3; ++i) {
        const double r = 14.0 * i;
        const QRectF arc(top.x() - r, top.y() - r, 2 * r, 2 * r);
        p.setPen(QPen(QColor(255, 255, 255, 255 - 50 * i), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(arc, -40 * 16, 80 * 16);
        p.drawArc(arc, 140 * 16, 80 * 16);
    }
    return pix;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TAboutBox>())
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The fixed size is taken after setupUi, so it is the size the form was designed at.
    setFixedSize(size());
    // The picture is made at the label's size as set by setupUi.
    ui_->ProgramIcon->setPixmap(ProgramPicture(ui_->ProgramIcon->size()));
    connect(ui_->OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::showAbout()
{
    // A second request while the box is shown does not re-centre or raise it.
    if (isVisible())
        return;
    CentreOnScreenOnce(*this, placed_);
    show();
}

// Only hides the box, so the same dialog and its placed_ flag serve the next showAbout.
void TAboutBox::OKButtonClick() { hide(); }

} // namespace rt

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_dialogs.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace rt {

namespace {

// A short text makes a narrow box whose title bar cuts the caption off; the caption says which
// operation the message is about, so the box is made wide enough to show it whole.
void fitCaption(QMessageBox& box)
{
    const int wanted = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 140;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

} // namespace

void QtDialogService::showMessage(const QString& text, const QString& detail)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    fitCaption(box);
    box.exec();
}

MsgAnswer QtDialogService::messageBox(const QString& text, const QString& caption, MsgButtons buttons,
                                      const QString& detail)
{
    QMessageBox::StandardButton first = QMessageBox::Ok;
    QMessageBox::StandardButton second = QMessageBox::NoButton;
    if (buttons == MsgButtons::RetryCancel) {
        first = QMessageBox::Retry;
        second = QMessageBox::Cancel;
    } else if (buttons == MsgButtons::YesNo) {
        // A question whose Yes changes a radio: No is the default and the escape.
        first = QMessageBox::Yes;
        second = QMessageBox::No;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, first | second);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    box.setDefaultButton(buttons == MsgButtons::YesNo ? second : first);
    box.setEscapeButton(second == QMessageBox::NoButton ? first : second);
    fitCaption(box);
    const int answer = box.exec();
    switch (buttons) {
    case MsgButtons::Ok: return MsgAnswer::Ok;
    case MsgButtons::RetryCancel: return answer == QMessageBox::Retry ? MsgAnswer::Retry : MsgAnswer::Cancel;
    case MsgButtons::YesNo: return answer == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    }
    return MsgAnswer::Ok;
}

} // namespace rt

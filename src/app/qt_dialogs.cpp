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

void QtDialogService::showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok);
    fitCaption(box);
    box.exec();
}

MsgAnswer QtDialogService::messageBox(const QString& text, const QString& caption, MsgButtons buttons,
                                      const QString& detail)
{
    const bool retry = buttons == MsgButtons::RetryCancel;
    QMessageBox box(QMessageBox::NoIcon, caption, text,
                    retry ? (QMessageBox::Retry | QMessageBox::Cancel) : QMessageBox::Ok);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    box.setDefaultButton(retry ? QMessageBox::Retry : QMessageBox::Ok);
    box.setEscapeButton(retry ? QMessageBox::Cancel : QMessageBox::Ok);
    fitCaption(box);
    const int answer = box.exec();
    if (!retry)
        return MsgAnswer::Ok;
    return answer == QMessageBox::Retry ? MsgAnswer::Retry : MsgAnswer::Cancel;
}

} // namespace rt

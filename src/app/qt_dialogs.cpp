#include "app/qt_dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace rt {

void QtDialogService::showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok);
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
    const int answer = box.exec();
    if (!retry)
        return MsgAnswer::Ok;
    return answer == QMessageBox::Retry ? MsgAnswer::Retry : MsgAnswer::Cancel;
}

} // namespace rt

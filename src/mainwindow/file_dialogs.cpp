#include "mainwindow/file_dialogs.h"

#include <QFileDialog>

namespace rt {

QString QtFileDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                    const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

} // namespace rt

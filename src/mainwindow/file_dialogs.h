// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

class QWidget;

namespace rt {

// The file dialogs of the main window, so tests can answer them without a dialog on screen.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // A file to write: `suggested` is offered first; empty when the user cancels.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                 const QString& filter) = 0;
    // A file to read, the dialog starting in `folder`; empty when the user cancels.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
};

// The toolkit's own file dialog.
class QtFileDialogs : public FileDialogs {
public:
    QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                         const QString& filter) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
};

} // namespace rt

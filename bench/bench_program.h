// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole program for a benchmark: rt::App with its windows, messages recorded instead of shown, no
// process exit, a settings file of its own, English chosen in the language window.
#include "app/app.h"
#include "app/language/form2.h"
#include "core/dialogs.h"
#include "core/process_exit.h"
#include "core/settings.h"
#include "serial/serial_form.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace bench {

class QuietDialogs : public rt::DialogService {
public:
    std::vector<QString> shown;
    void showMessage(const QString& text, const QString&) override { shown.push_back(text); }
    rt::MsgAnswer messageBox(const QString& text, const QString&, rt::MsgButtons, const QString& detail) override
    {
        shown.push_back(text + (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')')));
        return rt::MsgAnswer::Cancel;
    }
};

class NoExit : public rt::ProcessExit {
public:
    void exitNow(int status) override { std::fprintf(stderr, "the program asked to exit with %d\n", status); }
};

struct Program {
    QuietDialogs dialogs;
    NoExit noExit;
    QTemporaryDir settingsDir;
    rt::Settings settings{settingsDir.filePath(QStringLiteral("radiotool.ini"))};
    rt::App app;

    explicit Program(rt::PortOpener& opener) : app(opener, dialogs, noExit, settings)
    {
        app.start();
        app.form2().findChild<QRadioButton*>(QStringLiteral("Radio_English"))->setChecked(true);
        app.form2().findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    }

    // Opens COM1 through the port dialog, without parity, at the rate of its list entry `baudField`.
    void openCom1(int baudField)
    {
        rt::TSerial_Form& portDialog = app.serialForm();
        portDialog.selectPortField(0);
        portDialog.selectBaudField(baudField);
        portDialog.selectParityField(0);
        portDialog.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    }
};

} // namespace bench

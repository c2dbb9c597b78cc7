// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_program.h"

#include "app/app.h"
#include "app/identity.h"
#include "app/language/form2.h"
#include "app/qt_dialogs.h"
#include "core/terminate_signal.h"
#include "core/process_exit.h"
#include "core/settings.h"
#include "mainwindow/form1.h"
#include "serial/serial_port.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace rt {

namespace {

void ShowException(const QString& message)
{
    QMessageBox::critical(nullptr, QApplication::applicationName(), message);
}

// An exception thrown by an event handler is shown and the program goes on, as for the handlers of
// the timers; Qt itself cannot let it pass through the event loop.
class Application : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            ShowException(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            ShowException(QString());
        }
        return false;
    }
};

} // namespace

int RunWindows(const PortOpenerFactory& makeOpener, const std::function<void(const QString&)>& showException)
{
    try {
        std::unique_ptr<PortOpener> opener = makeOpener();
        QtDialogService dialogs;
        StdProcessExit exit;
        Settings settings;
        App app(*opener, dialogs, exit, settings);
        opener->useLanguage(app.language());
        app.start();
        // A termination request closes the window in front as its close box would.
        TerminateSignal terminate([&app] {
            if (app.languageChosen())
                app.form1().close();
            else
                app.form2().close();
        });
        return QApplication::exec();
    } catch (const std::exception& e) {
        showException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showException(QString());
    }
    return 0;
}

int RunProgram(int& argc, char** argv, const PortOpenerFactory& makeOpener)
{
    Application application(argc, argv);
    SetProgramIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    return RunWindows(makeOpener, ShowException);
}

} // namespace rt

// SPDX-License-Identifier: GPL-3.0-or-later
// found_at_bench: a Read of a radio that waits at 1200 even, the first time (the designed search tries
// eleven candidates before it) and the next time the program starts (it tries first where the radio
// behind the adapter answered last), set against a Read with the port opened at 1200 even in the port
// dialog, where the radio is the first candidate.
// The whole program (rt::App, offscreen), its POSIX backend on a device folder of the bench's own, and
// radiotool-sim on a pty. Prints figures; never passes or fails.
#include "bench_program.h"

#include "radio/engine.h"
#include "serial/posix_port.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#ifndef RADIOTOOL_SIM_PATH
#error "RADIOTOOL_SIM_PATH must name the radiotool-sim executable"
#endif

namespace {

// The simulated radio as ttyUSB0 of a device folder of its own.
class Radio {
public:
    Radio(const QString& folder, const char* baud, const char* parity) : folder_(folder)
    {
        QDir().mkpath(folder + QStringLiteral("/dev"));
        QDir().mkpath(folder + QStringLiteral("/sys"));
        QDir().mkpath(folder + QStringLiteral("/lock"));
        sim_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim_.start(QStringLiteral(RADIOTOOL_SIM_PATH),
                   {QStringLiteral("--baud"), QLatin1String(baud), QStringLiteral("--parity"), QLatin1String(parity),
                    QStringLiteral("--link"), folder + QStringLiteral("/dev/ttyUSB0")});
        if (sim_.waitForStarted(5000)) {
            while (!sim_.canReadLine() && sim_.waitForReadyRead(5000)) {
            }
            ok_ = !sim_.readLine().trimmed().isEmpty();
        }
    }
    ~Radio()
    {
        sim_.terminate();
        if (!sim_.waitForFinished(3000)) {
            sim_.kill();
            sim_.waitForFinished(3000);
        }
    }
    bool ok() const { return ok_; }
    rt::PosixPortOpener opener() const
    {
        return rt::PosixPortOpener(folder_ + QStringLiteral("/dev"), folder_ + QStringLiteral("/sys"),
                                   folder_ + QStringLiteral("/lock"));
    }

private:
    QString folder_;
    QProcess sim_;
    bool ok_ = false;
};

// One start of the program with `settingsFile`, one Read from the click to its message: ms, or a
// negative number when it did not end with "Read correct!". `openAt1200Even`: the port is opened at
// the radio's line in the port dialog first.
double readOnce(Radio& radio, const QString& settingsFile, bool openAt1200Even)
{
    rt::PosixPortOpener opener = radio.opener();
    bench::QuietDialogs dialogs;
    bench::NoExit noExit;
    rt::Settings settings(settingsFile);
    rt::App app(opener, dialogs, noExit, settings);
    app.start();
    app.form2().findChild<QRadioButton*>(QStringLiteral("Radio_English"))->setChecked(true);
    app.form2().findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    if (openAt1200Even) {
        rt::TSerial_Form& portDialog = app.serialForm();
        portDialog.selectPortField(0);
        portDialog.selectBaudField(4);
        portDialog.selectParityField(2);
        portDialog.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    }

    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (!dialogs.shown.empty())
            loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    app.form1().findChild<QAbstractButton*>(QStringLiteral("Speed_R"))->click();
    check.start();
    if (dialogs.shown.empty())
        loop.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return !dialogs.shown.empty() && dialogs.shown.front() == QLatin1String("Read correct!") ? ms : -1;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform's notes about raising windows say nothing about the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication qapp(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    Radio late(tmp.filePath(QStringLiteral("late")), "1200", "E");
    if (!late.ok()) {
        std::fprintf(stderr, "found_at_bench: %s did not start\n", RADIOTOOL_SIM_PATH);
        return 1;
    }

    std::vector<double> atFirst, lateFirstTime, lateNextTime;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        const QString fresh = tmp.filePath(QStringLiteral("settings-%1.ini").arg(i));
        const double a = readOnce(late, tmp.filePath(QStringLiteral("opened-%1.ini").arg(i)), true);
        const double b = readOnce(late, fresh, false);
        const double c = readOnce(late, fresh, false);  // the next start: the same settings file
        for (auto [v, into] : {std::pair{a, &atFirst}, {b, &lateFirstTime}, {c, &lateNextTime}}) {
            if (v < 0)
                ++failed;
            else
                into->push_back(v);
        }
    }
    const double base = median(atFirst);
    std::printf("found_at_bench: a radio at 1200 E; Read, click to \"Read correct!\", whole program offscreen,\n"
                "radiotool-sim on a pty; %d runs each, median ms\n",
                runs);
    std::printf("  port opened at 1200 E in the dialog (first candidate): %9.1f\n", base);
    std::printf("  first start, the Read opens the port at 9600 N:        %9.1f  (%.2f x)\n", median(lateFirstTime),
                base > 0 ? median(lateFirstTime) / base : 0.0);
    std::printf("  next start, tried first where it answered last:        %9.1f  (%.2f x; goal <= 1.2 x)\n",
                median(lateNextTime), base > 0 ? median(lateNextTime) / base : 0.0);
    if (failed > 0)
        std::printf("  %d reads did not end with \"Read correct!\"\n", failed);
    return failed > 0 ? 1 : 0;
}

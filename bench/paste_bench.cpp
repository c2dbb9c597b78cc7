// SPDX-License-Identifier: GPL-3.0-or-later
// paste_bench: how long the main window is busy when a large text is pasted into the send box.
//
// The real program (rt::App with its windows) runs on the platform given (offscreen unless a display
// is set). Texts without line breaks of the given sizes are put on the clipboard and pasted into
// Memo_Trtt; printed per size: the paste itself, the events that follow it (layout and repaint)
// until the window is idle again, one key typed at the end of the text, and a jump to its start.
// Prints figures; never passes or fails.
#include "bench_program.h"
#include "mainwindow/form1.h"
#include "serial/serial_port.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QtTest/QTest>

#include <cstdio>
#include <ctime>

namespace {

class NoPorts : public rt::PortOpener {
public:
    rt::OpenResult open(const QString&) override { return {nullptr, QStringLiteral("none")}; }
    QString describe(const QString&) override { return {}; }
};

struct Kind {
    const char* name;
    const char16_t* unit;
};
// Texts without a line break: ASCII words, words with Chinese characters, and hexadecimal digits
// without a blank (no place for word wrap to break at).
constexpr Kind Kinds[] = {
    {"words", u"the quick brown fox jumps over the lazy dog 0123456789 "},
    {"chinese", u"数传电台演示软件 the quick brown fox 0123456789 "},
    {"digits", u"0123456789ABCDEF"},
};

QString makeText(qsizetype size, const Kind& kind)
{
    const QString unit = QString::fromUtf16(kind.unit);
    QString text;
    text.reserve(size + unit.size());
    while (text.size() < size)
        text += unit;
    text.truncate(size);
    return text;
}

double msSince(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) * 1e-6; }

// CPU time of this process, in ms: on a machine shared with other work, the wall time overstates it.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Time the main window takes for a large paste into the send box."));
    cli.addHelpOption();
    cli.addOption({QStringLiteral("kib"), QStringLiteral("Sizes in KiB, comma-separated (64,256,1024)."),
                   QStringLiteral("list"), QStringLiteral("64,256,1024")});
    cli.process(qapp);

    NoPorts opener;
    bench::Program program(opener);
    rt::TForm1& form1 = program.app.form1();
    if (!QTest::qWaitForWindowExposed(&form1))
        std::fprintf(stderr, "paste_bench: the window was not exposed\n");
    auto* memo = form1.findChild<QPlainTextEdit*>(QStringLiteral("Memo_Trtt"));

    std::printf("paste_bench on %s, Memo_Trtt %dx%d px\n", qPrintable(QGuiApplication::platformName()), memo->width(),
                memo->height());
    for (const QString& item : cli.value(QStringLiteral("kib")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype size = item.toLongLong() * 1024;
        for (const Kind& kind : Kinds) {
            memo->clear();
            QCoreApplication::processEvents();
            auto* data = new QMimeData;
            data->setText(makeText(size, kind));
            QGuiApplication::clipboard()->setMimeData(data);
            memo->setFocus();

            QElapsedTimer t;
            t.start();
            const double cpu0 = cpuMs();
            memo->paste();
            const double paste = msSince(t);
            QCoreApplication::processEvents();
            form1.repaint();
            QCoreApplication::processEvents();
            const double settled = msSince(t);
            const double settledCpu = cpuMs() - cpu0;

            t.restart();
            QTest::keyClick(memo, Qt::Key_A);
            QCoreApplication::processEvents();
            const double key = msSince(t);
            t.restart();
            QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
            QCoreApplication::processEvents();
            const double home = msSince(t);
            std::printf("%5lld KiB %-7s paste %7.1f ms, idle again after %7.1f ms (CPU %7.1f ms; target < 1000),"
                        " key %6.1f ms, to start %6.1f ms, %lld chars held\n",
                        static_cast<long long>(size / 1024), kind.name, paste, settled, settledCpu, key, home,
                        static_cast<long long>(memo->document()->characterCount() - 1));
            std::fflush(stdout);
        }
    }
    return 0;
}

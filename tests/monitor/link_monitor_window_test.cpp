// SPDX-License-Identifier: GPL-3.0-or-later
// The link monitor's window, offscreen: opened from the radio menu, drawn from a fake port on a fake
// clock, and its saves through the file dialog service.
#include "monitor/link_monitor_window.h"

#include "app/app.h"
#include "mainwindow/file_dialogs.h"
#include "support/window_helpers.h"
#include "terminal/terminal_bench.h"

#include <QAbstractAxis>
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace rt;
using namespace rt::test;
using Plot = TLinkMonitor::Plot;

namespace {

struct ScriptedFiles : FileDialogs {
    QStringList answers;
    QStringList captions;
    QStringList places;
    QString saveFileName(QWidget*, const QString& caption, const QString& suggested, const QString&) override
    {
        captions << caption;
        places << suggested;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

// A station and the monitor's window over it, on the station's fake clock.
struct Bench : Station {
    LinkMonitor monitor{link, term, clock};
    ScriptedFiles files;
    TLinkMonitor window{monitor, lang, dialogs, settingsFile.settings, clock};

    explicit Bench(bool english = true) : Station(english)
    {
        term.setPortFollower(&monitor);
        clock.at = QDateTime(QDate(2026, 12, 17), QTime(17, 45, 0, 10));
        window.useLanguage();
        window.setFileDialogs(&files);
        window.show();
    }
    ~Bench() { term.setPortFollower(nullptr); }

    // One second: bytes arrive, the receive poll reads them, the monitor's timer fires.
    void second(int rxBytes, std::uint32_t errors = 0)
    {
        arrive(std::string(static_cast<std::size_t>(rxBytes), 'r'));
        dev->pendingErrors = errors;
        term.Timer_RecDataTimer();
        clock.advance(1000);
        window.Timer_MonitorTimer();
    }
    static double x(int second)
    {
        return static_cast<double>(QDateTime(QDate(2026, 12, 17), QTime(17, 45, second)).toMSecsSinceEpoch());
    }
};

} // namespace

TEST(LinkMonitorWindow, DrawsEachSecondAndBreaksTheLinesWhereThePortWent)
{
    Bench b;
    EXPECT_TRUE(b.window.timer()->isActive());
    b.second(100);
    b.second(250, CE_RXPARITY);
    b.link.ClosePort();
    b.second(0);
    b.link.OpenChosenPort();
    b.second(0);  // the port is new since the second before: still a gap
    b.second(40, CE_FRAME);

    const QList<QList<QPointF>> rx = b.window.segments(Plot::Rx);
    ASSERT_EQ(rx.size(), 2);
    EXPECT_EQ(rx[0], (QList<QPointF>{{Bench::x(1), 100}, {Bench::x(2), 250}}));
    EXPECT_EQ(rx[1], (QList<QPointF>{{Bench::x(5), 40}}));
    EXPECT_EQ(b.window.segments(Plot::Parity), (QList<QList<QPointF>>{{{Bench::x(1), 0}, {Bench::x(2), 1}},
                                                                      {{Bench::x(5), 0}}}));
    EXPECT_EQ(b.window.segments(Plot::Framing).back(), (QList<QPointF>{{Bench::x(5), 1}}));
    EXPECT_TRUE(b.window.segments(Plot::Exchange).isEmpty());  // no test ran
    EXPECT_EQ(b.window.markerTexts(), (QStringList{"COM1 closed", "COM1 9600-N-1"}));

    // The value under the mouse, in words.
    b.window.pointHovered(Plot::Rx, rx[0][1], true);
    EXPECT_EQ(child<QLabel>(b.window, "Label_PointValue")->text(), QStringLiteral("17:45:02  Received: 250 bytes/s"));

    // Closed, it samples nothing: its timer stops, and the next open starts counting afresh.
    b.window.close();
    EXPECT_FALSE(b.window.timer()->isActive());
    EXPECT_FALSE(b.monitor.started());
}

// Past ten minutes, a second at a time: what left the ten minutes is gone, each gap still breaks the
// lines, and what is shown equals a drawing of the whole history at once.
TEST(LinkMonitorWindow, ScrollsTheTenMinutesASecondAtATime)
{
    Bench b;
    for (int s = 1; s <= 700; ++s) {
        if (s % 90 == 0)
            b.link.ClosePort();
        else if (!b.link.isOpen())
            b.link.OpenChosenPort();
        b.second(s % 7 * 10, s % 13 == 0 ? CE_RXPARITY : 0);
    }
    const double end = static_cast<double>(b.monitor.samples().back().at.toMSecsSinceEpoch());
    const Plot plots[] = {Plot::Rx, Plot::Tx, Plot::Parity, Plot::Framing, Plot::Overrun, Plot::Break};
    std::vector<QList<QList<QPointF>>> shown;
    for (const Plot plot : plots) {
        const QList<QList<QPointF>> pieces = b.window.segments(plot);
        // Seconds 101-179 (the last 600), then after each close (a gap, and a gap for the new port) up to 700.
        ASSERT_EQ(pieces.size(), 7) << static_cast<int>(plot);
        EXPECT_EQ(pieces.front().front().x(), end - 599 * 1000.0);
        EXPECT_EQ(pieces.front().size(), 79);
        EXPECT_EQ(pieces.back().back().x(), end);
        EXPECT_EQ(pieces.back().size(), 69);
        shown.push_back(pieces);
    }
    EXPECT_EQ(shown[0].front()[2].y(), 103 % 7 * 10);
    EXPECT_EQ(shown[2].front()[3].y(), 1);  // second 104: a parity error

    b.window.useLanguage();  // draws the whole history again
    for (std::size_t i = 0; i < std::size(plots); ++i)
        EXPECT_TRUE(b.window.segments(plots[i]) == shown[i]) << static_cast<int>(plots[i]);
}

TEST(LinkMonitorWindow, ShowsTheTestsExchangesAndRoundTrips)
{
    Bench b;
    b.view.trtt = QStringLiteral("PING");
    b.view.record = true;
    b.term.PanelTrttTestClick();
    // Three exchanges, their echoes 300 ms after the send; the second garbled.
    const char* echoes[] = {"PING", "PXNG", "PING", "PING"};
    for (int i = 0; i < 4; ++i) {
        b.term.TrttTicks = 1000;
        b.term.Timer_TrttDataTimer();
        b.clock.advance(300);
        b.arrive(echoes[i]);
        b.term.Timer_RecDataTimer();
        b.clock.advance(700);
        b.window.Timer_MonitorTimer();
    }
    // Judged at the sends of seconds 2, 3 and 4, i.e. in the samples of those seconds.
    EXPECT_EQ(b.window.segments(Plot::Exchange),
              (QList<QList<QPointF>>{{{Bench::x(2), 100}, {Bench::x(3), 0}, {Bench::x(4), 100}}}));
    EXPECT_EQ(b.window.segments(Plot::Running),
              (QList<QList<QPointF>>{{{Bench::x(2), 100}, {Bench::x(3), 50}, {Bench::x(4), 200.0 / 3}}}));
    EXPECT_EQ(b.window.segments(Plot::RoundTrip),
              (QList<QList<QPointF>>{{{Bench::x(2), 300}, {Bench::x(3), 300}, {Bench::x(4), 300}}}));
}

TEST(LinkMonitorWindow, SavesTheDataAndThePictureAndSaysWhenItCannot)
{
    Bench b;
    b.second(1920);
    b.second(960);
    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("run.csv"));
    const QString pngPath = dir.filePath(QStringLiteral("run.png"));
    b.files.answers = {csvPath, pngPath};
    child<QPushButton>(b.window, "Button_SaveData")->click();
    child<QPushButton>(b.window, "Button_SavePicture")->click();
    EXPECT_EQ(b.files.captions, (QStringList{"Save monitor data", "Save picture"}));
    EXPECT_TRUE(b.dialogs.shown.empty());

    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(csv.readAll()), b.monitor.csv());
    EXPECT_EQ(b.monitor.csv().count(QLatin1Char('\n')), 3);
    QImage picture(pngPath);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 400);

    // The next save offers the folder of the last one.
    b.files.answers = {dir.filePath(QStringLiteral("no/such/folder/run.csv"))};
    child<QPushButton>(b.window, "Button_SaveData")->click();
    EXPECT_TRUE(b.files.places.last().startsWith(dir.path())) << b.files.places.last().toStdString();
    ASSERT_EQ(b.dialogs.shown.size(), 1u);
    EXPECT_TRUE(b.dialogs.last().text.contains(QStringLiteral("could not be saved"))) << b.dialogs.last().text.toStdString();
    EXPECT_FALSE(b.dialogs.last().detail.isEmpty());
    // Nothing is lost: the history is still there for another try.
    EXPECT_EQ(b.monitor.samples().size(), 2u);

    // A cancelled dialog writes nothing and says nothing.
    child<QPushButton>(b.window, "Button_SavePicture")->click();
    EXPECT_EQ(b.dialogs.shown.size(), 1u);
}

// The program's own window set: the menu item opens the monitor, in the language chosen.
class MonitorInApp : public ::testing::TestWithParam<bool> {
protected:
    FakeOpener opener;
    RecordingDialogs dialogs;
    RecordingExit exits;
    TempSettings settingsFile;
    App app{opener, dialogs, exits, settingsFile.settings};
    bool english() const { return GetParam(); }
    QString pick(const char* zh, const char* en) const { return QString::fromUtf8(english() ? en : zh); }
};

TEST_P(MonitorInApp, OpensFromTheRadioMenuInTheLanguageOfTheRun)
{
    app.start();
    child<QRadioButton>(app.form2(), english() ? "Radio_English" : "Radio_Chinese")->setChecked(true);
    child<QPushButton>(app.form2(), "BitBtn1")->click();
    TLinkMonitor* monitor = app.linkMonitorWindow();
    ASSERT_NE(monitor, nullptr);
    EXPECT_FALSE(monitor->isVisible());
    EXPECT_FALSE(monitor->timer()->isActive());  // closed: nothing samples

    auto* action = child<QAction>(app.form1(), "LinkMonitor_M");
    EXPECT_TRUE(action->isVisible());
    EXPECT_EQ(action->text(), pick("链路监视...(&M)", "Link monitor...(&M)"));
    action->trigger();
    EXPECT_TRUE(monitor->isVisible());
    EXPECT_TRUE(monitor->timer()->isActive());

    EXPECT_EQ(monitor->windowTitle(), pick("链路监视", "Link monitor"));
    EXPECT_EQ(child<QPushButton>(*monitor, "Button_SaveData")->text(), pick("保存监视数据...", "Save monitor data..."));
    EXPECT_EQ(child<QPushButton>(*monitor, "Button_SavePicture")->text(), pick("保存图片...", "Save picture..."));
    EXPECT_EQ(child<QPushButton>(*monitor, "Button_Close")->text(), pick("关闭", "Close"));
    EXPECT_EQ(child<QFrame>(*monitor, "Chart_Bytes")->accessibleName(), pick("每秒字节数", "Bytes per second"));
    EXPECT_EQ(child<QLabel>(*monitor, "Label_PointValue")->accessibleName(), pick("鼠标所指的数值", "Value under the mouse"));
    const QStringList texts = monitor->chartTexts();
    const std::pair<const char*, const char*> drawn[] = {
        {"时间", "Time"},       {"字节/秒", "bytes/s"}, {"次/秒", "errors/s"}, {"接收", "Received"},
        {"发送", "Sent"},       {"校验错", "Parity"},   {"帧错误", "Framing"},   {"溢出", "Overrun"},
        {"中断", "Break"},      {"往返时间", "Round trip"}};
    for (const auto& [zh, en] : drawn)
        EXPECT_TRUE(texts.contains(pick(zh, en))) << en;
    // Every text drawn is in the language of the run: no Chinese in English, and the other way round.
    for (const QString& t : texts) {
        const bool chinese = std::any_of(t.begin(), t.end(), [](QChar c) { return c.unicode() >= 0x4E00; });
        EXPECT_EQ(chinese, !english()) << t.toStdString();
    }

    // At the window's first size every axis title is drawn whole: one the chart has no room for is cut
    // down to dots.
    QCoreApplication::processEvents();
    for (QChartView* view : monitor->findChildren<QChartView*>()) {
        QStringList drawnTexts;
        for (QGraphicsItem* item : view->scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
                drawnTexts << text->toPlainText();
        for (QAbstractAxis* axis : view->chart()->axes())
            EXPECT_TRUE(drawnTexts.contains(axis->titleText()))
                << axis->titleText().toStdString() << " drawn as " << drawnTexts.join(QLatin1Char('|')).toStdString();
    }

    child<QPushButton>(*monitor, "Button_Close")->click();
    EXPECT_FALSE(monitor->isVisible());
    EXPECT_FALSE(monitor->timer()->isActive());
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, MonitorInApp, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "English" : "Chinese"; });

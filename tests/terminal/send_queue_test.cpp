// SPDX-License-Identifier: GPL-3.0-or-later
// Sends go out through a queue that the port drains as its buffer takes them: a device that takes a
// few bytes at a time (FakeDevice::txRoom) stands for a slow line.
#include "terminal_bench.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {
// Root reads any file, and Windows keeps no read bit a test could take away.
bool canMakeUnreadable()
{
#ifdef _WIN32
    return false;
#else
    return ::geteuid() != 0;
#endif
}
} // namespace

using namespace rt;
using namespace rt::test;

namespace {

bool queueTimerOn(const Station& s) { return s.timers.timerOn(TimerId::TrttQueue); }

// The line takes `room` more bytes; one tick of Timer_TrttQueue hands them over.
void drain(Station& s, std::size_t room)
{
    s.dev->txRoom = room;
    if (queueTimerOn(s))
        s.term.Timer_TrttQueueTimer();
}

// A manual send of `text` on a line that takes `room` bytes at once.
void sendSlowly(Station& s, const QString& text, std::size_t room)
{
    s.dev->txRoom = room;
    s.view.trtt = text;
    s.term.Button_ManulTrttClick();
}

} // namespace

TEST(TerminalSendQueue, TxCountsWhatThePortTookAndTheButtonStopsWhileOutputWaits)
{
    for (const bool english : {true, false}) {
        Station s(english);
        sendSlowly(s, QStringLiteral("0123456789"), 3);
        // A short write counts as written: the rest waits.
        EXPECT_EQ(asArray(s.dev->tx), QByteArray("012"));
        EXPECT_EQ(s.term.TxTotal, 3);
        EXPECT_EQ(s.view.panels[4], QStringLiteral("TX : 3"));
        EXPECT_EQ(s.term.outputPending(), 7);
        EXPECT_TRUE(queueTimerOn(s));
        EXPECT_EQ(s.view.manulTrtt, english ? QStringLiteral("Stop") : QStringLiteral("停止发送"));

        drain(s, 0);  // a full buffer takes nothing; nothing is counted
        EXPECT_EQ(s.term.TxTotal, 3);
        drain(s, 4);
        EXPECT_EQ(s.term.TxTotal, 7);
        drain(s, 100);
        EXPECT_EQ(asArray(s.dev->tx), QByteArray("0123456789"));
        EXPECT_EQ(s.term.TxTotal, 10);
        EXPECT_EQ(s.term.outputPending(), 0);
        EXPECT_FALSE(queueTimerOn(s));
        EXPECT_EQ(s.view.manulTrtt, english ? QStringLiteral("Manual Send") : QStringLiteral("手动发送"));
        EXPECT_TRUE(s.dialogs.shown.empty());
    }
}

TEST(TerminalSendQueue, StopCloseAndProgrammingDropWhatWaitsAndSayHowMuch)
{
    enum How { Stop, ClosePort, Programming };
    struct Case {
        How how;
        bool english;
        std::uint32_t held;  // of the 4 bytes the port took, still in its buffer
        const char* text;
    };
    const Case cases[] = {
        {Stop, true, 0, "6 bytes were not sent."},
        {Stop, false, 0, "6 字节未发送。"},
        {ClosePort, true, 0, "6 bytes were not sent."},
        {ClosePort, false, 0, "6 字节未发送。"},
        {Programming, true, 0, "6 bytes were not sent."},
        // What the port's buffer still held is purged: not sent, and no longer counted as sent.
        {Stop, true, 3, "9 bytes were not sent."},
        {ClosePort, true, 3, "9 bytes were not sent."},
        {Programming, false, 3, "9 字节未发送。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Station s(c.english);
        s.view.period = QStringLiteral("0");
        sendSlowly(s, QStringLiteral("abcdefghij"), 4);
        s.dev->txHeld = c.held;
        s.clickAutoTrtt(true);
        // Timers go on while the message is up: nothing of the dropped output may go out then.
        s.dialogs.whileShown = [&] {
            drain(s, 100);
            if (s.trttTimerOn() && c.how != Programming)
                s.term.Timer_TrttDataTimer();
        };
        switch (c.how) {
        case Stop: s.term.Button_ManulTrttClick(); break;
        case ClosePort: s.term.Speed_CClick(); break;
        case Programming: s.term.TellNotSent(s.term.DropOutput()); break;
        }
        ASSERT_EQ(s.dialogs.shown.size(), 1u);
        EXPECT_EQ(s.dialogs.last().text, QString::fromUtf8(c.text));
        EXPECT_EQ(asArray(s.dev->tx), QByteArray("abcd"));
        EXPECT_EQ(s.term.TxTotal, static_cast<std::int32_t>(4 - c.held));
        EXPECT_EQ(s.dev->txHeld, 0u);
        EXPECT_EQ(s.term.outputPending(), 0);
        EXPECT_FALSE(queueTimerOn(s));
        EXPECT_EQ(s.view.manulTrtt, c.english ? QStringLiteral("Manual Send") : QStringLiteral("手动发送"));
        // Stop and Close Port end automatic sending; a programming sequence only pauses it.
        EXPECT_EQ(s.view.autoTrtt, c.how == Programming);
        EXPECT_EQ(s.trttTimerOn(), c.how == Programming);
        EXPECT_EQ(s.link.isOpen(), c.how != ClosePort);
    }
}

TEST(TerminalSendQueue, NothingIsSentOnAPortOpenedAfterTheOneSendingWasFor)
{
    enum How { User, Link, Dialog };
    for (const How how : {User, Link, Dialog}) {
        SCOPED_TRACE(how);
        Station s(true);
        s.view.period = QStringLiteral("0");
        s.view.trtt = QStringLiteral("abc");
        s.clickAutoTrtt(true);
        s.term.Timer_TrttDataTimer();
        ASSERT_EQ(s.term.TxTotal, 3);
        s.dev->txRoom = 2;
        s.term.Timer_TrttDataTimer();
        ASSERT_EQ(s.term.outputPending(), 1);
        switch (how) {
        case User: s.term.Speed_CClick(); break;               // Close Port
        case Link: s.link.ClosePort(); break;                  // a refused setting, a loss the engine found
        case Dialog: s.link.OpenChosenPort(); s.dev->txRoom = SIZE_MAX; break;  // another open replaces it
        }
        if (how != Dialog)
            s.openPort();
        // Whatever timer comes first finds the port it sent on gone.
        s.dev->txRoom = SIZE_MAX;
        if (queueTimerOn(s))
            s.term.Timer_TrttQueueTimer();
        if (s.trttTimerOn())
            s.term.Timer_TrttDataTimer();
        EXPECT_FALSE(s.view.autoTrtt);
        EXPECT_FALSE(s.trttTimerOn());
        EXPECT_FALSE(queueTimerOn(s));
        ASSERT_EQ(s.dialogs.shown.size(), 1u);
        EXPECT_EQ(s.dialogs.last().text, QStringLiteral("1 byte was not sent."));
        EXPECT_EQ(asArray(s.dev->tx), QByteArray("abcab"));
        EXPECT_EQ(s.term.TxTotal, 5);
    }
}

TEST(TerminalSendQueue, DeviceGoneMidSendIsOneMessageNamingWhatWasNotSent)
{
    for (const bool english : {true, false}) {
        Station s(english);
        s.view.period = QStringLiteral("0");
        sendSlowly(s, QStringLiteral("abcdefghij"), 4);
        s.clickAutoTrtt(true);
        s.dev->isGone = true;
        drain(s, 100);
        ASSERT_EQ(s.dialogs.shown.size(), 1u);
        EXPECT_EQ(s.dialogs.last().text, english ? QStringLiteral("Port disconnected") : QStringLiteral("串口已断开"));
        EXPECT_TRUE(s.dialogs.last().detail.endsWith(english ? QStringLiteral("\n6 bytes were not sent.")
                                                             : QStringLiteral("\n6 字节未发送。")))
            << s.dialogs.last().detail.toStdString();
        EXPECT_FALSE(s.link.isOpen());
        EXPECT_FALSE(s.view.autoTrtt);
        EXPECT_FALSE(s.trttTimerOn());
        EXPECT_FALSE(queueTimerOn(s));
        EXPECT_EQ(s.term.TxTotal, 4);
        // The receive poll finds nothing more to say.
        s.term.Timer_RecDataTimer();
        EXPECT_EQ(s.dialogs.shown.size(), 1u);
    }
}

TEST(TerminalSendQueue, AutomaticSendingSkipsAPeriodWhileTheLastSendDrains)
{
    Station s;
    s.view.period = QStringLiteral("30");  // every third tick
    s.view.trtt = QStringLiteral("abcdefgh");
    s.dev->txRoom = 0;
    s.clickAutoTrtt(true);
    std::vector<int> queuedOn;
    for (int tick = 1; tick <= 12; ++tick) {
        // The line takes one byte per tick.
        drain(s, 1);
        const std::int64_t before = s.term.outputPending();
        s.term.Timer_TrttDataTimer();
        if (s.term.outputPending() > before)
            queuedOn.push_back(tick);
    }
    // The send of tick 3 needs eight ticks to go out: those of ticks 6 and 9 are skipped, not piled up.
    EXPECT_EQ(queuedOn, (std::vector<int>{3, 12}));
    EXPECT_EQ(s.term.TrttTicks, 0);
    EXPECT_TRUE(s.dialogs.shown.empty());
}

// ---- Send file: a file's bytes through the same queue

namespace {

// Bytes of every value, in an order that a shifted or repeated piece would not match.
QByteArray fileContent(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    std::uint32_t x = 12345;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// The user picks `path` in the dialog of Send file.
void sendFile(Station& s, const QString& path)
{
    s.view.answers << path;
    s.term.SendFile_MClick();
}

} // namespace

TEST(TerminalSendFile, GoesOutByteForByteWithItsProgressWhereTxStands)
{
    struct Case {
        bool english;
        qsizetype size;
        std::size_t room;     // what the line takes per tick
        const char* first;    // panel 4 after the first tick
    };
    const Case cases[] = {
        // At most four figures, so that it fits the panel; what has gone rounded down, the size to the nearest.
        {true, 999, 400, "File: 400 / 999 bytes"},
        {false, 999, 400, "发送文件:400 / 999 字节"},
        {true, 1000, 400, "File: 0.3 / 1.0 KiB"},
        {true, 200 * 1024, 50 * 1024, "File: 50 / 200 KiB"},
        {false, 200 * 1024, 50 * 1024 + 1000, "发送文件:50 / 200 KiB"},
        {true, 5 * 1024 * 1024 + 300 * 1024, 1224 * 1024, "File: 1.1 / 5.3 MiB"},
        {true, 12 * 1024 * 1024 + 1, 3 * 1024 * 1024, "File: 3 / 12 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        QTemporaryDir dir;
        const QByteArray content = fileContent(c.size);
        const QString path = writeFile(dir, QStringLiteral("data.bin"), content);
        Station s(c.english);
        s.dev->txRoom = c.room;
        sendFile(s, path);
        ASSERT_EQ(s.view.asked.size(), 1u);
        EXPECT_EQ(s.view.asked[0].caption, c.english ? QStringLiteral("Send file") : QStringLiteral("发送文件"));
        EXPECT_EQ(s.view.asked[0].suggested, QDir::homePath());
        EXPECT_EQ(s.view.panels[4], QString::fromUtf8(c.first));
        EXPECT_EQ(s.view.manulTrtt, c.english ? QStringLiteral("Stop") : QStringLiteral("停止发送"));
        EXPECT_EQ(s.term.TxTotal, static_cast<std::int64_t>(c.room));
        int ticks = 0;
        while (queueTimerOn(s) && ++ticks < 100)
            drain(s, c.room);
        EXPECT_EQ(asArray(s.dev->tx), content);
        EXPECT_EQ(s.term.TxTotal, c.size);
        EXPECT_EQ(s.view.panels[4], QStringLiteral("TX : %1").arg(c.size));  // the progress is gone with the file
        EXPECT_EQ(s.view.manulTrtt, c.english ? QStringLiteral("Manual Send") : QStringLiteral("手动发送"));
        EXPECT_EQ(s.term.outputPending(), 0);
        EXPECT_TRUE(s.dialogs.shown.empty());

        // The folder is offered again next time; a file can follow.
        s.dev->txRoom = SIZE_MAX;
        sendFile(s, writeFile(dir, QStringLiteral("second.bin"), "ok"));
        EXPECT_EQ(s.view.asked.back().suggested, dir.path());
        EXPECT_TRUE(asArray(s.dev->tx).endsWith("ok"));
        EXPECT_TRUE(s.dialogs.shown.empty());
    }
}

TEST(TerminalSendFile, StopCloseLossAndProgrammingDropTheRestAndSayHowMuch)
{
    enum How { Stop, ClosePort, DeviceLoss, Programming };
    struct Case {
        How how;
        bool english;
        const char* text;
    };
    // 100 KiB, of which the line took 10 KiB.
    const Case cases[] = {
        {Stop, true, "92160 bytes were not sent."},
        {Stop, false, "92160 字节未发送。"},
        {ClosePort, true, "92160 bytes were not sent."},
        {DeviceLoss, true, "Port disconnected"},
        {Programming, false, "92160 字节未发送。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QTemporaryDir dir;
        const QByteArray content = fileContent(100 * 1024);
        Station s(c.english);
        s.dev->txRoom = 10 * 1024;
        sendFile(s, writeFile(dir, QStringLiteral("data.bin"), content));
        ASSERT_EQ(s.term.outputPending(), 90 * 1024);
        // Nothing of the dropped rest may go out while the message is up.
        s.dialogs.whileShown = [&] { drain(s, SIZE_MAX); };
        switch (c.how) {
        case Stop: s.term.Button_ManulTrttClick(); break;
        case ClosePort: s.term.Speed_CClick(); break;
        case DeviceLoss:
            s.dev->isGone = true;
            drain(s, SIZE_MAX);
            break;
        case Programming: s.term.TellNotSent(s.term.DropOutput()); break;
        }
        ASSERT_EQ(s.dialogs.shown.size(), 1u);
        EXPECT_EQ(s.dialogs.last().text, QString::fromUtf8(c.text));
        if (c.how == DeviceLoss) {
            EXPECT_TRUE(s.dialogs.last().detail.endsWith(QStringLiteral("\n92160 bytes were not sent.")))
                << s.dialogs.last().detail.toStdString();
        }
        EXPECT_EQ(asArray(s.dev->tx), content.left(10 * 1024));
        EXPECT_EQ(s.term.TxTotal, 10 * 1024);
        EXPECT_EQ(s.view.panels[4], QStringLiteral("TX : 10240"));
        EXPECT_EQ(s.term.outputPending(), 0);
        EXPECT_FALSE(queueTimerOn(s));
        EXPECT_EQ(s.view.manulTrtt, c.english ? QStringLiteral("Manual Send") : QStringLiteral("手动发送"));
    }
}

TEST(TerminalSendFile, AFileOver16MiBIsSentOnlyAfterAYes)
{
    struct Case {
        bool english;
        qint64 size;
        std::optional<MsgAnswer> answer;  // nothing: no question
        const char* question;
    };
    // Station's port: 9600 bit/s, no parity, 10 bits a byte.
    const Case cases[] = {
        {true, SendFileAskAbove + 1, MsgAnswer::No,
         "big.bin is 16.0 MiB. At 9600 bit/s it takes about 4 h 52 min to send, and nothing else is sent meanwhile. "
         "Send it?"},
        {false, SendFileAskAbove + 1, MsgAnswer::No,
         "big.bin 大小为 16.0 MiB,按 9600 bit/s 发送约需 4 小时 52 分钟,其间不发送其他数据。要发送吗?"},
        {true, 40 * 1024 * 1024, MsgAnswer::Yes,
         "big.bin is 40.0 MiB. At 9600 bit/s it takes about 12 h 9 min to send, and nothing else is sent meanwhile. "
         "Send it?"},
        {true, SendFileAskAbove, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.bin"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(c.size));  // zeros
        }
        Station s(c.english);
        ASSERT_EQ(s.link.BaudIdx, 1);
        s.dev->txRoom = 1000;
        if (c.answer)
            s.dialogs.answers.push_back(*c.answer);
        sendFile(s, path);
        if (!c.answer) {
            EXPECT_TRUE(s.dialogs.shown.empty());
        } else {
            ASSERT_EQ(s.dialogs.shown.size(), 1u);
            EXPECT_EQ(s.dialogs.last().text, QString::fromUtf8(c.question));
            EXPECT_TRUE(s.dialogs.last().box);
            EXPECT_EQ(s.dialogs.last().buttons, MsgButtons::YesNo);
            EXPECT_EQ(s.dialogs.last().caption, c.english ? QStringLiteral("Send file") : QStringLiteral("发送文件"));
        }
        const bool sends = !c.answer || *c.answer == MsgAnswer::Yes;
        EXPECT_EQ(s.dev->tx.size(), sends ? 1000u : 0u);
        EXPECT_EQ(s.term.outputPending(), sends ? c.size - 1000 : 0);
        EXPECT_EQ(queueTimerOn(s), sends);
        EXPECT_EQ(s.term.TxTotal, sends ? 1000 : 0);
    }
}

TEST(TerminalSendFile, WhatCannotBeSentIsSaidAndNothingGoesOut)
{
    enum What { NoPort, PortClosedMeanwhile, Missing, Folder, Empty, Unreadable, AnotherGoing };
    struct Case {
        What what;
        bool english;
        const char* text;  // %1: the file's path
    };
    const Case cases[] = {
        {NoPort, true, "Port not opened"},
        {NoPort, false, "串口未打开"},
        {PortClosedMeanwhile, true, "Port not opened"},
        {Missing, true, "%1 cannot be read: nothing was sent."},
        {Missing, false, "无法读取 %1,未发送任何数据。"},
        {Folder, true, "%1 cannot be read: nothing was sent."},
        {Empty, true, "%1 is empty: nothing was sent."},
        {Empty, false, "%1 是空文件,未发送任何数据。"},
        {Unreadable, true, "%1 cannot be read: nothing was sent."},
        {AnotherGoing, true, "first.bin is still being sent: wait for its end, or stop it, before sending another file."},
        {AnotherGoing, false, "first.bin 仍在发送:请等它发完或停止发送后,再发送其他文件。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.what == Unreadable && !canMakeUnreadable())
            continue;
        QTemporaryDir dir;
        QString path = writeFile(dir, QStringLiteral("data.bin"), "abc");
        Station s(c.english, c.what != NoPort);
        std::size_t sentBefore = 0, askedBefore = 0;
        switch (c.what) {
        case NoPort: break;
        case PortClosedMeanwhile: s.view.whileChoosing = [&] { s.term.Speed_CClick(); }; break;
        case Missing: path = dir.filePath(QStringLiteral("gone.bin")); break;
        case Folder: path = dir.path(); break;
        case Empty: path = writeFile(dir, QStringLiteral("empty.bin"), {}); break;
        case Unreadable: QFile::setPermissions(path, {}); break;
        case AnotherGoing:
            s.dev->txRoom = 1;
            sendFile(s, writeFile(dir, QStringLiteral("first.bin"), "first"));
            sentBefore = s.dev->tx.size();
            askedBefore = s.view.asked.size();
            break;
        }
        s.view.answers << path;
        s.term.SendFile_MClick();
        ASSERT_EQ(s.dialogs.shown.size(), 1u);
        EXPECT_EQ(s.dialogs.last().text, QString::fromUtf8(c.text).arg(QDir::toNativeSeparators(path)));
        if (c.what == Missing || c.what == Folder || c.what == Unreadable) {
            EXPECT_FALSE(s.dialogs.last().detail.isEmpty());  // why
        }
        // No port: no file is asked for. Another file going: not either.
        EXPECT_EQ(s.view.asked.size() - askedBefore, c.what == NoPort || c.what == AnotherGoing ? 0u : 1u);
        EXPECT_EQ(s.dev->tx.size(), sentBefore);
        if (c.what != AnotherGoing) {
            EXPECT_EQ(s.term.TxTotal, 0);
            EXPECT_EQ(s.term.outputPending(), 0);
            EXPECT_FALSE(queueTimerOn(s));
            EXPECT_FALSE(s.view.panels[4].startsWith(c.english ? QStringLiteral("Sending") : QStringLiteral("发送")));
        }
    }
}

TEST(TerminalSendFile, AFileThatCannotBeReadToItsEndStopsWithAMessage)
{
    for (const bool english : {true, false}) {
        QTemporaryDir dir;
        const QByteArray content = fileContent(200 * 1024);
        const QString path = writeFile(dir, QStringLiteral("data.bin"), content);
        Station s(english);
        s.dev->txRoom = 1000;
        sendFile(s, path);
        // Cut short after its first piece went into the queue.
        ASSERT_TRUE(QFile::resize(path, 65536));
        while (queueTimerOn(s) && s.dialogs.shown.empty())
            drain(s, 10 * 1024);
        ASSERT_EQ(s.dialogs.shown.size(), 1u);
        const QString file = QDir::toNativeSeparators(path);
        EXPECT_EQ(s.dialogs.last().text,
                  english ? QStringLiteral("%1 could not be read to its end: 139264 bytes were not sent.").arg(file)
                          : QStringLiteral("%1 未能读完:139264 字节未发送。").arg(file));
        EXPECT_EQ(s.dialogs.last().detail, english ? QStringLiteral("The file has become shorter.") : QStringLiteral("文件已变短。"));
        EXPECT_EQ(asArray(s.dev->tx), content.left(65536));
        EXPECT_EQ(s.view.panels[4], QStringLiteral("TX : 65536"));
        EXPECT_FALSE(queueTimerOn(s));
    }
}

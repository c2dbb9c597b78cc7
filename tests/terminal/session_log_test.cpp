// SPDX-License-Identifier: GPL-3.0-or-later
// The session log, through the terminal: what a technician finds in the file after a session, an
// unplugged device, a full disk.
#include "terminal_bench.h"

#include "support/gb18030.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

using namespace rt;
using namespace rt::test;
using namespace Qt::StringLiterals;

namespace {

// The log's lines, read as text (Windows ends them with CR LF).
QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The time a log line starts with: ISO 8601 to the millisecond with the offset from UTC, a blank after.
const QRegularExpression Stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d "));

// A line without its timestamp, which is checked on its own.
QString withoutTime(const QString& line)
{
    const QRegularExpressionMatch m = Stamp.match(line);
    return m.hasMatch() ? line.mid(m.capturedLength()) : line;
}

// The byte counts of the log's lines of one kind ("TX", "DROP"), added up.
std::int64_t loggedBytes(const QStringList& lines, const QString& kind)
{
    std::int64_t sum = 0;
    for (const QString& line : lines) {
        const QStringList words = withoutTime(line).split(QLatin1Char(' '));
        if (!line.startsWith(QLatin1Char('#')) && words.size() > 1 && words[0] == kind)
            sum += words[1].toLongLong();
    }
    return sum;
}

} // namespace

TEST(SessionLog, LinesEscapeWhatWouldBreakThem)
{
    const QDateTime at = QDateTime::fromString(QStringLiteral("2025-03-04T10:11:12.345"), Qt::ISODateWithMs);
    struct Case {
        SessionLog::Direction direction;
        QByteArray bytes;
        QString text;
        const char* line;
    };
    const QString time = SessionLog::Timestamp(at) + QLatin1Char(' ');  // its form is checked on its own
    const Case cases[] = {
        {SessionLog::Direction::Received, "Hello", "Hello", "RX 5 | 48 65 6C 6C 6F | Hello"},
        {SessionLog::Direction::Sent, QByteArray("a\r\n\t\\\0", 6), QString::fromUtf8("a\r\n\t\\", 5) + QChar(0),
         "TX 6 | 61 0D 0A 09 5C 00 | a\\r\\n\\t\\\\\\x00"},
        {SessionLog::Direction::Received, "\xD6\xD0", QStringLiteral("\u4E2D\u2028"),
         "RX 2 | D6 D0 | \xE4\xB8\xAD\\x2028"},
        {SessionLog::Direction::Dropped, "ok", "ok", "DROP 2 | 6F 6B | ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionLog::FormatLine(at, c.direction, c.bytes, c.text), time + QString::fromUtf8(c.line));
    // A drop larger than the bytes known of it gives its whole count.
    EXPECT_EQ(SessionLog::FormatLine(at, SessionLog::Direction::Dropped, "ok", "ok", 70000),
              time + QStringLiteral("DROP 70000 | 6F 6B | ok"));
}

#ifndef _WIN32  // the zones are set through TZ, which Windows reads otherwise
// A log read in another zone, or across a change to or from summer time, still says when.
TEST(SessionLog, TimesAreLocalIso8601WithTheirOffsetFromUtc)
{
    const QDateTime winter(QDate(2026, 12, 17), QTime(9, 45, 3, 123), Qt::UTC);
    const QDateTime summer(QDate(2026, 7, 1), QTime(9, 45, 3, 7), Qt::UTC);
    struct Case {
        const char* tz;
        QDateTime at;
        const char* time;
    };
    const Case cases[] = {
        {"<+08>-8", winter, "2026-12-17T17:45:03.123+08:00"},
        {"<+0545>-5:45", winter, "2026-12-17T15:30:03.123+05:45"},
        {"<-0330>+3:30", winter, "2026-12-17T06:15:03.123-03:30"},
        {"<-10>+10", winter, "2026-12-16T23:45:03.123-10:00"},  // still the day before
        {"UTC0", winter, "2026-12-17T09:45:03.123+00:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", winter, "2026-12-17T10:45:03.123+01:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", summer, "2026-07-01T11:45:03.007+02:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        const ScopedTimeZone zone(c.tz);
        const QString time = QString::fromLatin1(c.time);
        // The instant as UTC, or in local time as the system clock gives it: the same text.
        EXPECT_EQ(SessionLog::Timestamp(c.at), time);
        EXPECT_EQ(SessionLog::Timestamp(c.at.toLocalTime()), time);
        EXPECT_EQ(SessionLog::FormatLine(c.at, SessionLog::Direction::Received, "A", "A"), time + u" RX 1 | 41 | A"_s);
        EXPECT_EQ(SessionLog::FormatPortLine(c.at, PortEvent::Opened, u"COM1 (ttyUSB0)"_s, u"9600-N-1"_s),
                  time + u" PORT opened | COM1 (ttyUSB0) | 9600-N-1"_s);
    }
}
#endif

// The log says when the port opened, changed its line settings, closed or went away, naming the
// port with its device and the line settings; with the log off nothing is written.
TEST(SessionLog, PortEventsNameThePortWithItsDeviceAndLineSettings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.log"));
    Station s(true, false);
    s.opener.deviceNames[u"COM1"_s] = u"ttyUSB0"_s;
    const std::shared_ptr<FakeDevice> com2 = s.opener.add(u"COM2"_s);
    s.opener.deviceNames[u"COM2"_s] = u"ttyS0"_s;
    s.openPort();  // before the log: its first line names it
    s.view.answers << path;
    s.term.LogStart_MClick();
    ASSERT_TRUE(s.term.logging());
    const auto choose = [&](int port, int baud, int parity) {
        s.linkView.port = port;
        s.linkView.baud = baud;
        s.linkView.parity = parity;
        s.link.OpenChosenPort();
    };

    struct Step {
        const char* what;
        std::function<void()> act;
        QStringList lines;  // without their time
    };
    const Step steps[] = {
        {"the same settings again", [&] { s.link.AdoptLineSettings(1, 0); }, {}},
        {"other settings", [&] { s.link.AdoptLineSettings(0, 2); }, {u"PORT settings | COM1 (ttyUSB0) | 19200-E-1"_s}},
        {"Close Port", [&] { s.term.Speed_CClick(); }, {u"PORT closed | COM1 (ttyUSB0) | 19200-E-1"_s}},
        {"the port dialog", [&] { choose(0, 2, 1); }, {u"PORT opened | COM1 (ttyUSB0) | 4800-O-1"_s}},
        {"another port in its place", [&] { choose(1, 2, 1); },
         {u"PORT closed | COM1 (ttyUSB0) | 4800-O-1"_s, u"PORT opened | COM2 (ttyS0) | 4800-O-1"_s}},
        {"settings the port refuses",
         [&] {
             com2->refuseSettings = true;
             s.link.AdoptLineSettings(3, 0);
         },
         {u"PORT closed | COM2 (ttyS0) | 4800-O-1"_s}},
        {"a port whose settings are refused at once",
         [&] { choose(1, 1, 0); }, {}},
        {"the device goes away",
         [&] {
             choose(0, 1, 0);
             s.dev->isGone = true;
             s.term.Timer_RecDataTimer();
         },
         {u"PORT opened | COM1 (ttyUSB0) | 9600-N-1"_s, u"PORT lost | COM1 (ttyUSB0) | 9600-N-1"_s}},
    };
    qsizetype seen = fileLines(path).size();
    ASSERT_EQ(seen, 1);
    EXPECT_TRUE(fileLines(path)[0].contains(u", COM1 (ttyUSB0) 9600-N-1, text as "_s)) << fileLines(path)[0].toStdString();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        s.clock.advance(1000);
        step.act();
        const QStringList lines = fileLines(path).mid(seen);
        seen += lines.size();
        QStringList events;
        for (const QString& line : lines) {
            EXPECT_TRUE(line.startsWith(SessionLog::Timestamp(s.clock.at) + QLatin1Char(' '))) << line.toStdString();
            events << withoutTime(line);
        }
        EXPECT_EQ(events, step.lines);
    }
    EXPECT_TRUE(s.term.logging());

    // With the log stopped, the port's events are not written.
    s.term.LogStop_MClick();
    const QStringList stopped = fileLines(path);
    s.dev->isGone = false;
    choose(0, 1, 0);
    s.term.Speed_CClick();
    EXPECT_EQ(fileLines(path), stopped);
}

TEST(SessionLog, EveryChunkIsInTheFileAsItHappensAlsoAfterAnUnplug)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.log"));
    Station s(true);
    s.chooseEncoding(QStringLiteral("GB18030"));
    s.view.answers << path;
    const QDateTime start = s.clock.at;
    s.term.LogStart_MClick();
    ASSERT_TRUE(s.term.logging());
    EXPECT_TRUE(s.view.loggingShown);
    ASSERT_EQ(s.view.asked.size(), 1u);
    EXPECT_EQ(s.view.asked[0].caption, QStringLiteral("Start session log"));
    EXPECT_TRUE(s.view.asked[0].suggested.endsWith(QStringLiteral(".log")));

    s.clock.advance(50);  // each line has the time of its chunk
    s.arrive("\xD6\xD0\xCE\xC4\r\n");
    s.term.Timer_RecDataTimer();
    s.clock.advance(50);
    s.view.trtt = QStringLiteral("ok\n\u597D");
    s.term.Button_ManulTrttClick();
    s.term.Button1Click();  // the display stopped: received chunks are logged all the same
    s.arrive(std::string("\x01\0", 2));
    s.term.Timer_RecDataTimer();
    // The answering station's echo is a send too.
    s.view.trtt = QStringLiteral("x");
    s.term.PanelTrttTestClick();
    s.arrive("echo");
    for (int poll = 0; poll < 13; ++poll)
        s.term.Timer_RecDataTimer();
    // The device goes away: whatever was logged is in the file already, while the log is still open.
    s.clock.advance(50);
    s.dev->isGone = true;
    s.term.Timer_RecDataTimer();
    EXPECT_FALSE(s.link.isOpen());
    EXPECT_TRUE(s.term.logging());

    const QStringList lines = fileLines(path);
    ASSERT_EQ(lines.size(), 7) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("# radiotool session log, started %1, COM1 9600-N-1, text as GB18030")
                            .arg(SessionLog::Timestamp(start)));
    QStringList chunks, times;
    for (const QString& line : lines.mid(1)) {
        ASSERT_TRUE(Stamp.match(line).hasMatch()) << line.toStdString();
        chunks << withoutTime(line);
        times << line.left(Stamp.match(line).capturedLength() - 1);
    }
    EXPECT_EQ(chunks, (QStringList{
                          QStringLiteral("RX 6 | D6 D0 CE C4 0D 0A | \u4E2D\u6587\\r\\n"),
                          QStringLiteral("TX 6 | 6F 6B 0D 0A BA C3 | ok\\r\\n\u597D"),
                          QStringLiteral("RX 2 | 01 00 | \\x01\\x00"),
                          QStringLiteral("RX 4 | 65 63 68 6F | echo"),
                          QStringLiteral("TX 4 | 65 63 68 6F | echo"),
                          QStringLiteral("PORT lost | COM1 | 9600-N-1"),
                      }));
    const auto at = [&](int ms) { return SessionLog::Timestamp(start.addMSecs(ms)); };
    EXPECT_EQ(times, (QStringList{at(50), at(100), at(100), at(100), at(100), at(150)}));

    s.term.LogStop_MClick();
    EXPECT_FALSE(s.term.logging());
    EXPECT_FALSE(s.view.loggingShown);
    EXPECT_EQ(fileLines(path).last(), QStringLiteral("# stopped ") + at(150));
    EXPECT_EQ(s.dialogs.shown.size(), 1u);  // only the link's "Port disconnected"
}

// The text columns of the log's chunk lines, oldest first.
QStringList textColumns(const QString& path)
{
    QStringList texts;
    for (const QString& line : fileLines(path).mid(1))
        if (!line.startsWith(QLatin1Char('#')))
            texts << line.mid(line.lastIndexOf(QStringLiteral(" | ")) + 3);
    return texts;
}

// A character whose bytes arrive, or leave, in two chunks is whole on the line of the chunk that ends it,
// as the receive area shows it.
TEST(SessionLog, ACharacterSplitBetweenChunksIsWholeInTheTextColumn)
{
    struct Case {
        const char* encoding;
        bool sent;                       // TX: the port takes one chunk at a time
        std::vector<std::string> chunks;
        QStringList texts;
    };
    const Case cases[] = {
        {"UTF-8", false, {"\xE4\xB8\xAD\xE6\x96", "\x87"}, {u"\u4E2D"_s, u"\u6587"_s}},
        {"UTF-8", false, {"a\xF0", "\x9F\x98", "\x80" "b"}, {u"a"_s, u""_s, u"\U0001F600b"_s}},
        {"UTF-8", false, {"\xE4", "\xB8\xAD\xFF"}, {u""_s, u"\u4E2D\uFFFD"_s}},  // a byte that is no character
        {"GB18030", false, {"\xD6\xD0\xCE", "\xC4\r\n"}, {u"\u4E2D"_s, u"\u6587\\r\\n"_s}},
        {"GB18030", false, {"\x94\x39", "\xFC\x36"}, {u""_s, u"\U0001F600"_s}},
        {"UTF-8", true, {"\xE4\xB8\xAD\xE6", "\x96\x87"}, {u"\u4E2D"_s, u"\u6587"_s}},
        {"GB18030", true, {"\xD6", "\xD0\xCE", "\xC4"}, {u""_s, u"\u4E2D"_s, u"\u6587"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.encoding << (c.sent ? " TX " : " RX ") << c.texts.join(u'|').toStdString());
        if (!FourByteGb18030() && QString::fromLatin1(c.encoding) == u"GB18030" && NeedsFourByteGb18030(c.texts.join(u"")))
            continue;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("session.log"));
        Station s(true);
        s.chooseEncoding(QString::fromLatin1(c.encoding));
        s.view.answers << path;
        s.term.LogStart_MClick();
        if (c.sent) {
            QByteArray all;
            for (const std::string& chunk : c.chunks)
                all += QByteArray::fromStdString(chunk);
            s.view.trttHex = true;
            s.view.trtt = QString::fromLatin1(all.toHex(' '));
            s.dev->txRoom = c.chunks[0].size();
            s.term.Button_ManulTrttClick();
            for (std::size_t i = 1; i < c.chunks.size(); ++i) {
                s.dev->txRoom = c.chunks[i].size();
                s.term.Timer_TrttQueueTimer();
            }
            ASSERT_EQ(asArray(s.dev->tx), all);
        } else {
            for (const std::string& chunk : c.chunks) {
                s.arrive(chunk);
                s.term.Timer_RecDataTimer();
            }
        }
        EXPECT_EQ(textColumns(path), c.texts);
        EXPECT_TRUE(s.dialogs.shown.empty());
    }
}

// What follows a new start is not the continuation of what came before: a character begun before it
// is not finished with bytes that come after.
TEST(SessionLog, AfterAFreshStartBytesAreNotGluedToWhatCameBefore)
{
    enum Between { Nothing, NewLog, ClosedAndOpened, OtherPortOpened, EncodingChanged, QuietPoll, Stopped, SendEnded };
    struct Case {
        Between between;
        const char16_t* text;     // of the continuation's line
        const char16_t* display;  // Memo_Rec at the end, for what was received
    };
    const Case cases[] = {
        {Nothing, u"\u4E2D", u"\u4E2D"},  // no fresh start: the character is whole
        {NewLog, u"\uFFFD", u"\u4E2D"},   // the receive area goes on; the new log starts afresh
        {ClosedAndOpened, u"\uFFFD", u"\uFFFD\uFFFD"},
        {OtherPortOpened, u"\uFFFD", u"\uFFFD\uFFFD"},
        {EncodingChanged, u"\uFFFD", u"\uFFFD\uFFFD"},
        {QuietPoll, u"\uFFFD", u"\uFFFD\uFFFD"},
        // Sent: "E4 B8" of a send that was stopped, or that went out whole, then "AD" of the next.
        {Stopped, u"\uFFFD", nullptr},
        {SendEnded, u"\uFFFD", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        QTemporaryDir dir;
        Station s(true);
        s.chooseEncoding(QStringLiteral("UTF-8"));
        s.view.answers << dir.filePath(QStringLiteral("first.log")) << dir.filePath(QStringLiteral("second.log"));
        s.term.LogStart_MClick();
        const bool sent = c.between == Stopped || c.between == SendEnded;
        s.view.trttHex = true;
        if (sent) {
            s.view.trtt = QStringLiteral("E4 B8");
            if (c.between == Stopped) {
                s.view.trtt += QStringLiteral(" AD AD");
                s.dev->txRoom = 2;
            }
            s.term.Button_ManulTrttClick();
        } else {
            s.arrive("\xE4\xB8");
            s.term.Timer_RecDataTimer();
        }
        switch (c.between) {
        case Nothing: case SendEnded: break;
        case NewLog: s.term.LogStop_MClick(); s.term.LogStart_MClick(); break;
        case ClosedAndOpened: s.term.Speed_CClick(); s.openPort(); break;
        case OtherPortOpened: s.openPort(); break;
        case EncodingChanged: s.chooseEncoding(QStringLiteral("GB18030")); s.chooseEncoding(QStringLiteral("UTF-8")); break;
        case QuietPoll: s.term.Timer_RecDataTimer(); break;
        case Stopped: s.term.Button_ManulTrttClick(); break;
        }
        if (sent) {
            s.dev->txRoom = SIZE_MAX;
            s.view.trtt = QStringLiteral("AD");
            s.term.Button_ManulTrttClick();
        } else {
            s.arrive("\xAD");
            s.term.Timer_RecDataTimer();
        }
        const QStringList texts = textColumns(dir.filePath(c.between == NewLog ? "second.log" : "first.log"));
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.last(), QString::fromUtf16(c.text)) << texts.join(u'|').toStdString();
        if (c.display) {
            EXPECT_EQ(s.view.rec, QString::fromUtf16(c.display));
        }
    }
}

// What the port took is logged as sent; what a stop then purged from its buffer is logged as dropped,
// so the log adds up like TX: sent less dropped is what reached the line.
TEST(SessionLog, BytesPurgedFromThePortAreLoggedAsDropped)
{
    enum How { Stop, ClosePort, Programming, DeviceLoss };
    struct Case {
        How how;
        std::uint32_t held;  // of the 6 bytes the port took, still in its buffer
        const char* drop;    // the drop's line without its time; nullptr: none
    };
    const Case cases[] = {
        {Stop, 0, nullptr},
        {Stop, 3, "DROP 3 | 62 63 64 | bcd"},
        {ClosePort, 0, nullptr},
        {ClosePort, 5, "DROP 5 | 79 61 62 63 64 | yabcd"},  // across two sends
        {Programming, 3, "DROP 3 | 62 63 64 | bcd"},
        {DeviceLoss, 3, nullptr},  // a device gone takes its buffer along: nothing can be purged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.how << " held " << c.held);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("session.log"));
        Station s(true);
        s.view.answers << path;
        s.term.LogStart_MClick();
        s.view.trtt = QStringLiteral("xy");
        s.term.Button_ManulTrttClick();
        s.dev->txRoom = 4;
        s.view.trtt = QStringLiteral("abcdefghij");
        s.term.Button_ManulTrttClick();
        ASSERT_EQ(s.term.TxTotal, 6);
        s.dev->txHeld = c.held;
        switch (c.how) {
        case Stop: s.term.Button_ManulTrttClick(); break;
        case ClosePort: s.term.Speed_CClick(); break;
        case Programming: s.term.TellNotSent(s.term.DropOutput()); break;
        case DeviceLoss:
            s.dev->isGone = true;
            s.term.Timer_TrttQueueTimer();
            break;
        }
        ASSERT_EQ(s.dialogs.shown.size(), 1u);
        EXPECT_EQ(s.term.TxTotal, c.how == DeviceLoss ? 6 : 6 - c.held);

        const QStringList lines = fileLines(path);
        QStringList drops;
        for (const QString& line : lines.mid(1))
            if (withoutTime(line).startsWith(QStringLiteral("DROP ")))
                drops << withoutTime(line);
        EXPECT_EQ(drops, c.drop ? QStringList{QString::fromUtf8(c.drop)} : QStringList{}) << lines.join(u'\n').toStdString();
        EXPECT_EQ(loggedBytes(lines, QStringLiteral("TX")), 6);
        EXPECT_EQ(loggedBytes(lines, QStringLiteral("TX")) - loggedBytes(lines, QStringLiteral("DROP")), s.term.TxTotal);
    }
}

// An answering station's echo is not counted in TX: purged from the port, it is logged as dropped and
// TX keeps the terminal's own sends.
TEST(SessionLog, PurgedEchoIsLoggedAsDroppedWithoutTakingFromTx)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.log"));
    Station s(true);
    s.view.answers << path;
    s.term.LogStart_MClick();
    s.view.trtt = QStringLiteral("abcd");
    s.term.Button_ManulTrttClick();
    s.term.PanelTrttTestClick();
    s.arrive("xyz");
    for (int poll = 0; poll < 13; ++poll)
        s.term.Timer_RecDataTimer();
    ASSERT_EQ(asArray(s.dev->tx), QByteArray("abcdxyz"));
    s.dev->txHeld = 3;
    s.term.Speed_CClick();
    EXPECT_EQ(s.term.TxTotal, 4);
    EXPECT_EQ(s.view.panels[4], QStringLiteral("TX : 4"));
    const QStringList lines = fileLines(path);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(withoutTime(lines[lines.size() - 2]), QStringLiteral("DROP 3 | 78 79 7A | xyz"));
    EXPECT_EQ(withoutTime(lines.last()), QStringLiteral("PORT closed | COM1 | 9600-N-1"));  // after the drop
}

TEST(SessionLog, CancelledOrUnwritableLogDoesNotStart)
{
    for (const bool english : {true, false}) {
        Station s(english);
        s.term.LogStart_MClick();  // the dialog is cancelled
        EXPECT_FALSE(s.term.logging());
        EXPECT_TRUE(s.dialogs.shown.empty());

        const QString missing = QDir::temp().filePath(QStringLiteral("no-such-folder-for-radiotool/x.log"));
        s.view.answers << missing;
        s.term.LogStart_MClick();
        EXPECT_FALSE(s.term.logging());
        EXPECT_FALSE(s.view.loggingShown);
        ASSERT_EQ(s.dialogs.shown.size(), 1u);
        const QString file = QDir::toNativeSeparators(missing);
        EXPECT_EQ(s.dialogs.last().text, english ? QStringLiteral("The session log cannot be written to %1.").arg(file)
                                                 : QStringLiteral("无法写入会话记录文件 %1。").arg(file));
        EXPECT_FALSE(s.dialogs.last().detail.isEmpty());  // the system's reason
    }
}

#ifndef _WIN32  // a full disk is made with a file-size limit, which Windows lacks
// While it lives, no file of this process may grow past `size` bytes (the signal that would end the
// process ignored): the disk is full.
class DiskFull {
public:
    explicit DiskFull(qint64 size)
    {
        ok_ = getrlimit(RLIMIT_FSIZE, &old_) == 0;
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = old_;
        full.rlim_cur = static_cast<rlim_t>(size);
        ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &full) == 0;
    }
    ~DiskFull()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*previous_)(int) = SIG_DFL;
    bool ok_ = false;
};

// A terminal logging to a file, for the disk to fill up under it.
class SessionLogOnAFullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        s.view.answers << path;
        s.term.LogStart_MClick();
        ASSERT_TRUE(s.term.logging());
    }
    // Logging stopped with its one message, the file as it was when the disk filled up.
    void expectStoppedWithOneMessage(qint64 size)
    {
        EXPECT_FALSE(s.term.logging());
        EXPECT_FALSE(s.view.loggingShown);
        ASSERT_EQ(s.dialogs.shown.size(), 1u);
        EXPECT_EQ(s.dialogs.last().text, QStringLiteral("The session log has stopped: %1 could not be written.")
                                             .arg(QDir::toNativeSeparators(path)));
        EXPECT_FALSE(s.dialogs.last().detail.isEmpty());  // the system's reason
        EXPECT_EQ(QFileInfo(path).size(), size);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.log"));
    Station s{true};
};

// The disk fills up while logging: logging stops with one message, the terminal goes on.
TEST_F(SessionLogOnAFullDisk, AWriteErrorStopsLoggingWithOneMessage)
{
    s.arrive("first");
    s.term.Timer_RecDataTimer();
    const qint64 size = QFileInfo(path).size();
    {
        const DiskFull full(size);
        ASSERT_TRUE(full.ok());
        for (int i = 0; i < 5; ++i) {
            s.arrive("more");
            s.term.Timer_RecDataTimer();
        }
    }
    expectStoppedWithOneMessage(size);
    EXPECT_EQ(s.view.rec, QStringLiteral("firstmoremoremoremoremore"));  // the terminal went on
    EXPECT_TRUE(fileLines(path).last().endsWith(QStringLiteral("| first")));
}

// A port event that cannot be written comes from inside an operation of the link: the log stops at
// once, and its one message waits for the event loop.
TEST_F(SessionLogOnAFullDisk, AWriteErrorOnAPortEventIsToldOnceTheEventLoopRuns)
{
    const qint64 size = QFileInfo(path).size();
    {
        const DiskFull full(size);
        ASSERT_TRUE(full.ok());
        s.term.Speed_CClick();
    }
    EXPECT_FALSE(s.link.isOpen());
    EXPECT_FALSE(s.term.logging());
    EXPECT_TRUE(s.dialogs.shown.empty());
    QCoreApplication::processEvents();
    expectStoppedWithOneMessage(size);
    // The port's next events find the log off: nothing more is written or said.
    s.openPort();
    s.term.Speed_CClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(s.dialogs.shown.size(), 1u);
    EXPECT_EQ(QFileInfo(path).size(), size);
}

#endif

TEST(SaveReceivedData, WritesTheBytesTheReceiveAreaShowsAsTheyCame)
{
    QTemporaryDir dir;
    Station s(true);
    s.chooseEncoding(QStringLiteral("UTF-8"));
    s.arrive(std::string("A\0\xE4\xB8", 4));
    s.term.Timer_RecDataTimer();
    s.view.recHex = true;
    s.arrive("\xAD\xFF\r\n");
    s.term.Timer_RecDataTimer();
    s.term.Button1Click();  // not shown, not saved
    s.arrive("hidden");
    s.term.Timer_RecDataTimer();

    const QString first = dir.filePath(QStringLiteral("one.bin"));
    s.view.answers << first;
    s.term.SaveRec_MClick();
    EXPECT_EQ(fileBytes(first), QByteArray("A\0\xE4\xB8\xAD\xFF\r\n", 8));
    EXPECT_EQ(s.view.asked.back().caption, QStringLiteral("Save received data"));
    // The folder is offered again next time.
    EXPECT_EQ(QFileInfo(s.view.asked.back().suggested).absolutePath(), QDir::homePath());

    // After "Cls RX Datas" only what arrived since.
    s.term.Button1Click();
    s.term.Button_ClrRecMemoClick();
    s.arrive("new");
    s.term.Timer_RecDataTimer();
    const QString second = dir.filePath(QStringLiteral("two.bin"));
    s.view.answers << second;
    s.term.SaveRec_MClick();
    EXPECT_EQ(fileBytes(second), QByteArray("new"));
    EXPECT_EQ(QFileInfo(s.view.asked.back().suggested).absolutePath(), dir.path());
    EXPECT_TRUE(s.dialogs.shown.empty());

    // Cancelled: nothing written, nothing said. Unwritable: said.
    s.term.SaveRec_MClick();
    EXPECT_TRUE(s.dialogs.shown.empty());
    s.view.answers << dir.filePath(QStringLiteral("missing/three.bin"));
    s.term.SaveRec_MClick();
    ASSERT_EQ(s.dialogs.shown.size(), 1u);
    EXPECT_EQ(s.dialogs.last().text, QStringLiteral("The received data could not be saved to %1.")
                                         .arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("missing/three.bin")))));
    EXPECT_FALSE(s.dialogs.last().detail.isEmpty());
}

// The receive times are shown, not received: the file holds the bytes alone.
TEST(SaveReceivedData, ReceiveTimesAreNotSaved)
{
    QTemporaryDir dir;
    Station s(true);
    s.chooseEncoding(QStringLiteral("UTF-8"));
    s.view.recTime = true;
    const std::string chunks[] = {"ab", "\r\ncd\xE4\xB8", "\xAD\r"};
    for (const std::string& chunk : chunks) {
        s.arrive(chunk);
        s.term.Timer_RecDataTimer();
        s.clock.advance(50);
    }
    s.view.recHex = true;
    s.arrive("\n\x01");
    s.term.Timer_RecDataTimer();
    ASSERT_EQ(s.view.rec.count(u'['), 4);  // every chunk shown with its time

    const QString path = dir.filePath(QStringLiteral("rx.bin"));
    s.view.answers << path;
    s.term.SaveRec_MClick();
    EXPECT_EQ(fileBytes(path), QByteArray("ab\r\ncd\xE4\xB8\xAD\r\n\x01"));
}

TEST(SaveReceivedData, AutoClearKeepsTheBytesOfTheChunkShown)
{
    QTemporaryDir dir;
    Station s;
    for (int poll = 1; poll <= 101; ++poll) {
        s.arrive(std::string(40, static_cast<char>('a' + poll % 26)));
        s.term.Timer_RecDataTimer();
    }
    ASSERT_EQ(s.view.recClears, 1);
    s.view.answers << dir.filePath(QStringLiteral("after-clear.bin"));
    s.term.SaveRec_MClick();
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("after-clear.bin"))), QByteArray(40, static_cast<char>('a' + 101 % 26)));
}

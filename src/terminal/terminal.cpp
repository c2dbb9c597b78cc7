// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal.h"

#include "core/dialogs.h"
#include "core/language.h"
#include "core/settings.h"
#include "core/timers.h"
#include "serial/link.h"
#include "terminal/terminal_view.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <array>
#include <climits>
#include <limits>

namespace rt {

namespace {

// Counters run for days at full rate; they stop at the top instead of overflowing.
template <typename Counter>
void addSaturating(Counter& counter, std::int64_t amount)
{
    constexpr Counter top = std::numeric_limits<Counter>::max();
    counter = counter > top - amount ? top : static_cast<Counter>(counter + amount);
}

// More than a port's own output buffer holds (some KiB on the usual drivers).
constexpr qsizetype TakenKept = 64 * 1024;

const MessageForm NoPortChinese = MessageForm::boxed(QStringLiteral("串口未打开"), QStringLiteral("ERROR"));
const MessageForm EmptyEnglish = MessageForm::plain(QStringLiteral("String is empty"));
const MessageForm EmptyChinese = MessageForm::boxed(QStringLiteral("发送字符串为空"), QStringLiteral("传送"));

// What the user chose last time.
const QString EncodingKey = QStringLiteral("terminal/encoding");
const QString LineEndingKey = QStringLiteral("terminal/lineEnding");
const QString FolderKey = QStringLiteral("terminal/folder");  // where the last log or save went
const QString SendFolderKey = QStringLiteral("terminal/sendFolder");  // where the last file sent came from
const QString RecTimeKey = QStringLiteral("terminal/receiveTime");

struct LineEndingEntry {
    LineEnding ending;
    const char* name;   // in the settings
    const char* bytes;  // after the last line
};
constexpr LineEndingEntry LineEndings[] = {
    {LineEnding::None, "none", ""}, {LineEnding::Cr, "CR", "\r"}, {LineEnding::Lf, "LF", "\n"},
    {LineEnding::CrLf, "CRLF", "\r\n"}};

const LineEndingEntry& entryOf(LineEnding ending)
{
    for (const LineEndingEntry& e : LineEndings)
        if (e.ending == ending)
            return e;
    return LineEndings[0];
}

LineEnding lineEndingNamed(const QString& name)
{
    for (const LineEndingEntry& e : LineEndings)
        if (name == QLatin1String(e.name))
            return e.ending;
    return LineEnding::None;
}

// A faulty piece of text as the message quotes it: what cannot be seen is named by its code, and a
// long piece is cut short.
QString shownFault(const QString& text)
{
    constexpr int MostShown = 16;
    QString out;
    int shown = 0;
    for (const char32_t c : text.toUcs4()) {
        if (++shown > MostShown) {
            out += QChar(u'\u2026');
            break;
        }
        if (QChar::isPrint(c) && !QChar::isSpace(c))
            out += QString::fromUcs4(&c, 1);
        else
            out += QStringLiteral("<U+%1>").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString fileStamp(const QDateTime& at) { return at.toString(QStringLiteral("yyyyMMdd-HHmmss")); }

} // namespace

Terminal::Terminal(SerialLink& link, DialogService& dialogs, const Language& lang, TimerControl& timers,
                   TerminalView& view, Settings& settings, const Clock& clock)
    : link_(link), dialogs_(dialogs), lang_(lang), timers_(timers), view_(view), settings_(settings), clock_(clock)
{
    TextEncoding encoding = EncodingByName(settings_.text(EncodingKey)).value_or(LocaleEncoding());
    if (!EncodingAvailable(encoding))
        encoding = TextEncoding::Utf8;
    useEncoding(encoding);
    view_.setLineEnding(lineEndingNamed(settings_.text(LineEndingKey)));
    view_.setRecTimeChecked(settings_.flag(RecTimeKey, false));
    view_.setLogging(false);
    link_.setWatcher(this);
}

Terminal::~Terminal()
{
    link_.setWatcher(nullptr);
    if (log_.isOn())
        log_.stop(QStringLiteral("# stopped %1").arg(SessionLog::Timestamp(clock_.now())));
}

TrttData Terminal::TrttBytes() const
{
    const QString memo = view_.trttText();
    if (view_.trttHexChecked()) {
        HexBytes hex = HexTextToBytes(memo);
        return {std::move(hex.bytes), hex.fault, hex.line, hex.column, std::move(hex.text)};
    }
    if (memo.isEmpty())
        return {};
    QString text = memo;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar(u'\u2028'), QLatin1Char('\n'));
    text.replace(QChar(u'\u2029'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    text += QLatin1String(entryOf(view_.lineEnding()).bytes);
    return {EncodeText(recText_.encoding(), text), HexFault::None, 0, 0, {}};
}

std::optional<std::int32_t> Terminal::ParsePeriod(const QString& text)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    // Digits only after an optional sign: no hex prefix, no grouping, no fraction.
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        const bool sign = i == 0 && (c == u'+' || c == u'-');
        if (!sign && (c < u'0' || c > u'9'))
            return std::nullopt;
    }
    const int value = trimmed.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

void Terminal::showTx()
{
    if (!sendFile_) {
        view_.setStatusPanel(4, QStringLiteral("TX : ") + QString::number(TxTotal));
        return;
    }
    // While a file goes out, its progress, both numbers in the unit of its size and at most four
    // figures each, so that it fits the panel.
    const std::int64_t done = fileSize_ - fileBytesWaiting();
    int power = 0;
    std::int64_t scale = 1;
    while (power < 3 && fileSize_ >= 1000 * scale) {
        ++power;
        scale *= 1024;
    }
    const std::int64_t tenth = power > 0 && fileSize_ < 10 * scale ? 10 : 1;  // a decimal below 10
    const auto number = [&](std::int64_t units) {
        return tenth == 1 ? QString::number(units) : QStringLiteral("%1.%2").arg(units / 10).arg(units % 10);
    };
    const QString of = number(done * tenth / scale);                        // down: what has gone
    const QString total = number((fileSize_ * tenth + scale / 2) / scale);  // the nearest
    const QString units[] = {lang_.pick(QStringLiteral("bytes"), QStringLiteral("字节")), QStringLiteral("KiB"),
                             QStringLiteral("MiB"), QStringLiteral("GiB")};
    view_.setStatusPanel(4, lang_.pick(QStringLiteral("File: %1 / %2 %3"), QStringLiteral("发送文件:%1 / %2 %3"))
                                .arg(of, total, units[power]));
}

void Terminal::showRx()
{
    view_.setStatusPanel(5, QStringLiteral("RX : ") + QString::number(RxTotal));
}

bool Terminal::SendTrttData()
{
    const TrttData data = TrttBytes();
    return data.fault == HexFault::None && send(data);
}

bool Terminal::send(const TrttData& data)
{
    if (!link_.isOpen())
        return false;
    lastSent_ = data.bytes;
    queueOutput(data.bytes, true);
    return link_.isOpen();
}

// Every byte the terminal puts on the line passes through the queue.
void Terminal::queueOutput(const QByteArray& bytes, bool counted, bool fromFile)
{
    followPort();
    if (bytes.isEmpty() || !link_.isOpen())
        return;
    port_ = link_.openCount();
    out_.push_back({bytes, counted, fromFile});
    drainOutput();
}

std::int64_t Terminal::outputPending() const
{
    std::int64_t n = -outAt_ + fileUnread_;
    for (const OutBlock& b : out_)
        n += b.bytes.size();
    return n;
}

// Of the file going out, the bytes not yet taken by the port.
std::int64_t Terminal::fileBytesWaiting() const
{
    std::int64_t n = fileUnread_;
    for (std::size_t i = 0; i < out_.size(); ++i)
        if (out_[i].fromFile)
            n += out_[i].bytes.size() - (i == 0 ? outAt_ : 0);
    return n;
}

void Terminal::Timer_TrttQueueTimer()
{
    followPort();
    drainOutput();
}

// Hands the port what it takes now, counts it and logs it as one chunk.
void Terminal::drainOutput()
{
    QByteArray taken;
    std::int64_t counted = 0;
    std::int64_t unread = 0;  // of a file that could not be read to its end
    QString unreadWhy, unreadFile;
    while (!out_.empty() && link_.isOpen()) {
        OutBlock& block = out_.front();
        const std::size_t got =
            link_.WriteSome(reinterpret_cast<const std::uint8_t*>(block.bytes.constData()) + outAt_,
                            static_cast<std::size_t>(block.bytes.size() - outAt_));
        if (got == 0)
            break;
        taken.append(block.bytes.constData() + outAt_, static_cast<qsizetype>(got));
        keepTaken(QByteArrayView(block.bytes.constData() + outAt_, static_cast<qsizetype>(got)), block.counted);
        if (block.counted)
            counted += static_cast<std::int64_t>(got);
        outAt_ += static_cast<qsizetype>(got);
        if (outAt_ == block.bytes.size()) {
            outAt_ = 0;
            // The file's next piece takes the place of the one taken, ahead of anything queued since.
            if (block.fromFile && fileUnread_ > 0) {
                if (readFilePiece(block.bytes))
                    continue;
                unread = fileUnread_;
                unreadFile = QDir::toNativeSeparators(sendFile_->fileName());
                unreadWhy = sendFile_->error() != QFileDevice::NoError
                                ? sendFile_->errorString()
                                : lang_.pick(QStringLiteral("The file has become shorter."), QStringLiteral("文件已变短。"));
            }
            const bool fileEnds = block.fromFile;
            out_.pop_front();
            if (fileEnds)
                endFile();
        }
    }
    if (!taken.isEmpty())
        logChunk(SessionLog::Direction::Sent, taken);
    if (out_.empty())
        logTx_.reset();  // the next send does not finish a character this one left unfinished
    addSaturating(TxSeen, taken.size());
    if (counted > 0) {
        addSaturating(TxTotal, counted);
        showTx();
    }
    if (!link_.isOpen() && link_.lossPending()) {
        lostPort(dropQueue());  // the device went away during the write
        return;
    }
    showSending();
    if (unread > 0)
        showPair(dialogs_, lang_,
                 MessageForm::plain(QStringLiteral("%1 could not be read to its end: %2 bytes were not sent.")
                                        .arg(unreadFile).arg(unread)),
                 MessageForm::plain(QStringLiteral("%1 未能读完:%2 字节未发送。").arg(unreadFile).arg(unread)), unreadWhy);
}

std::int64_t Terminal::dropQueue()
{
    const std::int64_t n = outputPending();
    out_.clear();
    outAt_ = 0;
    logTx_.reset();
    if (sendFile_)
        endFile();
    showSending();
    return n;
}

// What waits in the queue and in the port's own buffer: neither reaches the line now.
std::int64_t Terminal::dropOutput()
{
    std::int64_t n = dropQueue();
    if (link_.isOpen() && link_.openCount() == port_) {
        link_.PollInput(UINT32_MAX);
        if (link_.isOpen() && link_.CommStat.cbOutQue > 0) {
            const std::int64_t held = link_.CommStat.cbOutQue;
            n += held;
            link_.Purge(PURGE_TXABORT | PURGE_TXCLEAR);
            // Counted and logged when the port took them, they never reach the line: the log says so,
            // and TX no longer counts them (an answering station's echo was never counted).
            std::int64_t counted = 0;
            const QByteArray dropped = takeBackTaken(held, counted);
            logChunk(SessionLog::Direction::Dropped, dropped, static_cast<qsizetype>(held));
            if (counted > 0) {
                TxTotal = std::max<std::int64_t>(0, TxTotal - counted);
                showTx();
            }
        }
    }
    return n;
}

std::int64_t Terminal::DropOutput() { return dropOutput(); }

void Terminal::keepTaken(QByteArrayView bytes, bool counted)
{
    // In pieces of a few KiB, so that trimming the oldest moves little.
    if (!taken_.empty() && taken_.back().counted == counted && taken_.back().bytes.size() < 4096)
        taken_.back().bytes.append(bytes);
    else
        taken_.push_back({bytes.toByteArray(), counted});
    takenBytes_ += bytes.size();
    while (takenBytes_ > TakenKept) {
        OutBlock& oldest = taken_.front();
        const qsizetype excess = std::min(takenBytes_ - TakenKept, oldest.bytes.size());
        oldest.bytes.remove(0, excess);
        takenBytes_ -= excess;
        if (oldest.bytes.isEmpty())
            taken_.pop_front();
    }
}

// The newest `n` bytes the port took, no longer kept; `counted` grows by those of them that count in
// TxTotal. Any older than those kept are taken for terminal sends, as most are.
QByteArray Terminal::takeBackTaken(std::int64_t n, std::int64_t& counted)
{
    QByteArray bytes;
    while (n > 0 && !taken_.empty()) {
        OutBlock& newest = taken_.back();
        const qsizetype k = static_cast<qsizetype>(std::min<std::int64_t>(n, newest.bytes.size()));
        bytes.prepend(newest.bytes.right(k));
        if (newest.counted)
            counted += k;
        newest.bytes.chop(k);
        takenBytes_ -= k;
        n -= k;
        if (newest.bytes.isEmpty())
            taken_.pop_back();
    }
    counted += n;
    return bytes;
}

void Terminal::TellNotSent(std::int64_t unsent)
{
    if (link_.lossPending())
        lostPort(unsent);
    else
        tellNotSent(unsent);
}

// The port the terminal sent on closed or was replaced without its doing (the port dialog, refused
// settings, a loss the engine found): what waited is dropped and said, automatic sending stops, so
// nothing goes out on a port opened later until the user asks. True when it ended something.
// `autoStarting`: automatic sending is being switched on for the port open now.
bool Terminal::followPort(bool autoStarting)
{
    if (link_.isOpen() && link_.openCount() == port_)
        return false;
    port_ = link_.openCount();
    taken_.clear();  // what another port took cannot be purged from this one
    takenBytes_ = 0;
    const bool stopAuto = !autoStarting && view_.autoTrttChecked();
    const bool sending = !out_.empty() || stopAuto;
    const std::int64_t unsent = dropQueue();
    if (stopAuto)
        setAutoTrtt(false);
    tellNotSent(unsent);
    return sending;
}

// The terminal found the device gone: one message says so and what it cost.
void Terminal::lostPort(std::int64_t unsent)
{
    if (view_.autoTrttChecked())
        setAutoTrtt(false);
    link_.ReportLoss(notSentText(unsent));
}

// Stop and Close Port end sending: what waits and automatic sending.
void Terminal::stopSending(bool closePort)
{
    const std::int64_t unsent = dropOutput();
    if (view_.autoTrttChecked())
        setAutoTrtt(false);
    if (closePort)
        link_.ClosePort();
    TellNotSent(unsent);
}

void Terminal::Speed_CClick() { stopSending(true); }

QString Terminal::notSentText(std::int64_t unsent) const
{
    if (unsent <= 0)
        return {};
    return lang_.pick(unsent == 1 ? QStringLiteral("1 byte was not sent.")
                                  : QStringLiteral("%1 bytes were not sent.").arg(unsent),
                      QStringLiteral("%1 字节未发送。").arg(unsent));
}

void Terminal::tellNotSent(std::int64_t unsent)
{
    if (unsent <= 0)
        return;
    const QString text = notSentText(unsent);
    showPair(dialogs_, lang_, MessageForm::plain(text), MessageForm::plain(text));
}

// While output waits, the queue timer runs and Button_ManulTrtt is a stop.
void Terminal::showSending()
{
    const bool busy = !out_.empty();
    timers_.setTimerOn(TimerId::TrttQueue, busy);
    if (busy == stopShown_)
        return;
    stopShown_ = busy;
    view_.setManulTrttCaption(busy ? lang_.pick(QStringLiteral("Stop"), QStringLiteral("停止发送"))
                                   : lang_.pick(QStringLiteral("Manual Send"), QStringLiteral("手动发送")));
}

// A hexadecimal text that gives no byte, or not only bytes, is not sent: the user is told why and where.
std::optional<std::pair<MessageForm, MessageForm>> Terminal::refusal(const TrttData& data) const
{
    const QString caption = QStringLiteral("传送");
    if (data.fault != HexFault::None) {
        const QString line = QString::number(data.line);
        const QString column = QString::number(data.column);
        const QString bad = shownFault(data.faultText);
        QString en, zh;
        switch (data.fault) {
        case HexFault::OddDigits:
            en = QStringLiteral("Line %1, column %2: \"%3\" has an odd number of hex digits, so the bytes meant are "
                                "unclear. Nothing was sent: write every byte as two digits (0A, not A).");
            zh = QStringLiteral("第 %1 行第 %2 列:“%3”的十六进制数字个数为奇数,无法确定要发送的字节。"
                                "未发送:每个字节请写两位数字(0A,而不是 A)。");
            break;
        case HexFault::BarePrefix:
            en = QStringLiteral("Line %1, column %2: \"%3\" is not followed by a byte. Nothing was sent: write every "
                                "byte as two hex digits (41 or 0x41).");
            zh = QStringLiteral("第 %1 行第 %2 列:“%3”后面没有字节。未发送:每个字节请写两位十六进制数字(41 或 0x41)。");
            break;
        default:
            en = QStringLiteral("Line %1, column %2: \"%3\" is not hexadecimal. Nothing was sent: write every byte as "
                                "two hex digits (41 or 0x41), apart or run together, with blanks, commas or new "
                                "lines between them if you like.");
            zh = QStringLiteral("第 %1 行第 %2 列:“%3”不是十六进制数。未发送:每个字节请写两位十六进制数字"
                                "(41 或 0x41),可以连写,也可以用空格、逗号或换行分隔。");
            break;
        }
        return std::pair{MessageForm::plain(en.arg(line, column, bad)), MessageForm::boxed(zh.arg(line, column, bad), caption)};
    }
    if (view_.trttHexChecked() && data.bytes.isEmpty())
        return std::pair{MessageForm::plain(QStringLiteral("No hex byte to send: write every byte as two hex digits, "
                                                           "e.g. 41 42.")),
                         MessageForm::boxed(QStringLiteral("没有可发送的十六进制字节:每个字节写两位十六进制数字,例如 41 42。"),
                                            caption)};
    return std::nullopt;
}

bool Terminal::sendable(const TrttData& data)
{
    const auto why = refusal(data);
    if (why)
        showPair(dialogs_, lang_, why->first, why->second);
    return !why;
}

void Terminal::Button_ManulTrttClick()
{
    if (!out_.empty()) {
        stopSending(false);  // the button is a stop while output waits
        return;
    }
    if (!link_.isOpen()) {
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Port not opened")), NoPortChinese);
        return;
    }
    if (view_.trttText().isEmpty()) {
        showPair(dialogs_, lang_, EmptyEnglish, EmptyChinese);
        return;
    }
    const TrttData data = TrttBytes();
    if (sendable(data))
        send(data);
}

void Terminal::setAutoTrtt(bool checked)
{
    view_.setAutoTrttChecked(checked);
    Check_AutoTrttClick();
}

void Terminal::Check_AutoTrttClick()
{
    if (!view_.autoTrttChecked()) {
        timers_.setTimerOn(TimerId::TrttData, false);
        return;
    }
    if (!link_.isOpen()) {
        showPair(dialogs_, lang_, MessageForm::boxed(QStringLiteral("Port not opened"), QStringLiteral("Write")),
                 NoPortChinese);
        setAutoTrtt(false);
        return;
    }
    if (view_.trttText().isEmpty()) {
        showPair(dialogs_, lang_, EmptyEnglish, EmptyChinese);
        setAutoTrtt(false);
        return;
    }
    if (!sendable(TrttBytes())) {
        setAutoTrtt(false);
        return;
    }
    followPort(true);
    timers_.setTimerOn(TimerId::TrttData, true);
}

void Terminal::showPeriodState(const std::optional<std::int32_t>& period, const QString& text)
{
    const bool invalid = !period.has_value();
    const QString reason =
        invalid ? lang_.pick(QStringLiteral("\"%1\" is not a whole number of milliseconds: automatic sending waits "
                                            "until it is.").arg(text),
                             QStringLiteral("“%1”不是整数毫秒数:改正之前不自动发送。").arg(text))
                : QString();
    if (invalid == periodMarked_ && reason == periodReason_)
        return;
    periodMarked_ = invalid;
    periodReason_ = reason;
    view_.setPeriodInvalid(invalid, reason);
}

void Terminal::Edit_TrttPerioChange()
{
    if (periodMarked_ || timers_.timerOn(TimerId::TrttData)) {
        const QString text = view_.periodText();
        showPeriodState(ParsePeriod(text), text);
    }
}

void Terminal::Timer_TrttDataTimer()
{
    addSaturating(TrttTicks, 1);
    if (followPort())
        return;  // the port it ran for has closed
    const QString text = view_.periodText();
    const std::optional<std::int32_t> period = ParsePeriod(text);
    showPeriodState(period, text);
    if (!period || !(*period / 15 < TrttTicks))
        return;
    TrttTicks = 0;
    if (!out_.empty())
        return;  // the last send is still going out: this period's is skipped, not piled up
    const TrttData data = TrttBytes();
    // A memo emptied while sending runs sends nothing, quietly; a text that is not bytes stops it,
    // before the message, which keeps the timers ticking.
    if (!view_.trttText().isEmpty()) {
        if (const auto why = refusal(data)) {
            setAutoTrtt(false);
            showPair(dialogs_, lang_, why->first, why->second);
            return;
        }
    }
    if (send(data) && TrttTestOn)
        TrttTestCheckEcho();
}

void Terminal::appendReceived(const std::uint8_t* bytes, std::uint32_t n)
{
    // The answering station returns every byte, zero bytes included.
    if (TrttTestOn)
        gatherEcho(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(n));

    if (RecDisplayStopped == 1) {
        recText_.reset();  // what follows is not the continuation of anything shown
        return;
    }
    const QByteArrayView raw(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(n));
    const bool hex = view_.recHexChecked();
    if (view_.recTimeChecked()) {
        // A character the text before left unfinished ends that text's line, ahead of the stamp.
        if (hex && recText_.holdsPartial())
            showReceived(recText_.finish(), {});
        showReceived(hex ? BytesToHexText(bytes, std::size_t{n}) : recText_.decode(bytes, n), raw, receiveStamp(hex));
    } else {
        showReceived(hex ? recText_.finish() + BytesToHexText(bytes, std::size_t{n}) : recText_.decode(bytes, n), raw);
    }
    addSaturating(RxTotal, n);
    showRx();
}

QString Terminal::receiveStamp(bool hex) const
{
    return clock_.now().toLocalTime().toString(hex ? QStringLiteral("[HH:mm:ss.zzz] ") : QStringLiteral("[HH:mm:ss.zzz]"));
}

void Terminal::showReceived(const QString& chunk, QByteArrayView bytes, const QString& stamp)
{
    QString shown = chunk;
    const bool stamped = !stamp.isEmpty() && !shown.isEmpty();
    if (stamped && shown.front() == u'\n' && !view_.recAtLineStart()) {
        // The break the chunk begins with ends the line shown before; the stamp starts the next one.
        view_.appendRecText(QStringLiteral("\n"));
        shown.remove(0, 1);
    }
    const auto show = [&] {
        if (shown.isEmpty())
            return;
        if (stamped)
            view_.appendRecStamp(stamp);
        view_.appendRecText(shown);
    };
    show();
    recBytes_.append(bytes);
    // The chunk that takes the memo past its limit starts it afresh, so the newest data stays in view.
    const int rows = view_.recRowCount();
    if (view_.autoClrChecked() ? rows > 100 : rows > 1000) {
        view_.clearRec();
        recBytes_ = bytes.toByteArray();
        show();
    }
    view_.scrollRecToEnd();
}

void Terminal::logChunk(SessionLog::Direction direction, QByteArrayView bytes, qsizetype count)
{
    if (!log_.isOn())
        return;
    const QString text = direction == SessionLog::Direction::Received ? logRx_.decode(bytes)
                         : direction == SessionLog::Direction::Sent   ? logTx_.decode(bytes)
                                                                      : DecodeText(recText_.encoding(), bytes);
    QString reason;
    if (log_.write(clock_.now(), direction, bytes, text, &reason, count))
        return;
    view_.setLogging(false);
    tellLogStopped(log_.path(), reason);
}

void Terminal::portEvent(PortEvent event, const QString& port, const QString& line)
{
    if (follower_)
        follower_->portEvent(event, port, line);
    if (!log_.isOn())
        return;
    QString reason;
    if (log_.writePort(clock_.now(), event, port, line, &reason))
        return;
    view_.setLogging(false);
    // The event comes from inside an operation of the link that a message must not interrupt.
    QTimer::singleShot(0, &later_, [this, path = log_.path(), reason] { tellLogStopped(path, reason); });
}

void Terminal::tellLogStopped(const QString& path, const QString& reason)
{
    const QString file = QDir::toNativeSeparators(path);
    showPair(dialogs_, lang_,
             MessageForm::plain(QStringLiteral("The session log has stopped: %1 could not be written.").arg(file)),
             MessageForm::plain(QStringLiteral("会话记录已停止:无法写入 %1。").arg(file)), reason);
}

void Terminal::Timer_RecDataTimer()
{
    if (!link_.isOpen())
        return;
    if (link_.openCount() != recPort_) {
        // A character begun on another port is not finished by this one.
        recPort_ = link_.openCount();
        if (recText_.holdsPartial())
            showReceived(recText_.finish(), {});
        logRx_.reset();
    }
    // No limit on the poll: nothing is purged, and a backlog is taken RecChunkMax bytes per poll.
    const std::uint32_t waiting = link_.PollInput(UINT32_MAX);
    if (!link_.isOpen()) {
        lostPort(dropQueue());  // the device went away: the link closed it and stopped this timer
        return;
    }
    if (waiting == 0) {
        // No continuation came: a character the last chunk began is shown as broken.
        if (recText_.holdsPartial())
            showReceived(recText_.finish(), {});
        logRx_.reset();
        const std::int32_t before = RecIdleTicks;
        addSaturating(RecIdleTicks, 1);
        if (before > 10)
            TrttTestIdle();
        return;
    }
    RecIdleTicks = 0;
    std::array<std::uint8_t, RecChunkMax> buffer;
    const std::size_t got = link_.Read(buffer.data(), std::min(waiting, RecChunkMax));
    if (got == 0)
        return;
    addSaturating(RxSeen, static_cast<std::int64_t>(got));
    logChunk(SessionLog::Direction::Received,
             QByteArrayView(reinterpret_cast<const char*>(buffer.data()), static_cast<qsizetype>(got)));
    appendReceived(buffer.data(), static_cast<std::uint32_t>(got));
}

void Terminal::Button1Click()
{
    if (RecDisplayStopped == 1) {
        RecDisplayStopped = 0;
        view_.setButton1Caption(lang_.pick(QStringLiteral("Stop Displsy"), QStringLiteral("停止显示")));
    } else {
        RecDisplayStopped = 1;
        view_.setButton1Caption(lang_.pick(QStringLiteral("continue"), QStringLiteral("继续显示")));
    }
}

void Terminal::Button3Click()
{
    RxTotal = 0;
    showRx();
    TxTotal = 0;
    showTx();
}

void Terminal::Button_ClrRecMemoClick()
{
    view_.clearRec();
    recText_.reset();
    recBytes_.clear();
}

void Terminal::Button_ClrTrttMemoClick()
{
    view_.clearTrtt();
}

void Terminal::useEncoding(TextEncoding encoding)
{
    recText_.setEncoding(encoding);
    logRx_.setEncoding(encoding);
    logTx_.setEncoding(encoding);
    view_.setEncodingName(EncodingName(encoding));
}

void Terminal::Combo_EncodingChange()
{
    const QString name = view_.encodingName();
    TextEncoding encoding = EncodingByName(name).value_or(TextEncoding::Utf8);
    if (!EncodingAvailable(encoding)) {
        showPair(dialogs_, lang_,
                 MessageForm::plain(QStringLiteral("%1 cannot be converted by this build: text stays %2.")
                                        .arg(name, EncodingName(recText_.encoding()))),
                 MessageForm::plain(QStringLiteral("此版本无法转换 %1,文本仍按 %2 处理。")
                                        .arg(name, EncodingName(recText_.encoding()))));
        encoding = recText_.encoding();
    }
    // A character begun in the old encoding is not finished in the new one.
    if (encoding != recText_.encoding() && recText_.holdsPartial())
        showReceived(recText_.finish(), {});
    useEncoding(encoding);
    settings_.setText(EncodingKey, EncodingName(encoding));
}

void Terminal::LineEnd_MClick()
{
    settings_.setText(LineEndingKey, QLatin1String(entryOf(view_.lineEnding()).name));
}

void Terminal::Check_RecTimeClick() { settings_.setFlag(RecTimeKey, view_.recTimeChecked()); }

QString Terminal::askFile(const QString& caption, const QString& baseName, const QString& filter)
{
    const QString folder = settings_.text(FolderKey, QDir::homePath());
    const QString path = view_.chooseSaveFile(caption, QDir(folder).filePath(baseName), filter);
    if (!path.isEmpty())
        settings_.setText(FolderKey, QFileInfo(path).absolutePath());
    return path;
}

void Terminal::LogStart_MClick()
{
    if (log_.isOn())
        return;
    const QString path = askFile(lang_.pick(QStringLiteral("Start session log"), QStringLiteral("开始会话记录")),
                                 QStringLiteral("radiotool-%1.log").arg(fileStamp(clock_.now())),
                                 lang_.pick(QStringLiteral("Log files (*.log *.txt);;All files (*)"),
                                            QStringLiteral("记录文件 (*.log *.txt);;所有文件 (*)")));
    if (path.isEmpty())
        return;
    const QString port = link_.isOpen() && !link_.PortLine().isEmpty()
                             ? link_.PortLabel() + QLatin1Char(' ') + link_.PortLine()
                             : QStringLiteral("no port open");
    const QString first = QStringLiteral("# radiotool session log, started %1, %2, text as %3")
                              .arg(SessionLog::Timestamp(clock_.now()), port,
                                   EncodingName(recText_.encoding()));
    QString reason;
    logRx_.reset();
    logTx_.reset();
    if (!log_.start(path, first, &reason)) {
        const QString file = QDir::toNativeSeparators(path);
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("The session log cannot be written to %1.").arg(file)),
                 MessageForm::plain(QStringLiteral("无法写入会话记录文件 %1。").arg(file)), reason);
        return;
    }
    view_.setLogging(true);
}

void Terminal::LogStop_MClick()
{
    if (!log_.isOn())
        return;
    log_.stop(QStringLiteral("# stopped %1").arg(SessionLog::Timestamp(clock_.now())));
    view_.setLogging(false);
}

void Terminal::SaveRec_MClick()
{
    const QString path = askFile(lang_.pick(QStringLiteral("Save received data"), QStringLiteral("保存接收数据")),
                                 QStringLiteral("received-%1.bin").arg(fileStamp(clock_.now())),
                                 lang_.pick(QStringLiteral("All files (*)"), QStringLiteral("所有文件 (*)")));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(recBytes_) == recBytes_.size() && file.commit())
        return;
    const QString name = QDir::toNativeSeparators(path);
    showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("The received data could not be saved to %1.").arg(name)),
             MessageForm::plain(QStringLiteral("无法把接收数据保存到 %1。").arg(name)), file.errorString());
}

// Most of a file read into the queue at a time: a large file is not held in memory whole.
constexpr qint64 FilePiece = 64 * 1024;

bool Terminal::readFilePiece(QByteArray& piece)
{
    piece = sendFile_->read(std::min<qint64>(FilePiece, fileUnread_));
    fileUnread_ -= piece.size();
    return !piece.isEmpty();
}

void Terminal::endFile()
{
    sendFile_.reset();
    fileSize_ = fileUnread_ = 0;
    showTx();
}

// With no port to send on, the usual message (or the loss of the device, if nobody has told it yet).
bool Terminal::noPortToSendOn()
{
    if (link_.isOpen())
        return false;
    if (link_.lossPending())
        link_.ReportLoss();
    else
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Port not opened")), NoPortChinese);
    return true;
}

namespace {

// "2 h 25 min", "40 min", "under a minute".
QString durationText(const Language& lang, std::int64_t seconds)
{
    const std::int64_t minutes = (seconds + 59) / 60;
    if (minutes < 1)
        return lang.pick(QStringLiteral("under a minute"), QStringLiteral("不到一分钟"));
    if (minutes < 60)
        return lang.pick(QStringLiteral("%1 min"), QStringLiteral("%1 分钟")).arg(minutes);
    return lang.pick(QStringLiteral("%1 h %2 min"), QStringLiteral("%1 小时 %2 分钟")).arg(minutes / 60).arg(minutes % 60);
}

} // namespace

void Terminal::SendFile_MClick()
{
    if (noPortToSendOn())
        return;
    if (sendFile_) {
        const QString name = QFileInfo(sendFile_->fileName()).fileName();
        showPair(dialogs_, lang_,
                 MessageForm::plain(QStringLiteral("%1 is still being sent: wait for its end, or stop it, before "
                                                   "sending another file.").arg(name)),
                 MessageForm::plain(QStringLiteral("%1 仍在发送:请等它发完或停止发送后,再发送其他文件。").arg(name)));
        return;
    }
    const QString path = view_.chooseOpenFile(lang_.pick(QStringLiteral("Send file"), QStringLiteral("发送文件")),
                                              settings_.text(SendFolderKey, QDir::homePath()),
                                              lang_.pick(QStringLiteral("All files (*)"), QStringLiteral("所有文件 (*)")));
    if (path.isEmpty())
        return;
    settings_.setText(SendFolderKey, QFileInfo(path).absolutePath());

    const QString name = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    auto file = std::make_unique<QFile>(path);
    // Only a plain file: a device or a pipe could block the window on opening or never end.
    if (!info.isFile() || !file->open(QIODevice::ReadOnly)) {
        const QString reason = !info.exists()   ? lang_.pick(QStringLiteral("The file does not exist."), QStringLiteral("文件不存在。"))
                               : !info.isFile() ? lang_.pick(QStringLiteral("It is not a plain file."), QStringLiteral("这不是普通文件。"))
                                                : file->errorString();
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("%1 cannot be read: nothing was sent.").arg(name)),
                 MessageForm::plain(QStringLiteral("无法读取 %1,未发送任何数据。").arg(name)), reason);
        return;
    }
    const std::int64_t size = file->size();
    if (size == 0) {
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("%1 is empty: nothing was sent.").arg(name)),
                 MessageForm::plain(QStringLiteral("%1 是空文件,未发送任何数据。").arg(name)));
        return;
    }
    if (size > SendFileAskAbove) {
        const BaudEntry& baud = BaudTable[std::min<std::size_t>(link_.BaudIdx, BaudTable.size() - 1)];
        const std::int64_t bitsPerByte = link_.ParityIdx == 0 ? 10 : 11;
        const QString mib = QString::number(static_cast<double>(size) / (1024.0 * 1024.0), 'f', 1);
        const QString takes = durationText(lang_, size * bitsPerByte / baud.rate);
        const QString rate = QLatin1String(baud.text);
        const MsgAnswer answer = showPair(
            dialogs_, lang_,
            MessageForm::boxed(QStringLiteral("%1 is %2 MiB. At %3 bit/s it takes about %4 to send, and nothing else "
                                              "is sent meanwhile. Send it?").arg(info.fileName(), mib, rate, takes),
                               QStringLiteral("Send file"), MsgButtons::YesNo),
            MessageForm::boxed(QStringLiteral("%1 大小为 %2 MiB,按 %3 bit/s 发送约需 %4,其间不发送其他数据。"
                                              "要发送吗?").arg(info.fileName(), mib, rate, takes),
                               QStringLiteral("发送文件"), MsgButtons::YesNo));
        if (answer != MsgAnswer::Yes)
            return;
    }
    // The port may have closed, or another been opened, while a dialog was up.
    followPort();
    if (noPortToSendOn())
        return;
    sendFile_ = std::move(file);
    fileSize_ = fileUnread_ = size;
    QByteArray first;
    if (!readFilePiece(first)) {
        const QString reason = sendFile_->errorString();
        endFile();
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("%1 cannot be read: nothing was sent.").arg(name)),
                 MessageForm::plain(QStringLiteral("无法读取 %1,未发送任何数据。").arg(name)), reason);
        return;
    }
    showTx();
    queueOutput(first, true, true);
}

} // namespace rt

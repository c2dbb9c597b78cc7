#include "terminal/terminal.h"

#include "core/dialogs.h"
#include "core/language.h"
#include "core/timers.h"
#include "serial/link.h"
#include "terminal/terminal_view.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace rt {

namespace {

// Counters run for days at full rate; they stop at the top instead of overflowing.
void addSaturating(std::int32_t& counter, std::int64_t amount)
{
    counter = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{counter} + amount, INT32_MAX));
}

const MessageForm NoPortChinese = MessageForm::boxed(QStringLiteral("串口未打开"), QStringLiteral("ERROR"));
const MessageForm EmptyEnglish = MessageForm::plain(QStringLiteral("String is empty"));
const MessageForm EmptyChinese = MessageForm::boxed(QStringLiteral("发送字符串为空"), QStringLiteral("传送"));

} // namespace

Terminal::Terminal(SerialLink& link, DialogService& dialogs, const Language& lang, TimerControl& timers,
                   TerminalView& view)
    : link_(link), dialogs_(dialogs), lang_(lang), timers_(timers), view_(view)
{
}

QByteArray Terminal::TrttBytes() const
{
    if (!view_.trttHexChecked())
        return TrttTextBytes();
    TrttBuffer buffer{};
    const int n = HexTextToBytes(view_.trttText(), buffer);
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), n);
}

QByteArray Terminal::TrttTextBytes() const
{
    QString text = view_.trttText();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar(u'\u2028'), QLatin1Char('\n'));
    text.replace(QChar(u'\u2029'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toUtf8();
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
    view_.setStatusPanel(4, QStringLiteral("TX : ") + QString::number(TxTotal));
}

void Terminal::showRx()
{
    view_.setStatusPanel(5, QStringLiteral("RX : ") + QString::number(RxTotal));
}

bool Terminal::SendTrttData()
{
    if (!link_.isOpen())
        return false;
    const QByteArray bytes = TrttBytes();
    if (!bytes.isEmpty())
        link_.Write(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    if (!link_.isOpen()) {
        link_.ReportLoss();  // the device went away during the write
        return false;
    }
    addSaturating(TxTotal, bytes.size());
    showTx();
    return true;
}

void Terminal::Button_ManulTrttClick()
{
    if (!link_.isOpen()) {
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Port not opened")), NoPortChinese);
        return;
    }
    if (view_.trttText().isEmpty()) {
        showPair(dialogs_, lang_, EmptyEnglish, EmptyChinese);
        return;
    }
    SendTrttData();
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
    const QString text = view_.periodText();
    const std::optional<std::int32_t> period = ParsePeriod(text);
    showPeriodState(period, text);
    if (!period || !(*period / 15 < TrttTicks))
        return;
    TrttTicks = 0;
    if (SendTrttData() && TrttTestOn)
        TrttTestCheckEcho();
}

void Terminal::appendReceived(const std::uint8_t* bytes, std::uint32_t n)
{
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(bytes, 0, n));
    const std::size_t textLength = zero ? static_cast<std::size_t>(zero - bytes) : n;

    if (TrttTestOn)
        EchoText.append(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(textLength));

    if (RecDisplayStopped == 1) {
        recText_.reset();  // what follows is not the continuation of anything shown
        return;
    }

    QString chunk;
    if (view_.recHexChecked()) {
        chunk = recText_.finish() + BytesToHexText(bytes, std::size_t{n});
    } else {
        chunk = recText_.decode(bytes, textLength);
        if (zero)
            chunk += recText_.finish();
    }
    if (!chunk.isEmpty())
        view_.appendRecText(chunk);
    addSaturating(RxTotal, n);
    view_.scrollRecToEnd();
    showRx();
    const int rows = view_.recRowCount();
    if (view_.autoClrChecked() ? rows > 100 : rows > 1000)
        view_.clearRec();
}

void Terminal::Timer_RecDataTimer()
{
    if (!link_.isOpen())
        return;
    // No limit on the poll: nothing is purged, and a backlog is taken RecChunkMax bytes per poll.
    const std::uint32_t waiting = link_.PollInput(UINT32_MAX);
    if (!link_.isOpen()) {
        link_.ReportLoss();  // the device went away: the link closed it and stopped this timer
        return;
    }
    if (waiting == 0) {
        const std::int32_t before = RecIdleTicks;
        addSaturating(RecIdleTicks, 1);
        if (before > 10)
            TrttTestIdle();
        return;
    }
    RecIdleTicks = 0;
    std::array<std::uint8_t, RecChunkMax> buffer;
    const std::size_t got = link_.Read(buffer.data(), std::min(waiting, RecChunkMax));
    if (got > 0)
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
}

void Terminal::Button_ClrTrttMemoClick()
{
    view_.clearTrtt();
}

} // namespace rt

// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/test_console.h"

#include "core/dialogs.h"
#include "core/language.h"
#include "radio/frames.h"
#include "serial/link.h"
#include "terminal/hex_text.h"

#include <QThread>

namespace rt {

namespace {

// Busy cursor for one blocking stretch; ends before any message is shown.
class BusyScope {
public:
    // The busy stretch begins on construction and ends on destruction, so any return from inside
    // the scope still ends it.
    explicit BusyScope(ConsoleView& view) : view_(view) { view_.beginBusy(); }
    ~BusyScope() { view_.endBusy(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    ConsoleView& view_;
};

// A register whose reply failed the frame check has no value in this dump.
QString dumpText(const std::array<std::optional<std::uint8_t>, DumpRegisterCount>& values)
{
    QString text;
    // One entry per register, in order from register 0; a register without a checked reply shows
    // as "-- ".
    for (const auto& slot : values) {
        if (slot) {
            const std::uint8_t value = *slot;
            text += BytesToHexText(&value, 1);
        } else {
            text += QStringLiteral("-- ");
        }
    }
    return text;
}

} // namespace

std::optional<std::uint8_t> ParseHexByte(const QString& text)
{
    // Texts longer than two characters are refused before any digit is read; an empty text skips
    // the loop and gives 0. Example: "1f" gives 1 * 16 + 15 = 31.
    if (text.size() > 2)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        const int digit = HexValue(c.unicode());
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit;
    }
    return static_cast<std::uint8_t>(value);
}

TestConsole::TestConsole(SerialLink& link, DialogService& dialogs, const Language& lang, ConsoleView& view,
                         SleepFn sleep)
    : link_(link), dialogs_(dialogs), lang_(lang), view_(view), sleep_(std::move(sleep))
{
    if (!sleep_)
        sleep_ = [](std::uint32_t ms) { QThread::msleep(ms); };
}

void TestConsole::Button1Click() { ConsoleExchange(StartTestFrame); }
void TestConsole::Button5Click() { ConsoleExchange(EndTestFrame); }
void TestConsole::Button6Click() { ConsoleExchange(TxFrequencyFrame); }

void TestConsole::Button3Click()
{
    const auto reg = ParseHexByte(view_.edit2Text());
    if (!reg) {
        showInvalidHex();
        return;
    }
    ConsoleFrame frame = ReadOneFrame;
    // An empty Edit2 parses to 0, so ReadOne then asks for register 0.
    frame[4] = *reg;
    ConsoleExchange(frame);
}

void TestConsole::Button4Click()
{
    // A write goes only to a register the user named, with a value the user gave.
    const QString regText = view_.edit3Text();
    const QString valueText = view_.edit4Text();
    // Unlike ReadOne, an empty field counts as invalid here instead of as 0.
    const auto reg = regText.isEmpty() ? std::nullopt : ParseHexByte(regText);
    const auto value = valueText.isEmpty() ? std::nullopt : ParseHexByte(valueText);
    if (!reg || !value) {
        showInvalidHex();
        return;
    }
    ConsoleFrame frame = WriteOneFrame;
    frame[4] = *reg;
    frame[5] = *value;
    ConsoleExchange(frame);
}

void TestConsole::showInvalidHex()
{
    view_.setEditDisText(QString());  // the reply shown belongs to an earlier command
    showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Invalid hex value")),
             MessageForm::plain(QStringLiteral("无效的十六进制数")));
}

void TestConsole::sendFrame(ConsoleFrame& frame)
{
    link_.Purge(PURGE_RXCLEAR);
    AppendChecksum(frame);
    // Byte 2 holds L, and the frame goes out as L + 4 bytes: ReadOneFrame with L = 3 sends 7
    // bytes.
    const std::size_t length = std::size_t{frame[2]} + 4;
    link_.Purge(PURGE_TXCLEAR);
    link_.Write(frame.data(), length);
    // What arrived while sending is not the reply.
    link_.Purge(PURGE_RXCLEAR);
}

void TestConsole::ConsoleExchange(ConsoleFrame frame)
{
    // The checksum must fit in the buffer.
    Q_ASSERT(std::size_t{frame[2]} + 4 <= frame.size());
    // Also checked in release builds, where Q_ASSERT does nothing; an oversized L sends nothing
    // and leaves EditDis as it was.
    if (std::size_t{frame[2]} + 4 > frame.size())
        return;
    // EditDis is blanked before the exchange so a failed one leaves no earlier reply showing.
    view_.setEditDisText(QStringLiteral(" "));
    std::array<std::uint8_t, SingleReplyLimit> reply{};
    std::uint32_t n = 0;
    {
        BusyScope busy(view_);
        sendFrame(frame);
        // A lost device skips the wait and the read; the loss is reported only after the busy
        // scope ends.
        if (!link_.lossPending()) {
            // The wait grows with the rate index: index 0 waits 20 ms, index 2 waits 200 ms.
            sleep_(ExchangeWaitMs(link_.BaudIdx));
            n = link_.PollInput(SingleReplyLimit);
        }
        if (n > SingleReplyLimit)
            return;  // too many bytes: PollInput has discarded them
        if (n > 0)
            link_.Read(reply.data(), n);
    }
    if (link_.lossPending()) {
        link_.ReportLoss();  // the device went away: that, not a silent radio, is the news
        return;
    }
    if (n == 0) {
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("No respond")),
                 MessageForm::plain(QStringLiteral("无响应")));
        return;
    }
    view_.setEditDisText(BytesToHexText(reply.data(), n));
    // The first reply turns Normal into Red; after that each reply swaps Red and HotLight, so two
    // identical replies in a row still look different.
    replyColour_ = replyColour_ == ReplyColour::Red ? ReplyColour::HotLight : ReplyColour::Red;
    view_.setEditDisColour(replyColour_);
}

void TestConsole::Button2Click()
{
    view_.setMemo1Text(QStringLiteral(" "));
    ConsoleFrame frame = ReadAllFrame;
    std::array<std::optional<std::uint8_t>, DumpRegisterCount> values{};
    std::array<std::uint8_t, DumpReplyLimit> reply{};
    bool success = false;
    {
        BusyScope busy(view_);
        // Each of registers 0 to 32 gets its own request with the register number in byte 4; the
        // loop stops at a lost device, a silent register or a reply over DumpReplyLimit bytes.
        for (int r = 0; r < DumpRegisterCount; ++r) {
            frame[4] = static_cast<std::uint8_t>(r);
            sendFrame(frame);
            if (link_.lossPending())
                break;
            sleep_(DumpWaitMs(link_.BaudIdx));
            const std::uint32_t n = link_.PollInput(DumpReplyLimit);
            if (n > DumpReplyLimit || n == 0)
                break;
            link_.Read(reply.data(), n);
            // A reply that fails the frame check leaves its slot empty, and the dump goes on to
            // the next register.
            if (CheckFrame(reply.data(), n, FrameFirst, FrameSecond)) {
                values[static_cast<std::size_t>(r)] = reply[4];
                // Success depends only on the last register's reply passing the check; earlier
                // failed registers still show as "-- " in a successful dump.
                if (r == DumpRegisterCount - 1)
                    success = true;
            }
        }
    }
    if (link_.lossPending()) {
        link_.ReportLoss();
        return;
    }
    if (!success) {
        dialogs_.showMessage(QStringLiteral("Read Error"));
        return;
    }
    dialogs_.showMessage(QStringLiteral("Read End"));
    view_.setMemo1Text(dumpText(values));
}

} // namespace rt

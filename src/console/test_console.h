// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "console/console_view.h"
#include "radio/frames.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace rt {

class DialogService;
class SerialLink;
struct Language;

// A command buffer: the frame's beginning, room for its checksum, zeros after.
using ConsoleFrame = std::array<std::uint8_t, FrameBufferSize>;

inline constexpr ConsoleFrame ReadOneFrame{0x55, 0xAA, 0x03, 0x99};
inline constexpr ConsoleFrame WriteOneFrame{0x55, 0xAA, 0x04, 0x88};
inline constexpr ConsoleFrame ReadAllFrame{0x55, 0xAA, 0x03, 0x99};
inline constexpr ConsoleFrame StartTestFrame{0x55, 0xAA, 0x04, 0x20, 0x08, 0x00};
inline constexpr ConsoleFrame EndTestFrame{0x55, 0xAA, 0x04, 0x20, 0x09, 0x00};
inline constexpr ConsoleFrame TxFrequencyFrame{0x55, 0xAA, 0x04, 0x20, 0x08, 0x03};

// Most bytes a single exchange takes as its reply; more are discarded.
inline constexpr std::uint32_t SingleReplyLimit = 20;
// Most bytes a dump takes per register; more end the dump.
inline constexpr std::uint32_t DumpReplyLimit = 100;
inline constexpr int DumpRegisterCount = 33;

// The radio needs longer to answer at slower rates; both waits grow with the rate index, unbounded.
constexpr std::uint32_t ExchangeWaitMs(std::uint8_t baudIdx) { return std::uint32_t{baudIdx} * 90 + 20; }
constexpr std::uint32_t DumpWaitMs(std::uint8_t baudIdx) { return (std::uint32_t{baudIdx} + 2) * 50; }

// One or two hexadecimal digits in either case; an empty text is 0. Anything else has no value.
std::optional<std::uint8_t> ParseHexByte(const QString& text);

// The register and transmitter test console: synchronous exchanges on the open port.
class TestConsole {
public:
    // Blocks the calling thread for `ms` milliseconds.
    using SleepFn = std::function<void(std::uint32_t ms)>;

    // An empty `sleep` sleeps for real.
    TestConsole(SerialLink& link, DialogService& dialogs, const Language& lang, ConsoleView& view,
                SleepFn sleep = {});

    void Button1Click();  // start test
    void Button2Click();  // ReadAll: registers 0 to 32 into Memo1
    void Button3Click();  // ReadOne: register Edit2
    void Button4Click();  // WriteOne: Edit4 into register Edit3
    void Button5Click();  // end test
    void Button6Click();  // transmit frequency

    // Sends the frame (bytes 0 to L+1 set, L at most 6) with its checksum and shows the reply in EditDis.
    void ConsoleExchange(ConsoleFrame frame);

    ReplyColour replyColour() const { return replyColour_; }

private:
    void showInvalidHex();
    void sendFrame(ConsoleFrame& frame);

    SerialLink& link_;
    DialogService& dialogs_;
    const Language& lang_;
    ConsoleView& view_;
    SleepFn sleep_;
    ReplyColour replyColour_ = ReplyColour::Normal;
};

} // namespace rt

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "sim/uart_model.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace rt::sim {

// Line rate table of the radio's serial port, by rate index (0 = 19200 ... 6 = 300).
inline constexpr std::array<std::uint32_t, 7> RadioRates{19200, 9600, 4800, 2400, 1200, 600, 300};
inline constexpr int RadioRegisterCount = 33;  // registers 0 .. 32

// Named faults the radio can be told to show. Each applies to the next replies (or frames) it
// would answer; `times` < 0 keeps it for good. A fault aimed at frame N applies only to the N-th
// well-formed frame the radio receives (1 = the first), so a test can fail exactly one step.
enum class Fault {
    NoAnswer,     // the frame is taken but not answered
    BadChecksum,  // the reply's low checksum byte is off by one
    SplitReply,   // the reply comes in two pieces with a pause between (param: pause in ms, 30 by default)
    StrayByte,    // one byte (param, 0x00 by default) in front of the reply
    WrongModel,   // the model reply carries another model code (param, 17 by default)
    NoiseBurst,   // the reply padded with noise to param bytes (120 by default), all landing at once
    LineErrors,   // the reply arrives with these receive error flags (param) set at the host
    Unplug,       // the device goes away when the next frame arrives
    IgnoreWrite,  // a settings write is acknowledged but the radio keeps its value
};

// What the station at the far end of the air link does with the data it hears.
enum class FarMode {
    Silent,  // takes everything, sends nothing back
    Echo,    // sends every byte straight back
    Answer,  // the error-rate test's answering station: gathers, and returns the lot after a quiet spell
};

struct RadioConfig {
    std::uint8_t model = 3;
    std::uint8_t version = 0x31;
    std::array<std::uint8_t, 3> id{0x12, 0x34, 0x56};  // BCD, most significant pair first
    std::uint8_t channel = 3;
    std::uint8_t airRate = 1;
    std::uint8_t baudIdx = 1;    // serial rate index of its data port
    std::uint8_t parityIdx = 0;  // 0 none, 1 odd, 2 even
    std::int64_t turnaroundNs = 5'000'000;  // from the end of a frame to the first byte of the reply
    std::array<std::uint8_t, RadioRegisterCount> registers = defaultRegisters();

    // The far end of the air link. Read afresh at every event, so a change takes effect at once.
    FarMode farMode = FarMode::Silent;
    double corruptFraction = 0.0;  // share of the bytes coming back from the far end that arrive altered
    int airDelayMs = 30;           // latency of each hop over the air, on top of the air time at airRate
    int answerQuietMs = 600;       // Answer: quiet time before the block goes back (12 receive polls of 50 ms)
    std::uint64_t seed = 1;        // which bytes get corrupted; the same seed gives the same pattern

    static constexpr std::array<std::uint8_t, RadioRegisterCount> defaultRegisters()
    {
        std::array<std::uint8_t, RadioRegisterCount> r{};
        for (int i = 0; i < RadioRegisterCount; ++i)
            r[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xA0 + i);
        return r;
    }
};

// A piece of a reply on the radio's transmit line.
struct Segment {
    std::vector<std::uint8_t> bytes;
    std::int64_t gapNs = 0;    // idle line before this piece
    bool atOnce = false;       // reaches the host's queue in one lump (an adapter flushing its buffer)
    std::uint32_t errors = 0;  // receive error flags forced on these bytes at the host
};

struct LineChange {
    std::uint8_t baudIdx;
    std::uint8_t parityIdx;
};

struct Response {
    std::vector<Segment> segments;
    // Line settings the radio takes once the reply has gone out (after a serial-rate write): the
    // transport calls adoptLine when the last byte has left.
    std::optional<LineChange> newLine;
    bool unplug = false;
};

enum class TxTest { Off, Carrier, Frequency };

// A byte that has come back over the air and is ready for the radio's serial transmitter.
struct AirByte {
    std::int64_t timeNs;  // when the radio has it
    std::uint8_t value;
};

// Air rate table by air-rate index (0 = 19200 ... 4 = 1200); other indices run at 9600.
inline constexpr std::array<std::uint32_t, 5> AirRates{19200, 9600, 4800, 2400, 1200};

// The far end of the line: parses command frames as its UART delivers them and answers like the
// radio, and carries everything else over the air to a far station. Knows nothing of time beyond the
// timestamps it is given, so any transport can drive it.
//
// Commands and data share the serial line, as on the real radio: a complete frame of the command
// format (55 AA, a length of 3 to 29, the checksum right) is a command and never goes on the air,
// whether or not the radio answers it. Bytes that can still become such a frame are held back;
// they go on the air as data as soon as they cannot (a wrong byte, a bad checksum, or a pause of
// more than three characters). Everything else goes on the air at once.
//
// The air link is full duplex, one byte after the other in each direction at the air rate (8 bits
// a byte), with airDelayMs on top of every hop. Bytes coming back reach the radio through
// serviceAir(); the transport puts them on the serial line as it does replies.
class SimulatedRadio {
public:
    explicit SimulatedRadio(RadioConfig config = {});

    // One byte from the radio's UART at `nowNs` (its error flags are ignored, as the radio does).
    // Returns the answer when the byte completed a frame the radio answers. Times never go back.
    std::optional<Response> receive(std::uint8_t byte, std::int64_t nowNs);

    // Transparent data. The time of the next thing that happens on the air side (a held prefix let
    // go, a byte reaching either end, the answering station's quiet time running out), if any.
    std::optional<std::int64_t> nextAirEventNs() const;
    // Runs the air side up to `nowNs` and returns the bytes that have come back to the radio by
    // then, in order, each with the time it arrived.
    std::vector<AirByte> serviceAir(std::int64_t nowNs);
    // Bytes the far station has received (the last 64 KiB of them) and counts since the start.
    const std::deque<std::uint8_t>& farReceived() const { return farLog_; }
    std::uint64_t farReceivedCount() const { return farReceivedCount_; }
    std::uint64_t farReturnedCount() const { return farReturnedCount_; }
    std::uint64_t farCorruptedCount() const { return farCorruptedCount_; }

    void injectFault(Fault fault, int times = 1, int param = -1, int atFrame = 0);
    void clearFaults() { faults_.clear(); }

    RadioConfig& config() { return config_; }
    const RadioConfig& config() const { return config_; }
    // The radio's serial line now, and the one it takes after a serial-rate write.
    LineFormat line() const;
    static LineFormat lineOf(std::uint8_t baudIdx, std::uint8_t parityIdx);
    void adoptLine(const LineChange& change)
    {
        config_.baudIdx = change.baudIdx;
        config_.parityIdx = change.parityIdx;
    }
    TxTest txTest() const { return txTest_; }
    // Every well-formed frame received, in order.
    const std::vector<std::vector<std::uint8_t>>& frames() const { return frames_; }

private:
    struct ActiveFault {
        Fault fault;
        int times;
        int param;
        int atFrame;  // 0: whichever frame comes
    };
    std::optional<Response> handle(const std::vector<std::uint8_t>& frame);
    std::optional<Response> reply(std::vector<std::uint8_t> body, bool modelReply);
    ActiveFault* takeFault(Fault fault);

    std::int64_t holdDeadlineNs() const;
    void releaseHeld(std::size_t count, std::int64_t nowNs);
    void sendOverAir(std::uint8_t byte, std::int64_t nowNs);
    void farHears(const AirByte& b);
    void farSends(std::uint8_t byte, std::int64_t nowNs);
    std::int64_t airByteNs() const;
    std::uint64_t nextRandom();

    RadioConfig config_;
    TxTest txTest_ = TxTest::Off;
    std::vector<std::uint8_t> buffer_;
    std::int64_t lastByteNs_ = 0;
    std::vector<std::vector<std::uint8_t>> frames_;
    std::vector<ActiveFault> faults_;

    // Air side.
    std::int64_t airOutFree_ = 0;    // when the air link towards the far station is free again
    std::int64_t airBackFree_ = 0;   // the same for the way back
    std::deque<AirByte> toFar_;      // in flight to the far station, by arrival time
    std::deque<AirByte> fromFar_;    // in flight back to the radio, by arrival time
    std::vector<std::uint8_t> gathered_;  // Answer: gathered since the last reply
    std::int64_t quietDeadlineNs_ = 0;    // Answer: when the gathered block goes back
    std::deque<std::uint8_t> farLog_;
    std::uint64_t farReceivedCount_ = 0;
    std::uint64_t farReturnedCount_ = 0;
    std::uint64_t farCorruptedCount_ = 0;
    std::uint64_t rngState_ = 0;
    std::uint64_t rngSeed_ = 0;      // the seed rngState_ was started from
    bool rngStarted_ = false;
};

} // namespace rt::sim

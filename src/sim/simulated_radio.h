#pragma once
#include "sim/uart_model.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace rt::sim {

// Line rate table of the radio's serial port, by rate index (0 = 19200 ... 6 = 300).
inline constexpr std::array<std::uint32_t, 7> RadioRates{19200, 9600, 4800, 2400, 1200, 600, 300};
inline constexpr int RadioRegisterCount = 33;  // registers 0 .. 32

// Named faults the radio can be told to show. Each applies to the next replies (or frames) it
// would answer; `times` < 0 keeps it for good.
enum class Fault {
    NoAnswer,     // the frame is taken but not answered
    BadChecksum,  // the reply's low checksum byte is off by one
    SplitReply,   // the reply comes in two pieces with a pause between (param: pause in ms, 30 by default)
    StrayByte,    // one byte (param, 0x00 by default) in front of the reply
    WrongModel,   // the model reply carries another model code (param, 17 by default)
    NoiseBurst,   // the reply padded with noise to param bytes (120 by default), all landing at once
    LineErrors,   // the reply arrives with these receive error flags (param) set at the host
    Unplug,       // the device goes away when the next frame arrives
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

// The far end of the line: parses command frames as its UART delivers them and answers like the
// radio. Knows nothing of time beyond the timestamps it is given, so any transport can drive it.
class SimulatedRadio {
public:
    explicit SimulatedRadio(RadioConfig config = {});

    // One byte from the radio's UART at `nowNs` (its error flags are ignored, as the radio does).
    // Returns the answer when the byte completed a frame the radio answers.
    std::optional<Response> receive(std::uint8_t byte, std::int64_t nowNs);

    void injectFault(Fault fault, int times = 1, int param = -1);
    void clearFaults() { faults_.clear(); }

    RadioConfig& config() { return config_; }
    const RadioConfig& config() const { return config_; }
    // The radio's serial line now.
    LineFormat line() const;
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
    };
    std::optional<Response> handle(const std::vector<std::uint8_t>& frame);
    std::optional<Response> reply(std::vector<std::uint8_t> body, bool modelReply);
    ActiveFault* takeFault(Fault fault);

    RadioConfig config_;
    TxTest txTest_ = TxTest::Off;
    std::vector<std::uint8_t> buffer_;
    std::int64_t lastByteNs_ = 0;
    std::vector<std::vector<std::uint8_t>> frames_;
    std::vector<ActiveFault> faults_;
};

} // namespace rt::sim

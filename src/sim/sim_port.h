// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "serial/serial_port.h"
#include "sim/simulated_radio.h"
#include "sim/uart_model.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace rt::sim {

// A serial line between the program's port and a simulated radio, on a virtual clock that the
// caller advances. Bytes take their wire time in both directions, the radio waits its turnaround,
// and each end decodes the other's bit stream with its own line settings. Transparent data goes
// over the radio's air link to its far station, and what comes back is put on the line in turn.
class SimLine {
public:
    explicit SimLine(SimulatedRadio* radio = nullptr);

    void attach(SimulatedRadio* radio) { radio_ = radio; }
    SimulatedRadio* radio() const { return radio_; }

    std::int64_t nowNs() const { return now_; }
    void advanceNs(std::int64_t ns);
    void advanceMs(int ms) { advanceNs(static_cast<std::int64_t>(ms) * 1'000'000); }

    // Bytes that land in the program's receive queue now, behind what is there (as a reply that came
    // late would).
    void injectReceived(const std::vector<std::uint8_t>& bytes) { rx_.insert(rx_.end(), bytes.begin(), bytes.end()); }

    // Bytes on the line that the radio did not send: `count` bytes every `periodNs` land in the
    // program's receive queue, between the radio's own replies, as a transparent radio passing on air
    // traffic brings them (or, more than a poll takes, a device that ignores the rate). 0 stops them.
    void setLineNoise(std::size_t count, std::int64_t periodNs, std::uint32_t seed = 1);

    // A share (0 to 1) of the bytes that reach the program arrive damaged by the line: a bit changed,
    // with a parity error (or, every other time, a framing error) in the next poll's flags. 0 stops it.
    void setLineErrors(double share, std::uint32_t seed = 1);

    // The device goes away: every port call fails from now on.
    void unplug();
    bool unplugged() const { return unplugged_; }

    // What the program wrote, with the line settings in force at that moment.
    struct HostWrite {
        std::int64_t timeNs;
        LineSettings settings;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<HostWrite>& hostWrites() const { return writes_; }
    const LineSettings& hostSettings() const { return host_; }

    // The program's side, used by SimPort.
    bool open = false;
    bool getSettings(LineSettings& out) const;
    bool setSettings(const LineSettings& in);
    void purge(std::uint32_t mask);
    bool poll(std::uint32_t& errors, CommStatus& status);
    std::size_t read(std::uint8_t* buffer, std::size_t n);
    std::size_t write(const std::uint8_t* data, std::size_t n);
    // Takes what fits in the port's output buffer now: outBufferBytes less what has not yet gone out.
    std::size_t writeSome(const std::uint8_t* data, std::size_t n);
    // How much the program's port holds for sending, as a driver's buffer does.
    std::size_t outBufferBytes = 4096;

    // The line format the program's settings stand for.
    static LineFormat formatOf(const LineSettings& s);

private:
    struct Burst {
        std::int64_t startNs;
        Segment segment;
        LineFormat format;
    };
    void deliverToRadio(const RxByte& b);
    void fromAir(const std::vector<AirByte>& bytes);
    void startBurst(const Burst& burst);

    SimulatedRadio* radio_;
    std::int64_t now_ = 0;
    bool unplugged_ = false;
    LineSettings host_{9600, 0x1, 8, 0, 0};
    std::int64_t hostTxFree_ = 0;   // when the program's transmitter is idle again
    std::int64_t radioTxFree_ = 0;  // when the radio's transmitter is idle again
    std::deque<RxByte> toRadio_;    // decoded by the radio's UART, waiting for their time
    std::vector<Burst> radioBursts_; // replies scheduled on the radio's transmit line
    // Decoded by the program's UART and waiting for their time; `heardNs` is when the UART had the
    // byte, earlier than its time when an adapter holds bytes back and hands them over at once.
    struct HostByte {
        RxByte byte;
        std::int64_t heardNs;
    };
    std::deque<HostByte> toHost_;
    std::optional<std::pair<std::int64_t, LineChange>> lineChange_;
    void deliverNoise();
    std::size_t noiseCount_ = 0;
    std::int64_t noisePeriodNs_ = 0;
    std::int64_t nextNoiseNs_ = 0;
    std::uint32_t noiseState_ = 1;
    double lineErrorShare_ = 0;
    std::uint32_t lineErrorState_ = 1;
    bool lineErrorFraming_ = false;  // the next damaged byte's kind
    void damage(RxByte& byte);
    std::deque<std::uint8_t> rx_;   // the program's receive queue
    std::uint32_t errors_ = 0;      // error flags since the last poll
    std::vector<HostWrite> writes_;
};

// The program's port on a SimLine.
class SimPort : public SerialPort {
public:
    explicit SimPort(std::shared_ptr<SimLine> line);
    ~SimPort() override;
    bool getSettings(LineSettings& out) override { return line_->getSettings(out); }
    bool setSettings(const LineSettings& in) override { return line_->setSettings(in); }
    void purge(std::uint32_t mask) override { line_->purge(mask); }
    bool poll(std::uint32_t& errors, CommStatus& status) override { return line_->poll(errors, status); }
    std::size_t read(std::uint8_t* buffer, std::size_t n) override { return line_->read(buffer, n); }
    std::size_t write(const std::uint8_t* data, std::size_t n) override { return line_->write(data, n); }
    std::size_t writeSome(const std::uint8_t* data, std::size_t n) override { return line_->writeSome(data, n); }
    bool gone() const override { return line_->unplugged(); }

private:
    std::shared_ptr<SimLine> line_;
};

// Maps port names ("COM1" ...) to simulated lines; a line is opened by one port at a time, and an
// unplugged line no longer opens.
class SimOpener : public PortOpener {
public:
    std::shared_ptr<SimLine> add(const QString& name, SimulatedRadio* radio = nullptr);
    OpenResult open(const QString& name) override;
    QString describe(const QString& name) override;
    std::vector<QString> attempts;

private:
    std::map<QString, std::shared_ptr<SimLine>> lines_;
};

} // namespace rt::sim

// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/sim_port.h"

#include <algorithm>
#include <limits>

namespace rt::sim {

SimLine::SimLine(SimulatedRadio* radio) : radio_(radio) {}

// Parity values other than 1 or 2 are read as 0, and any StopBits value other than TwoStopBits
// counts as one stop bit. For example, Parity 3 gives a format with parity 0.
LineFormat SimLine::formatOf(const LineSettings& s)
{
    LineFormat f;
    f.baud = s.BaudRate;
    f.parity = (s.Parity == 1 || s.Parity == 2) ? s.Parity : 0;
    f.checkParity = (s.Flags & fParityMask) != 0;
    f.stopBits = s.StopBits == TwoStopBits ? 2 : 1;
    return f;
}

// Emptying every queue means nothing already scheduled can still land. The advanceNs loop stops
// while unplugged_ is set, but writes_ is kept so the log stays readable.
void SimLine::unplug()
{
    unplugged_ = true;
    toRadio_.clear();
    radioBursts_.clear();
    toHost_.clear();
    rx_.clear();
}

// A period of zero or less turns noise off by forcing the count to 0. The first batch comes one
// period from now. A zero seed becomes 1 because an xorshift state of zero would stay zero.
void SimLine::setLineNoise(std::size_t count, std::int64_t periodNs, std::uint32_t seed)
{
    noiseCount_ = periodNs > 0 ? count : 0;
    noisePeriodNs_ = periodNs;
    nextNoiseNs_ = now_ + periodNs;
    noiseState_ = seed != 0 ? seed : 1;
}

void SimLine::setLineErrors(double share, std::uint32_t seed)
{
    // Out-of-range shares are pinned, so 1.5 acts as 1.0 and a negative share as 0. The seed gets
    // the same zero guard as the noise generator.
    lineErrorShare_ = std::clamp(share, 0.0, 1.0);
    lineErrorState_ = seed != 0 ? seed : 1;
}

// One xorshift32 step per delivered byte; dividing the state by 2^32 gives a value in [0, 1) to
// compare with the share. With share 0.25, a state of 0x80000000 gives 0.5, so the byte passes
// untouched.
void SimLine::damage(RxByte& byte)
{
    if (lineErrorShare_ <= 0)
        return;
    lineErrorState_ ^= lineErrorState_ << 13;
    lineErrorState_ ^= lineErrorState_ >> 17;
    lineErrorState_ ^= lineErrorState_ << 5;
    if (static_cast<double>(lineErrorState_) / 4294967296.0 >= lineErrorShare_)
        return;
    // The state picks which of the eight bits flips. The error kind alternates, starting with a
    // parity error because lineErrorFraming_ starts false.
    byte.value ^= static_cast<std::uint8_t>(1u << (lineErrorState_ % 8));
    byte.errors |= lineErrorFraming_ ? CE_FRAME : CE_RXPARITY;
    lineErrorFraming_ = !lineErrorFraming_;
}

void SimLine::deliverNoise()
{
    // Never inside a reply on its way: the stray bytes wait until it has landed.
    if (!toHost_.empty()) {
        // Retrying at the time of the last queued reply byte lets advanceNs come back once that
        // reply is in the receive queue.
        nextNoiseNs_ = toHost_.back().byte.timeNs;
        return;
    }
    for (std::size_t i = 0; i < noiseCount_; ++i) {
        noiseState_ ^= noiseState_ << 13;
        noiseState_ ^= noiseState_ >> 17;
        noiseState_ ^= noiseState_ << 5;
        // Each noise byte is the xorshift state shifted right by 11, cut to its low eight bits.
        rx_.push_back(static_cast<std::uint8_t>(noiseState_ >> 11));
    }
    nextNoiseNs_ = now_ + noisePeriodNs_;
}

bool SimLine::getSettings(LineSettings& out) const
{
    // The settings are copied out even when unplugged; the return value only reports whether the
    // device is still there.
    out = host_;
    return !unplugged_;
}

bool SimLine::setSettings(const LineSettings& in)
{
    // A zero baud rate is refused and the earlier settings stay in force.
    if (unplugged_ || in.BaudRate == 0)
        return false;
    host_ = in;
    return true;
}

void SimLine::purge(std::uint32_t mask)
{
    if (unplugged_)
        return;
    if (mask & (PURGE_RXCLEAR | PURGE_RXABORT)) {
        rx_.clear();
        // What an adapter has heard but not yet handed over goes too.
        std::erase_if(toHost_, [this](const HostByte& b) { return b.heardNs <= now_; });
    }
    if (mask & (PURGE_TXCLEAR | PURGE_TXABORT)) {
        // Characters not yet started on the wire are dropped, and the transmitter is free again once
        // the one on the wire now has gone out.
        const std::int64_t charTime = CharTimeNs(formatOf(host_));
        // A queued byte's time minus one character time is when it started on the wire, so only
        // bytes that start after now are popped from the back.
        while (!toRadio_.empty() && toRadio_.back().timeNs - charTime > now_)
            toRadio_.pop_back();
        // Only whole characters are taken off the busy time, which keeps the one in progress. With
        // charTime 1000, now 0 and hostTxFree_ 3500, three characters are cut and the transmitter
        // is free at 500.
        if (hostTxFree_ > now_)
            hostTxFree_ -= (hostTxFree_ - now_) / charTime * charTime;
    }
}

bool SimLine::poll(std::uint32_t& errors, CommStatus& status)
{
    if (unplugged_)
        return false;
    // The error flags are read and cleared in one step, so each flag is reported by one poll only.
    errors = errors_;
    errors_ = 0;
    status.cbInQue = static_cast<std::uint32_t>(rx_.size());
    const std::int64_t pending = std::max<std::int64_t>(0, hostTxFree_ - now_);
    const std::int64_t charTime = CharTimeNs(formatOf(host_));
    // The remaining transmit time is rounded up to whole characters: 2500 ns pending at 1000 ns
    // per character reports 3 bytes.
    status.cbOutQue = static_cast<std::uint32_t>((pending + charTime - 1) / charTime);
    return true;
}

std::size_t SimLine::read(std::uint8_t* buffer, std::size_t n)
{
    if (unplugged_)
        return 0;
    // Only what is queued is copied, so the return can be less than n, including 0.
    n = std::min(n, rx_.size());
    std::copy_n(rx_.begin(), n, buffer);
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

std::size_t SimLine::write(const std::uint8_t* data, std::size_t n)
{
    // The write is logged before the unplugged check, so hostWrites also shows attempts made after
    // the device went away.
    writes_.push_back({now_, host_, std::vector<std::uint8_t>(data, data + n)});
    if (unplugged_)
        return 0;
    const LineFormat hostFormat = formatOf(host_);
    // The bytes start after anything still going out, and the transmitter stays busy for n
    // character times from there.
    const std::int64_t start = std::max(now_, hostTxFree_);
    hostTxFree_ = start + static_cast<std::int64_t>(n) * CharTimeNs(hostFormat);
    if (radio_) {
        // The radio's UART decodes the stream with its own line format, so a rate or parity
        // mismatch yields the bytes it would really see. Without a radio the bytes only use up
        // transmitter time.
        for (const RxByte& b : TransferBurst({data, n}, hostFormat, radio_->line(), start))
            toRadio_.push_back(b);
    }
    return n;
}

std::size_t SimLine::writeSome(const std::uint8_t* data, std::size_t n)
{
    if (unplugged_)
        return 0;
    std::uint32_t errors = 0;
    CommStatus status;
    poll(errors, status);
    errors_ |= errors;  // a look at the output queue keeps the flags for the program's own poll
    // With 4096 bytes of buffer and 4000 still queued, only 96 bytes are taken; a full buffer
    // returns 0 without calling write.
    const std::size_t room = outBufferBytes > status.cbOutQue ? outBufferBytes - status.cbOutQue : 0;
    const std::size_t take = std::min(n, room);
    return take == 0 ? 0 : write(data, take);
}

void SimLine::deliverToRadio(const RxByte& b)
{
    if (!radio_)
        return;
    std::optional<Response> r = radio_->receive(b.value, b.timeNs);
    if (!r)
        return;
    if (r->unplug) {
        unplug();
        return;
    }
    // The reply waits for the radio's turnaround after the byte that completed the command, and
    // never starts before the radio's previous transmission ends.
    std::int64_t t = std::max(b.timeNs + radio_->config().turnaroundNs, radioTxFree_);
    // A reply queued behind the acknowledgement of a serial-rate write goes out at the new line.
    const LineFormat format = lineChange_ && lineChange_->first <= t
                                  ? SimulatedRadio::lineOf(lineChange_->second.baudIdx, lineChange_->second.parityIdx)
                                  : radio_->line();
    // Segments are laid back to back on the radio's line, each after its own gap, so a split reply
    // keeps its pause.
    for (Segment& seg : r->segments) {
        t += seg.gapNs;
        const std::int64_t length = static_cast<std::int64_t>(seg.bytes.size()) * CharTimeNs(format);
        radioBursts_.push_back({t, std::move(seg), format});
        t += length;
    }
    radioTxFree_ = t;
    // The new line format takes effect when the whole reply has gone out, so the acknowledgement
    // itself still uses the old settings.
    if (r->newLine)
        lineChange_ = std::make_pair(t, *r->newLine);
}

void SimLine::fromAir(const std::vector<AirByte>& bytes)
{
    // What came back over the air goes out on the radio's transmit line after anything already
    // queued there, back to back where the bytes come faster than the line takes them.
    const LineFormat format = radio_->line();
    const std::int64_t charTime = CharTimeNs(format);
    for (const AirByte& b : bytes) {
        // A byte cannot start before it arrives over the air or before the radio's transmitter is
        // free.
        const std::int64_t start = std::max(b.timeNs, radioTxFree_);
        // A byte joins the last burst only if it follows that burst's last character exactly and
        // shares its framing. The burst must also not be an at-once segment or carry error flags;
        // otherwise a new one-byte burst starts.
        if (!radioBursts_.empty() && radioBursts_.back().startNs +
                static_cast<std::int64_t>(radioBursts_.back().segment.bytes.size()) * charTime == start &&
            radioBursts_.back().format.sameFraming(format) && !radioBursts_.back().segment.atOnce &&
            radioBursts_.back().segment.errors == 0) {
            radioBursts_.back().segment.bytes.push_back(b.value);
        } else {
            Segment seg;
            seg.bytes.push_back(b.value);
            radioBursts_.push_back({start, std::move(seg), format});
        }
        radioTxFree_ = start + charTime;
    }
}

void SimLine::startBurst(const Burst& burst)
{
    // The radio's burst is decoded with the program's current format, which can differ from the
    // radio's.
    std::vector<RxByte> bytes = TransferBurst(burst.segment.bytes, burst.format, formatOf(host_), burst.startNs);
    const std::int64_t end = burst.startNs + static_cast<std::int64_t>(burst.segment.bytes.size()) * CharTimeNs(burst.format);
    for (RxByte& b : bytes) {
        const std::int64_t heard = b.timeNs;
        // At-once bytes all land when the burst ends, as from an adapter that holds them. heardNs
        // keeps the decoded time so a receive purge can still drop them.
        if (burst.segment.atOnce)
            b.timeNs = end;
        b.errors |= burst.segment.errors;
        toHost_.push_back({b, heard});
    }
    // A stable sort keeps equal-time bytes in arrival order while merging this burst with bytes
    // already pending.
    std::stable_sort(toHost_.begin(), toHost_.end(),
                     [](const HostByte& a, const HostByte& b) { return a.byte.timeNs < b.byte.timeNs; });
}

void SimLine::advanceNs(std::int64_t ns)
{
    // This is a discrete-event loop: each pass jumps to the earliest of six pending event times
    // and handles one event. Nothing later than target runs. On equal times the order is host
    // byte, radio burst, air, noise, line change, then byte to the radio.
    const std::int64_t target = now_ + ns;
    constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
    while (!unplugged_) {
        const std::int64_t tHost = toHost_.empty() ? never : toHost_.front().byte.timeNs;
        const std::int64_t tRadio = toRadio_.empty() ? never : toRadio_.front().timeNs;
        const std::int64_t tBurst = radioBursts_.empty() ? never : radioBursts_.front().startNs;
        const std::int64_t tLine = lineChange_ ? lineChange_->first : never;
        const std::int64_t tAir = radio_ ? radio_->nextAirEventNs().value_or(never) : never;
        const std::int64_t tNoise = noiseCount_ > 0 ? nextNoiseNs_ : never;
        const std::int64_t next = std::min({tHost, tRadio, tBurst, tLine, tAir, tNoise});
        if (next > target)
            break;
        now_ = next;
        if (next == tHost) {
            RxByte byte = toHost_.front().byte;
            toHost_.pop_front();
            // Line damage is applied as each byte lands, so it also hits bytes from at-once
            // bursts.
            damage(byte);
            rx_.push_back(byte.value);
            errors_ |= byte.errors;
        } else if (next == tBurst) {
            const Burst burst = std::move(radioBursts_.front());
            radioBursts_.erase(radioBursts_.begin());
            startBurst(burst);
        } else if (next == tAir) {
            fromAir(radio_->serviceAir(now_));
        } else if (next == tNoise) {
            deliverNoise();
        } else if (next == tLine) {
            // The pending change is dropped even without a radio, so tLine cannot fire again at
            // the same time.
            if (radio_)
                radio_->adoptLine(lineChange_->second);
            lineChange_.reset();
        } else {
            const RxByte b = toRadio_.front();
            toRadio_.pop_front();
            deliverToRadio(b);
        }
    }
    // The clock always ends at target, even when the loop stopped early because the line was
    // unplugged.
    now_ = target;
}

// The open flag on the shared line is what SimOpener checks, so the destructor clearing it lets
// the name be opened again.
SimPort::SimPort(std::shared_ptr<SimLine> line) : line_(std::move(line)) { line_->open = true; }

SimPort::~SimPort() { line_->open = false; }

std::shared_ptr<SimLine> SimOpener::add(const QString& name, SimulatedRadio* radio)
{
    auto line = std::make_shared<SimLine>(radio);
    lines_[name] = line;
    return line;
}

OpenResult SimOpener::open(const QString& name)
{
    // Every attempt is recorded, including ones that fail.
    attempts.push_back(name);
    auto it = lines_.find(name);
    if (it == lines_.end() || it->second->unplugged())
        return {nullptr, QStringLiteral("No such file or directory")};
    if (it->second->open)
        return {nullptr, QStringLiteral("Device or resource busy")};
    return {std::make_unique<SimPort>(it->second), {}};
}

QString SimOpener::describe(const QString& name)
{
    // Unknown names get an empty string.
    return lines_.count(name) ? QStringLiteral("simulated radio line ") + name : QString();
}

} // namespace rt::sim

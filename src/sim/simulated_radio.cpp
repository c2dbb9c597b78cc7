// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/simulated_radio.h"

#include <algorithm>

namespace rt::sim {

namespace {

constexpr std::uint8_t kAckCommand = 0x20;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::size_t kFarLogMax = 64 * 1024;

// The sum is taken in 32 bits and only its low 16 bits are kept; the bytes 0x02 and 0x20 sum to
// 0x0022.
std::uint16_t sum16(const std::uint8_t* p, std::size_t n)
{
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += p[i];
    return static_cast<std::uint16_t>(s);
}

// 55 AA, then body (L, command, payload), then the checksum of the body.
std::vector<std::uint8_t> frameOf(const std::vector<std::uint8_t>& body)
{
    std::vector<std::uint8_t> f{0x55, 0xAA};
    f.insert(f.end(), body.begin(), body.end());
    const std::uint16_t s = sum16(body.data(), body.size());
    // The checksum goes high byte first, so the body {0x02, 0x20} becomes 55 AA 02 20 00 22.
    f.push_back(static_cast<std::uint8_t>(s >> 8));
    f.push_back(static_cast<std::uint8_t>(s & 0xFF));
    return f;
}

} // namespace

SimulatedRadio::SimulatedRadio(RadioConfig config) : config_(config) {}

LineFormat SimulatedRadio::lineOf(std::uint8_t baudIdx, std::uint8_t parityIdx)
{
    LineFormat f;
    // A rate index past the table falls back to 9600, a parity index above 2 to no parity, and the
    // radio always uses one stop bit.
    f.baud = baudIdx < RadioRates.size() ? RadioRates[baudIdx] : 9600;
    f.parity = parityIdx <= 2 ? parityIdx : 0;
    f.stopBits = 1;
    return f;
}

LineFormat SimulatedRadio::line() const { return lineOf(config_.baudIdx, config_.parityIdx); }

void SimulatedRadio::injectFault(Fault fault, int times, int param, int atFrame)
{
    // A negative param chooses a default for each fault. For SplitReply it is the gap in
    // milliseconds, for NoiseBurst the length the reply is padded to, and for StrayByte the byte
    // put in front.
    if (param < 0) {
        switch (fault) {
        case Fault::SplitReply: param = 30; break;
        case Fault::StrayByte: param = 0x00; break;
        case Fault::WrongModel: param = 17; break;
        case Fault::NoiseBurst: param = 120; break;
        case Fault::LineErrors: param = 0x04; break;
        default: param = 0; break;
        }
    }
    faults_.push_back({fault, times, param, atFrame});
}

SimulatedRadio::ActiveFault* SimulatedRadio::takeFault(Fault fault)
{
    for (auto& f : faults_) {
        // atFrame 0 fires on any frame. Otherwise it is compared with the number of frames taken
        // so far, which handle sees after the current frame is counted, so atFrame 3 means the
        // third frame. A negative times value never runs out.
        const bool aimed = f.atFrame == 0 || static_cast<std::size_t>(f.atFrame) == frames_.size();
        if (f.fault == fault && f.times != 0 && aimed) {
            if (f.times > 0)
                --f.times;
            return &f;
        }
    }
    return nullptr;
}

std::int64_t SimulatedRadio::holdDeadlineNs() const
{
    // A pause of more than three characters ends whatever was half received.
    return lastByteNs_ + 3 * CharTimeNs(line()) + 1;
}

std::optional<Response> SimulatedRadio::receive(std::uint8_t byte, std::int64_t nowNs)
{
    // Bytes left over from before a long pause are sent over the air first, stamped at the moment
    // the pause ran out.
    if (!buffer_.empty() && nowNs >= holdDeadlineNs())
        releaseHeld(buffer_.size(), holdDeadlineNs());
    lastByteNs_ = nowNs;
    buffer_.push_back(byte);

    while (!buffer_.empty()) {
        // A byte that cannot begin a frame is transparent data: only the first held byte goes over
        // the air, and the rest is scanned again.
        if (buffer_[0] != 0x55 || (buffer_.size() >= 2 && buffer_[1] != 0xAA)) {
            releaseHeld(1, nowNs);
            continue;
        }
        if (buffer_.size() < 3)
            return std::nullopt;
        const std::size_t len = buffer_[2];
        // A length outside 3..29 cannot be a command frame, so the leading 0x55 is passed on as
        // data.
        if (len < 3 || len > 29) {
            releaseHeld(1, nowNs);
            continue;
        }
        if (buffer_.size() < len + 4)
            return std::nullopt;
        // The frame is len + 4 bytes, and its last two bytes are the checksum over the len bytes
        // from the length byte on. For 55 AA 03 23 00 00 26, the body 03 23 00 sums to 0x0026.
        const std::uint16_t want = static_cast<std::uint16_t>(buffer_[len + 2] << 8 | buffer_[len + 3]);
        if (sum16(buffer_.data() + 2, len) != want) {
            releaseHeld(1, nowNs);
            continue;
        }
        std::vector<std::uint8_t> frame(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(len + 4));
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(len + 4));
        frames_.push_back(frame);
        // Only one frame is handled per call; bytes after it stay held until the next byte comes
        // in.
        return handle(frame);
    }
    return std::nullopt;
}

void SimulatedRadio::releaseHeld(std::size_t count, std::int64_t nowNs)
{
    count = std::min(count, buffer_.size());
    // Every released byte gets the same time, and sendOverAir spaces them out one air-byte time
    // apart.
    for (std::size_t i = 0; i < count; ++i)
        sendOverAir(buffer_[i], nowNs);
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
}

std::int64_t SimulatedRadio::airByteNs() const
{
    const std::uint32_t rate = config_.airRate < AirRates.size() ? AirRates[config_.airRate] : 9600;
    // Eight bits per byte at the air rate, so 9600 gives 833333 ns. An index past the table falls
    // back to 9600.
    return 8 * kNsPerSecond / rate;
}

void SimulatedRadio::sendOverAir(std::uint8_t byte, std::int64_t nowNs)
{
    const std::int64_t start = std::max(nowNs, airOutFree_);
    airOutFree_ = start + airByteNs();
    // The byte reaches the far station when it has finished sending plus the configured air delay.
    toFar_.push_back({airOutFree_ + static_cast<std::int64_t>(config_.airDelayMs) * 1'000'000, byte});
}

void SimulatedRadio::farHears(const AirByte& b)
{
    ++farReceivedCount_;
    farLog_.push_back(b.value);
    // The log keeps only the newest kFarLogMax bytes.
    if (farLog_.size() > kFarLogMax)
        farLog_.pop_front();
    switch (config_.farMode) {
    case FarMode::Silent: break;
    case FarMode::Echo: farSends(b.value, b.timeNs); break;
    case FarMode::Answer:
        gathered_.push_back(b.value);
        // In Answer mode each byte restarts the quiet timer, and the gathered block is sent back
        // once the timer runs out.
        quietDeadlineNs_ = b.timeNs + static_cast<std::int64_t>(config_.answerQuietMs) * 1'000'000;
        break;
    }
}

std::uint64_t SimulatedRadio::nextRandom()
{
    // A change of config_.seed restarts the sequence from the new seed at the next draw.
    if (!rngStarted_ || rngSeed_ != config_.seed) {
        rngState_ = rngSeed_ = config_.seed;
        rngStarted_ = true;
    }
    // splitmix64: the same sequence on every platform.
    std::uint64_t z = (rngState_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void SimulatedRadio::farSends(std::uint8_t byte, std::int64_t nowNs)
{
    if (config_.corruptFraction > 0.0) {
        // The top 53 bits scaled by 2^-53 give a uniform double.
        const double u = static_cast<double>(nextRandom() >> 11) * 0x1.0p-53;  // uniform in [0, 1)
        if (u < config_.corruptFraction) {
            byte = static_cast<std::uint8_t>(byte ^ (1 + nextRandom() % 255));  // never the same value
            ++farCorruptedCount_;
        }
    }
    ++farReturnedCount_;
    // The return link is timed separately from the outgoing one, so both directions can be busy at
    // once.
    const std::int64_t start = std::max(nowNs, airBackFree_);
    airBackFree_ = start + airByteNs();
    fromFar_.push_back({airBackFree_ + static_cast<std::int64_t>(config_.airDelayMs) * 1'000'000, byte});
}

std::optional<std::int64_t> SimulatedRadio::nextAirEventNs() const
{
    std::optional<std::int64_t> next;
    auto consider = [&](std::int64_t t) {
        if (!next || t < *next)
            next = t;
    };
    // The result is empty when nothing is held, travelling, gathered or on its way back.
    if (!buffer_.empty())
        consider(holdDeadlineNs());
    if (!toFar_.empty())
        consider(toFar_.front().timeNs);
    if (!gathered_.empty())
        consider(quietDeadlineNs_);
    if (!fromFar_.empty())
        consider(fromFar_.front().timeNs);
    return next;
}

std::vector<AirByte> SimulatedRadio::serviceAir(std::int64_t nowNs)
{
    std::vector<AirByte> back;
    // The next event is looked up again after each step because handling one can queue another.
    // For example, an Echo far station adds a returning byte that may also fall before nowNs.
    for (auto next = nextAirEventNs(); next && *next <= nowNs; next = nextAirEventNs()) {
        const std::int64_t t = *next;
        if (!buffer_.empty() && holdDeadlineNs() == t) {
            releaseHeld(buffer_.size(), t);
        } else if (!toFar_.empty() && toFar_.front().timeNs == t) {
            const AirByte b = toFar_.front();
            toFar_.pop_front();
            farHears(b);
        } else if (!gathered_.empty() && quietDeadlineNs_ == t) {
            const std::vector<std::uint8_t> block = std::move(gathered_);
            // A moved-from vector is valid but its contents are unspecified, so it is cleared
            // before new bytes gather.
            gathered_.clear();
            for (const std::uint8_t b : block)
                farSends(b, t);
        } else {
            back.push_back(fromFar_.front());
            fromFar_.pop_front();
        }
    }
    return back;
}

std::optional<Response> SimulatedRadio::handle(const std::vector<std::uint8_t>& f)
{
    // The Unplug and NoAnswer faults act before the command is even looked at.
    if (takeFault(Fault::Unplug)) {
        Response r;
        r.unplug = true;
        return r;
    }
    if (takeFault(Fault::NoAnswer))
        return std::nullopt;

    const std::size_t len = f[2];
    const std::uint8_t cmd = f[3];
    // payload(i) gives 0 for indices past the body, which ends at f[len + 1]. With len 3,
    // payload(0) is f[4] and payload(1) is 0.
    auto payload = [&](std::size_t i) -> std::uint8_t { return 4 + i < len + 2 ? f[4 + i] : 0; };
    const std::vector<std::uint8_t> ack{0x02, kAckCommand};
    const bool settingsWrite = cmd == 0x32 || cmd == 0x07 || cmd == 0x28 || (cmd == 0x20 && len >= 4 && payload(0) == 0x05);
    // An IgnoreWrite fault acknowledges the write but leaves the configuration unchanged.
    if (settingsWrite && takeFault(Fault::IgnoreWrite))
        return reply(ack, false);

    switch (cmd) {
    // Only this reply passes true, so a WrongModel fault can replace the model byte at body[2].
    case 0x27: return reply({0x04, cmd, config_.model, config_.version}, true);
    case 0x23: return reply({0x03, cmd, config_.airRate}, false);
    case 0x24: return reply({0x03, cmd, config_.channel}, false);
    case 0x26: return reply({0x05, cmd, config_.id[0], config_.id[1], config_.id[2]}, false);
    case 0x20:  // settings and transmitter tests, by the sub-command at offset 4
        if (len < 4)
            return std::nullopt;
        switch (payload(0)) {
        case 0x05: config_.airRate = payload(1); break;
        case 0x08: txTest_ = payload(1) == 0x03 ? TxTest::Frequency : TxTest::Carrier; break;
        case 0x09: txTest_ = TxTest::Off; break;
        // An unknown sub-command gets no answer at all.
        default: return std::nullopt;
        }
        return reply(ack, false);
    case 0x32:
        if (len < 5)
            return std::nullopt;
        config_.id = {payload(0), payload(1), payload(2)};
        return reply(ack, false);
    case 0x07:
        config_.channel = payload(0);
        return reply(ack, false);
    case 0x28: {
        const std::uint8_t code = payload(0);
        const std::uint8_t rate = code & 0x0F;
        // The low nibble is the rate index, and a high nibble of 2 or 3 gives parity 1 or 2. Code
        // 0x23 asks for rate index 3 with parity 1.
        const std::uint8_t par = (code & 0xF0) == 0x20 ? 1 : (code & 0xF0) == 0x30 ? 2 : 0;
        auto r = reply(ack, false);
        // An invalid rate index is still acknowledged, but no line change is scheduled.
        if (r && rate < RadioRates.size())
            r->newLine = LineChange{rate, par};
        return r;
    }
    case 0x99: {
        const std::uint8_t reg = payload(0);
        // Register indices at or past RadioRegisterCount get no reply.
        if (reg >= RadioRegisterCount)
            return std::nullopt;
        return reply({0x03, cmd, config_.registers[reg]}, false);
    }
    case 0x88: {
        if (len < 4)
            return std::nullopt;
        const std::uint8_t reg = payload(0);
        if (reg >= RadioRegisterCount)
            return std::nullopt;
        config_.registers[reg] = payload(1);
        return reply(ack, false);
    }
    default:
        // Unknown commands are silently ignored.
        return std::nullopt;
    }
}

std::optional<Response> SimulatedRadio::reply(std::vector<std::uint8_t> body, bool modelReply)
{
    if (modelReply) {
        if (ActiveFault* f = takeFault(Fault::WrongModel))
            body[2] = static_cast<std::uint8_t>(f->param);
    }
    std::vector<std::uint8_t> bytes = frameOf(body);
    // Raising the last byte spoils the checksum's low byte, wrapping 0xFF to 0x00.
    if (takeFault(Fault::BadChecksum))
        ++bytes.back();
    if (ActiveFault* f = takeFault(Fault::StrayByte))
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(f->param));

    Response r;
    Segment seg;
    // The reply is padded with generated bytes up to param bytes in all and marked atOnce, so
    // SimLine hands it over to the host in one go. A reply already that long gets no extra bytes
    // but is still marked.
    if (ActiveFault* f = takeFault(Fault::NoiseBurst)) {
        std::uint8_t noise = 0x3C;
        while (bytes.size() < static_cast<std::size_t>(f->param)) {
            noise = static_cast<std::uint8_t>(noise * 29 + 17);
            bytes.push_back(noise);
        }
        seg.atOnce = true;
    }
    if (ActiveFault* f = takeFault(Fault::LineErrors))
        seg.errors = static_cast<std::uint32_t>(f->param);
    // Each half keeps the noise and error settings. The six-byte acknowledgement splits 3 + 3,
    // with the second half after param milliseconds.
    if (ActiveFault* f = takeFault(Fault::SplitReply); f && bytes.size() >= 2) {
        const auto half = static_cast<std::ptrdiff_t>(bytes.size() / 2);
        Segment first = seg;
        first.bytes.assign(bytes.begin(), bytes.begin() + half);
        Segment second = seg;
        second.bytes.assign(bytes.begin() + half, bytes.end());
        second.gapNs = static_cast<std::int64_t>(f->param) * 1'000'000;
        r.segments.push_back(std::move(first));
        r.segments.push_back(std::move(second));
        return r;
    }
    seg.bytes = std::move(bytes);
    r.segments.push_back(std::move(seg));
    return r;
}

} // namespace rt::sim

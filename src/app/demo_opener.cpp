// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/demo_opener.h"

#include <QElapsedTimer>
#include <QThread>

namespace rt {

using namespace rt::sim;

// Keeps a simulated line's virtual clock on the wall clock.
class WallClock {
public:
    explicit WallClock(std::shared_ptr<SimLine> line) : line_(std::move(line)) { elapsed_.start(); }

    // Moves the line on by the real time gone by since the last call.
    void sync()
    {
        const qint64 now = elapsed_.nsecsElapsed();
        if (now > last_)
            line_->advanceNs(now - last_);
        last_ = now;
    }

private:
    std::shared_ptr<SimLine> line_;
    QElapsedTimer elapsed_;
    qint64 last_ = 0;
};

namespace {

// The simulated port seen in real time: every call first brings the line up to now, so a reply is
// there exactly when its bytes would have arrived, also after a blocking sleep of the test console.
class RealTimePort : public SerialPort {
public:
    RealTimePort(std::unique_ptr<SerialPort> inner, std::shared_ptr<WallClock> clock)
        : inner_(std::move(inner)), clock_(std::move(clock))
    {
    }

    bool getSettings(LineSettings& out) override
    {
        clock_->sync();
        return inner_->getSettings(out);
    }
    bool setSettings(const LineSettings& in) override
    {
        clock_->sync();
        return inner_->setSettings(in);
    }
    void purge(std::uint32_t mask) override
    {
        clock_->sync();
        inner_->purge(mask);
    }
    bool poll(std::uint32_t& errors, CommStatus& status) override
    {
        clock_->sync();
        const bool ok = inner_->poll(errors, status);
        errors |= held_;
        held_ = 0;
        return ok;
    }
    std::size_t read(std::uint8_t* buffer, std::size_t n) override
    {
        clock_->sync();
        return inner_->read(buffer, n);
    }
    // Like a real port: returns once the bytes are on the wire (bounded, as the real backend is).
    std::size_t write(const std::uint8_t* data, std::size_t n) override
    {
        clock_->sync();
        const std::size_t written = inner_->write(data, n);
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            clock_->sync();
            CommStatus status;
            if (!peekOutQueue(status) || status.cbOutQue == 0 || waited.elapsed() > DrainLimitMs)
                break;
            QThread::usleep(500);
        }
        return written;
    }
    std::size_t writeSome(const std::uint8_t* data, std::size_t n) override
    {
        clock_->sync();
        return inner_->writeSome(data, n);
    }
    bool gone() const override { return inner_->gone(); }

private:
    static constexpr qint64 DrainLimitMs = 5000;

    bool peekOutQueue(CommStatus& status)
    {
        // A poll clears the error flags the line has gathered; they are kept for the program's own poll.
        std::uint32_t errors = 0;
        if (!inner_->poll(errors, status))
            return false;
        held_ |= errors;
        return true;
    }

    std::unique_ptr<SerialPort> inner_;
    std::shared_ptr<WallClock> clock_;
    std::uint32_t held_ = 0;
};

} // namespace

DemoOpener::DemoOpener(double lineErrors) : radio_(DemoRadio())
{
    line_ = sims_.add(QStringLiteral("COM1"), &radio_);
    line_->setLineErrors(lineErrors);
    clock_ = std::make_shared<WallClock>(line_);
    // The line also moves on between port calls, so its events fall at their real times.
    pump_.setInterval(4);
    QObject::connect(&pump_, &QTimer::timeout, [this] { clock_->sync(); });
    pump_.start();
}

DemoOpener::~DemoOpener() = default;

OpenResult DemoOpener::open(const QString& name)
{
    clock_->sync();
    OpenResult r = sims_.open(name);
    if (r.port)
        r.port = std::make_unique<RealTimePort>(std::move(r.port), clock_);
    return r;
}

QString DemoOpener::describe(const QString& name)
{
    return sims_.describe(name);
}

RadioConfig DemoOpener::DemoRadio()
{
    RadioConfig c;
    c.baudIdx = 2;    // 4800 bit/s
    c.parityIdx = 2;  // even parity
    // The far end of the air link is the error-rate test's answering station: what the terminal
    // sends comes back once the line has been quiet for a while, so the test runs as recorder.
    c.farMode = FarMode::Answer;
    return c;
}

} // namespace rt

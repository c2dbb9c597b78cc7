// radiotool-demo: the program with COM1 bound to a simulated radio, so every feature can be tried
// without hardware. The radio waits at 4800 bit/s with even parity, which the search reaches on its
// sixth try, and the line runs on the wall clock: bytes take their real wire time. Beyond the radio,
// an answering station returns whatever the terminal sends.
#include "app/command_line.h"
#include "app/run_program.h"
#include "serial/serial_port.h"
#include "sim/sim_port.h"
#include "sim/simulated_radio.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

using namespace rt;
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

class DemoOpener : public PortOpener {
public:
    DemoOpener() : radio_(DemoRadio())
    {
        line_ = sims_.add(QStringLiteral("COM1"), &radio_);
        clock_ = std::make_shared<WallClock>(line_);
        // The line also moves on between port calls, so its events fall at their real times.
        pump_.setInterval(4);
        QObject::connect(&pump_, &QTimer::timeout, [this] { clock_->sync(); });
        pump_.start();
    }

    OpenResult open(const QString& name) override
    {
        clock_->sync();
        OpenResult r = sims_.open(name);
        if (r.port)
            r.port = std::make_unique<RealTimePort>(std::move(r.port), clock_);
        return r;
    }

    QString describe(const QString& name) override { return sims_.describe(name); }

private:
    static RadioConfig DemoRadio()
    {
        RadioConfig c;
        c.baudIdx = 2;    // 4800 bit/s
        c.parityIdx = 2;  // even parity
        // The far end of the air link is the error-rate test's answering station: what the terminal
        // sends comes back once the line has been quiet for a while, so the test runs as recorder.
        c.farMode = FarMode::Answer;
        return c;
    }

    SimulatedRadio radio_;
    SimOpener sims_;
    std::shared_ptr<SimLine> line_;
    std::shared_ptr<WallClock> clock_;
    QTimer pump_;
};

} // namespace

int main(int argc, char** argv)
{
    if (const auto status = rt::ReadWindowCommandLine(
            argc, argv, QStringLiteral("radiotool-demo"),
            QStringLiteral("radiotool with COM1 bound to a simulated radio (4800 bit/s, even parity) whose far\n"
                           "station answers what the terminal sends, to try every feature without hardware.")))
        return *status;
    std::fprintf(stderr, "radiotool-demo: COM1 is a simulated radio at 4800 bit/s, even parity; "
                         "its far station answers what the terminal sends.\n");
    return rt::RunProgram(argc, argv, [] { return std::make_unique<DemoOpener>(); });
}

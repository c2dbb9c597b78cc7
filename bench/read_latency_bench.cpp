// SPDX-License-Identifier: GPL-3.0-or-later
// read_latency_bench: how long a Read of the radio takes, from the click to the success message.
//
// The real core (SerialLink, ParamFields, ProgrammingEngine) runs on a Qt event loop, driven by two
// real 10 ms QTimers as the main window drives them; the port is the POSIX backend opening a pty that
// radiotool-sim plays the radio on, with wire timing at 9600 8N1 and a 5 ms turnaround. The figure is
// set against the time the bytes themselves need on the line. Prints figures; never passes or fails.
#include "core/dialogs.h"
#include "core/language.h"
#include "core/timers.h"
#include "radio/engine.h"
#include "radio/fields.h"
#include "radio/frames.h"
#include "serial/link.h"
#include "serial/posix_port.h"

#include <QAbstractEventDispatcher>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>
#include <thread>
#include <vector>

#ifndef RADIOTOOL_SIM_PATH
#error "RADIOTOOL_SIM_PATH must name the radiotool-sim executable"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Gives the interval in fractional milliseconds, so sub-millisecond parts of port calls survive;
// it is negative when `to` comes before `from`.
double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The line the radio and the program use, and the radio's turnaround.
constexpr std::uint32_t kBaud = 9600;
// wireMs multiplies by this, so 8N1 costs ten bit times a byte: 12 bytes are 120 bits, 12.5 ms at
// 9600 bit/s.
constexpr int kBitsPerByte = 10;  // start, 8 data, stop
// Added once per exchange in exchangeMs; main passes the same value to radiotool-sim as
// --turnaround, so the model and the simulated radio agree.
constexpr int kTurnaroundMs = 5;
// Used both as the interval of the two engine timers in BenchTimers and as the grid of tickModelMs
// and of the per-exchange "late" test.
constexpr int kTickMs = 10;       // Timer_SdCmd and Timer_RecCmd

// One command and its reply, as the engine's tables size them.
struct Exchange {
    // Printed as a column heading, cut to 15 characters in the per-exchange table.
    const char* name;
    // Bytes of the command as the engine's command table holds it.
    std::size_t sent;
    // Bytes the engine waits for in reply, taken from ReplyLen.
    std::size_t reply;
};

// A Read that finds the radio on the first probe: the probe (the step-0 query), then the four queries.
std::array<Exchange, 1 + rt::ReadCount> readExchanges()
{
    // Entry 0 is the search probe, built from ReadCommands[0] and ReplyLen[0], so it costs the
    // same on the wire as entry 1; entry k+1 is read command k.
    std::array<Exchange, 1 + rt::ReadCount> ex{};
    ex[0] = {"search probe", rt::ReadCommands[0].size(), rt::ReplyLen[0]};
    static const char* const names[rt::ReadCount] = {"read 0 model", "read 1 air rate", "read 2 channel", "read 3 identity"};
    for (std::size_t k = 0; k < rt::ReadCount; ++k)
        ex[k + 1] = {names[k], rt::ReadCommands[k].size(), rt::ReplyLen[k]};
    // The same array drives the bound, the tick model, the floor measurement and the check in
    // breakdown that a run had exactly these exchanges.
    return ex;
}

double wireMs(std::size_t bytes)
{
    return static_cast<double>(bytes) * kBitsPerByte * 1000.0 / kBaud;
}

double exchangeMs(const Exchange& e)
{
    // Command and reply both cross the wire, then one turnaround: 7 bytes sent and 20 replied give
    // 28.125 + 5 = 33.125 ms.
    return wireMs(e.sent + e.reply) + kTurnaroundMs;
}

// ---- what happened on the port during one run

struct PortEvent {
    enum Kind { Write, Read } kind;
    // start is taken before the inner call, end after it returns (in TimingPort::note), so end −
    // start is the time spent inside the call.
    Clock::time_point start, end;
    // The byte count the inner call returned, not the count requested.
    std::size_t n;
};

// One trace is owned by Bench and shared by reference with the opener and every port it wraps;
// events are kept only while `on` is set, which readOnce does from the click to the message.
struct Trace {
    // Off during measureFloor, so the floor's direct port traffic never enters a run's events.
    bool on = false;
    std::vector<PortEvent> events;
};

// Passes everything to the POSIX port and notes when writes and reads happen.
class TimingPort : public rt::SerialPort {
public:
    // Takes ownership of the port the POSIX opener returned; every call ends up on it.
    TimingPort(std::unique_ptr<rt::SerialPort> inner, Trace& trace) : inner_(std::move(inner)), trace_(trace) {}
    bool getSettings(rt::LineSettings& out) override { return inner_->getSettings(out); }
    bool setSettings(const rt::LineSettings& in) override { return inner_->setSettings(in); }
    void purge(std::uint32_t mask) override { inner_->purge(mask); }
    bool poll(std::uint32_t& errors, rt::CommStatus& status) override { return inner_->poll(errors, status); }
    // Reads that return zero bytes are recorded too, with n = 0.
    std::size_t read(std::uint8_t* buffer, std::size_t n) override
    {
        const auto t0 = Clock::now();
        const std::size_t got = inner_->read(buffer, n);
        note(PortEvent::Read, t0, got);
        return got;
    }
    // The recorded span covers whatever the inner write does before returning.
    std::size_t write(const std::uint8_t* data, std::size_t n) override
    {
        const auto t0 = Clock::now();
        const std::size_t done = inner_->write(data, n);
        note(PortEvent::Write, t0, done);
        return done;
    }
    // Passed through with no record, so breakdown sees only the write and read calls.
    std::size_t writeSome(const std::uint8_t* data, std::size_t n) override { return inner_->writeSome(data, n); }
    bool gone() const override { return inner_->gone(); }

private:
    // The end stamp is taken here, right after the inner call returned; nothing is stored while
    // the trace is off.
    void note(PortEvent::Kind kind, Clock::time_point t0, std::size_t n)
    {
        if (trace_.on)
            trace_.events.push_back({kind, t0, Clock::now(), n});
    }
    std::unique_ptr<rt::SerialPort> inner_;
    Trace& trace_;
};

// Opens ports through the POSIX backend and wraps each one, so the engine's traffic is timed
// without the engine knowing.
class TimingOpener : public rt::PortOpener {
public:
    // Lock files go to a folder of the bench's own, not the system's.
    TimingOpener(const QString& devDir, const QString& sysDir, Trace& trace)
        : inner_(devDir, sysDir, sysDir + QStringLiteral("/lock")), trace_(trace)
    {
    }
    rt::OpenResult open(const QString& name) override
    {
        // A failed open passes back unchanged, its message included; only a result holding a port
        // is wrapped.
        rt::OpenResult r = inner_.open(name);
        if (r.port)
            r.port = std::make_unique<TimingPort>(std::move(r.port), trace_);
        return r;
    }
    QString describe(const QString& name) override { return inner_.describe(name); }

private:
    rt::PosixPortOpener inner_;
    Trace& trace_;
};

// ---- the window, as the core sees it

// Records every message with the moment it was shown; a box with Retry/Cancel is cancelled.
class StampedDialogs : public rt::DialogService {
public:
    // One message as the core asked for it, with the moment of that request.
    struct Shown {
        QString text;
        Clock::time_point at;
    };
    std::vector<Shown> shown;
    // Called after each message is stored; readOnce sets it to quit its event loop and clears it
    // afterwards.
    std::function<void()> onShown;

    void showMessage(const QString& text, const QString&) override { note(text); }
    // Every message box is stored the same way as a plain message, so the first one after a click
    // ends the run.
    rt::MsgAnswer messageBox(const QString& text, const QString&, rt::MsgButtons buttons, const QString&) override
    {
        note(text);
        // Only a box with just an Ok button gets Ok; any other button set is answered Cancel, so a
        // Retry/Cancel box ends the Read instead of retrying it.
        return buttons == rt::MsgButtons::Ok ? rt::MsgAnswer::Ok : rt::MsgAnswer::Cancel;
    }

private:
    void note(const QString& text)
    {
        // This stamp is the end of the timed interval in readOnce.
        shown.push_back({text, Clock::now()});
        if (onShown)
            onShown();
    }
};

// Parameter controls, progress window, status panels and port dialog as plain values.
class BenchView : public rt::ParamView,
                  public rt::EngineView,
                  public rt::ProgressView,
                  public rt::LinkView,
                  public rt::PortDialogView {
public:
    // Text fields the engine fills; panel0 is printed after the first Read next to the identity.
    QString editId, editModelVer, panel0;
    // -1 stands for no selection; the channel starts at index 0.
    int chnn = 0, airBaud = -1, serBaud = -1, parity = -1;
    // -1 means the combo has no extra item; once set, the matching combo accepts one more index.
    int chnnExtraValue = -1, airExtraValue = -1;

    QString editIdText() const override { return editId; }
    void setEditIdText(const QString& t) override { editId = t; }
    QString editModelVerText() const override { return editModelVer; }
    void setEditModelVerText(const QString& t) override { editModelVer = t; }
    int comboChnnIndex() const override { return chnn; }
    // With an extra channel item set, the range is ChnnItems + 1, so an index past the normal
    // items is kept instead of turned into -1.
    void selectComboChnn(int i) override { chnn = pick(i, rt::ChnnItems + (chnnExtraValue >= 0 ? 1 : 0)); }
    int comboAirBaudIndex() const override { return airBaud; }
    void selectComboAirBaud(int i) override { airBaud = pick(i, rt::AirBaudItems + (airExtraValue >= 0 ? 1 : 0)); }
    int comboRadioSerBaudIndex() const override { return serBaud; }
    // The serial baud and parity combos are bounded by fixed item counts of 7 and 3.
    void selectComboRadioSerBaud(int i) override { serBaud = pick(i, 7); }
    int comboRadioParityIndex() const override { return parity; }
    void selectComboRadioParity(int i) override { parity = pick(i, 3); }
    QString statusPanel0() const override { return panel0; }
    void setChnnExtra(int c) override { chnnExtraValue = c; }
    int chnnExtra() const override { return chnnExtraValue; }
    void setAirBaudExtra(int a) override { airExtraValue = a; }
    int airBaudExtra() const override { return airExtraValue; }

    // The progress window does nothing here, so its updates add no cost to the timed runs.
    void setProgressCaption(const QString&) override {}
    void setProgressLabel(const QString&) override {}
    void setProgressMax(int) override {}
    void setProgressPosition(int) override {}
    void setProgressPort(const QString&) override {}
    void showProgress() override {}
    void closeProgress() override {}
    // Both options report unchecked to the engine.
    bool autoTrttChecked() const override { return false; }
    bool verifyAfterWriteChecked() const override { return false; }
    void enableWriteCommands() override {}
    void setStatusPanel0(const QString& t) override { panel0 = t; }

    // The link's status panels, receive timer and port dialog are ignored; every port dialog field
    // reports no selection (-1, empty text).
    void setStatusPanel(int, const QString&) override {}
    void setRecDataTimer(bool) override {}
    int portFieldIndex() const override { return -1; }
    QString portFieldText() const override { return {}; }
    int baudFieldIndex() const override { return -1; }
    int parityFieldIndex() const override { return -1; }
    void selectPortField(int) override {}
    void selectBaudField(int) override {}
    void selectParityField(int) override {}
    void closePortDialog() override {}

private:
    // Any index outside 0..items−1 becomes -1, as a combo with nothing selected.
    static int pick(int i, int items) { return i >= 0 && i < items ? i : -1; }
};

// The main window's timers: real QTimers with the design's intervals, started only when off (a running
// timer keeps its phase), as the window does. The terminal's two timers tick with nothing to do here.
class BenchTimers : public rt::TimerControl {
public:
    // sendFirst: when the engine timers start together, the send tick is registered ahead of the reply
    // poll, so that in every 10 ms round the send runs first (the order the engine armed them in before
    // it started the poll first); for comparison only.
    BenchTimers(Qt::TimerType type, bool sendFirst) : sendFirst_(sendFirst)
    {
        // Indexed by the integer value of TimerId, in the same order as timers_; only the two
        // engine timers are connected to anything.
        const int intervals[] = {kTickMs, kTickMs, kTickMs, 50, 100};
        for (std::size_t i = 0; i < timers_.size(); ++i) {
            timers_[i].setInterval(intervals[i]);
            // The timer type from the configuration applies to all five timers.
            timers_[i].setTimerType(type);
        }
    }
    void connectEngine(rt::ProgrammingEngine& engine)
    {
        // Called once from Bench's constructor; the engine is captured by reference, so its timer
        // handlers run on this object's event loop.
        QObject::connect(&timer(rt::TimerId::SdCmd), &QTimer::timeout, [&engine] { engine.Timer_SdCmdTimer(); });
        QObject::connect(&timer(rt::TimerId::RecCmd), &QTimer::timeout, [&engine] { engine.Timer_RecCmdTimer(); });
    }
    // A start request for a running timer is ignored, so its phase on the grid is kept; a stop
    // request always stops it.
    void setTimerOn(rt::TimerId id, bool on) override
    {
        QTimer& t = timer(id);
        if (on && !t.isActive()) {
            t.start();
            QTimer& poll = timer(rt::TimerId::RecCmd);
            // Restarting the poll right after the send also puts both on the same phase, so they
            // fall due in the same round.
            if (sendFirst_ && id == rt::TimerId::SdCmd && poll.isActive()) {
                poll.stop();
                poll.start();
            }
        } else if (!on) {
            t.stop();
        }
    }
    // The engine reads timer state through this, so it sees the real QTimer activity.
    bool timerOn(rt::TimerId id) const override { return timers_[static_cast<std::size_t>(id)].isActive(); }

private:
    QTimer& timer(rt::TimerId id) { return timers_[static_cast<std::size_t>(id)]; }
    bool sendFirst_;
    // Holds five timers; any TimerId passed in must have a value below five.
    std::array<QTimer, 5> timers_;  // by TimerId
};

// ---- figures

struct Stats {
    double median = 0, min = 0, max = 0, p90 = 0;
};

// Takes the values by copy so sorting leaves the caller's vector in its order; an empty vector
// gives all zeros.
Stats statsOf(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    s.min = v.front();
    s.max = v.back();
    // An even count averages the two middle values: {1, 2, 3, 9} gives 2.5.
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    // Nearest-rank percentile: with 25 values, ceil(22.5) = 23, so the 23rd smallest (index 22).
    s.p90 = v[static_cast<std::size_t>(std::ceil(0.9 * static_cast<double>(n))) - 1];
    return s;
}

// Zero for an empty vector, which the tables print for a configuration with no traced runs.
double medianOf(const std::vector<double>& v) { return statsOf(v).median; }

// Where the time of one run went, taken from the port trace.
struct Breakdown {
    double firstSend = 0;  // click -> first write (the first send tick)
    double writes = 0;     // inside the write calls
    double replyLate = 0;  // reply complete on the model wire -> read (poll tick wait plus the sim's latency)
    double sendWait = 0;   // good reply read -> next write (waiting for the send tick)
    double tail = 0;       // last read -> success message (decode, fill controls, end of sequence)
    double reads = 0;      // inside the read calls of the replies
    // Measured from the end of the write to the start of the read, so it includes the wire, the
    // turnaround and the wait for the poll tick.
    std::array<double, 1 + rt::ReadCount> seen{};  // per exchange: write -> read of its reply
};

// total is filled for any message that came, success or not; parts only when traced.
struct RunResult {
    bool ok = false;
    double total = 0;
    // True only for a successful run whose trace held exactly one write and one read per exchange.
    bool traced = false;
    Breakdown parts;
};

// pollFirst true is the engine's own order; BenchTimers receives its negation as sendFirst.
struct Config {
    const char* name;
    Qt::TimerType type;
    bool pollFirst;
};

// The time the tick structure alone allows: sends on the 10 ms grid starting one tick after the
// click, a reply seen at the first poll after it is complete, the next send one tick later (send
// first) or in the same round (poll first).
double tickModelMs(bool pollFirst, double simLatencyMs)
{
    // Steps through the five exchanges: with 33.125 ms on the model and 0.5 ms latency,
    // ceil(3.3625) = 4 ticks, so the reply is seen 40 ms after its send.
    const auto ex = readExchanges();
    // The first send falls one tick after the click.
    double send = kTickMs;
    double seen = 0;
    for (std::size_t i = 0; i < ex.size(); ++i) {
        seen = send + std::ceil((exchangeMs(ex[i]) + simLatencyMs) / kTickMs) * kTickMs;
        // Poll first: the next send runs in the round that saw the reply; send first: one tick
        // later.
        send = pollFirst ? seen : seen + kTickMs;
    }
    // The moment the last reply is seen; the tail up to the message is not in the model.
    return seen;
}

class Bench {
public:
    // Members are built in declaration order, so trace_, dialogs_ and view_ exist before the
    // opener, link, fields and engine that keep references to them.
    Bench(const QString& devDir, const QString& sysDir, const Config& config)
        : opener_(devDir, sysDir, trace_), timers_(config.type, !config.pollFirst),
          link_(opener_, dialogs_, lang_, view_, view_), fields_(view_, link_),
          engine_(link_, fields_, view_, view_, timers_, dialogs_, lang_)
    {
        // English texts are needed, since readOnce recognises success by the exact text "Read
        // correct!".
        lang_.IsEnglish = 1;
        timers_.connectEngine(engine_);
    }

    // One Read from the click to its end message; false when no message came in time.
    RunResult readOnce(int gapMs)
    {
        // The pause runs before the trace is cleared and switched on, so it is not part of any
        // figure.
        wait(gapMs);
        trace_.events.clear();
        trace_.on = true;
        // Messages already stored are left alone; the first one after this count belongs to this
        // run.
        const std::size_t before = dialogs_.shown.size();
        QEventLoop loop;
        bool timedOut = false;
        dialogs_.onShown = [&] { loop.quit(); };
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            loop.quit();
        });
        // A Read that never reaches a message ends after 30 s and counts as a failed run.
        watchdog.start(30000);

        const Clock::time_point click = Clock::now();
        // The message may come inside the click itself; then the loop is not entered, since a quit
        // before exec would not stop it and the run would wait for the watchdog.
        engine_.Speed_RClick();
        if (dialogs_.shown.size() == before)
            loop.exec();
        // The handler refers to the local loop, so it is cleared before the loop goes out of
        // scope.
        dialogs_.onShown = nullptr;
        trace_.on = false;

        RunResult r;
        // No message, or the watchdog fired: the result stays not ok with a total of zero.
        if (timedOut || dialogs_.shown.size() == before)
            return r;
        const auto& msg = dialogs_.shown[before];
        // Any other text, such as a failure message, counts as a failed run but is kept for
        // lastMessage.
        r.ok = msg.text == QLatin1String("Read correct!");
        r.total = msBetween(click, msg.at);
        lastMessage_ = msg.text;
        // Breakdowns are only taken for successful runs; failed ones carry no parts.
        if (r.ok)
            r.traced = breakdown(click, msg.at, r.parts);
        return r;
    }

    QString lastMessage() const { return lastMessage_; }
    const BenchView& view() const { return view_; }
    rt::SerialLink& link() { return link_; }

private:
    // Runs an event loop for the pause instead of sleeping, so timers and queued events are still
    // served meanwhile.
    static void wait(int ms)
    {
        if (ms <= 0)
            return;
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Pairs the i-th write with the i-th read in the order they happened; the trace is read only.
    bool breakdown(Clock::time_point click, Clock::time_point message, Breakdown& b) const
    {
        std::vector<PortEvent> writes, reads;
        for (const PortEvent& e : trace_.events)
            (e.kind == PortEvent::Write ? writes : reads).push_back(e);
        const auto ex = readExchanges();
        if (writes.size() != ex.size() || reads.size() != ex.size())
            return false;  // not the plain five exchanges (a retry or a stray read): no breakdown
        // The first figure is the wait from the click to the first write, the first send tick.
        b.firstSend = msBetween(click, writes[0].start);
        for (std::size_t i = 0; i < ex.size(); ++i) {
            b.writes += msBetween(writes[i].start, writes[i].end);
            b.reads += msBetween(reads[i].start, reads[i].end);
            b.seen[i] = msBetween(writes[i].end, reads[i].start);
            // Reply lateness is what the exchange took beyond its model time; summed over all five
            // exchanges.
            b.replyLate += b.seen[i] - exchangeMs(ex[i]);
            if (i + 1 < ex.size())
                b.sendWait += msBetween(reads[i].end, writes[i + 1].start);
        }
        // From the end of the last read to the moment the message was asked for.
        b.tail = msBetween(reads.back().end, message);
        return true;
    }

    // The declaration order below is the construction order the constructor relies on; trace_ must
    // come before opener_.
    Trace trace_;
    rt::Language lang_;
    StampedDialogs dialogs_;
    BenchView view_;
    TimingOpener opener_;
    BenchTimers timers_;
    rt::SerialLink link_;
    rt::ParamFields fields_;
    rt::ProgrammingEngine engine_;
    QString lastMessage_;
};

// Each exchange once more on the open port, polled every 0.1 ms instead of every tick: what the wire,
// the pty and the simulated radio cost without the timers. Returns the median excess over the model.
double measureFloor(rt::SerialLink& link, int repeats)
{
    // Drives the link directly, outside the engine and its timers, with the trace off.
    const auto ex = readExchanges();
    std::printf("\nexchange floor: the same port polled every 0.1 ms, %d times each\n", repeats);
    std::printf("  %-16s %9s %9s %9s %9s\n", "exchange", "model ms", "median", "max", "excess");
    std::vector<double> excess;
    for (std::size_t i = 0; i < ex.size(); ++i) {
        // Exchanges 0 and 1 both send ReadCommands[0], as readExchanges counts them.
        const auto& cmd = rt::ReadCommands[i == 0 ? 0 : i - 1];
        std::vector<double> took;
        for (int r = 0; r < repeats; ++r) {
            // A 5 ms pause between repeats lets the radio finish its turnaround before the next
            // command.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Both queues are purged so bytes left from an earlier exchange are not taken as this
            // reply.
            link.Purge(rt::PURGE_TXCLEAR | rt::PURGE_RXCLEAR);
            link.Write(cmd.data(), cmd.size());
            const auto sent = Clock::now();
            std::uint32_t n = 0;
            // Polls every 0.1 ms until the full reply is waiting or 500 ms have passed since the
            // write returned.
            while ((n = link.PollInput(100)) < ex[i].reply && msBetween(sent, Clock::now()) < 500)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            const auto seen = Clock::now();
            std::uint8_t buf[100];
            // The input is read out, at most 100 bytes, so the next repeat starts with it empty.
            link.Read(buf, std::min<std::uint32_t>(n, sizeof buf));
            // Repeats that timed out before the full reply are left out of both the table and the
            // excess.
            if (n >= ex[i].reply) {
                took.push_back(msBetween(sent, seen));
                excess.push_back(msBetween(sent, seen) - exchangeMs(ex[i]));
            }
        }
        const Stats s = statsOf(took);
        std::printf("  %-16s %9.3f %9.3f %9.3f %9.3f\n", ex[i].name, exchangeMs(ex[i]), s.median, s.max,
                    s.median - exchangeMs(ex[i]));
    }
    // The median over all exchanges and repeats pooled; main uses it as the simulated radio's
    // latency in the tick model.
    return medianOf(excess);
}

// Prints the line-time bound exchange by exchange and then the sum as a worked formula.
void printBound()
{
    const auto ex = readExchanges();
    std::printf("\nline-time bound at %u bit/s, %d bits a byte, turnaround %d ms an exchange\n", kBaud, kBitsPerByte,
                kTurnaroundMs);
    std::printf("  %-16s %5s %6s %6s %9s %11s %9s\n", "exchange", "sent", "reply", "bytes", "wire ms", "turnaround",
                "total ms");
    std::size_t bytes = 0;
    double total = 0;
    for (const auto& e : ex) {
        bytes += e.sent + e.reply;
        total += exchangeMs(e);
        std::printf("  %-16s %5zu %6zu %6zu %9.3f %11d %9.3f\n", e.name, e.sent, e.reply, e.sent + e.reply,
                    wireMs(e.sent + e.reply), kTurnaroundMs, exchangeMs(e));
    }
    // The turnaround column of the sum is one turnaround per exchange, five in all.
    std::printf("  %-16s %5s %6s %6zu %9.3f %11d %9.3f\n", "sum", "", "", bytes, wireMs(bytes),
                kTurnaroundMs * static_cast<int>(ex.size()), total);
    std::printf("  = %zu bytes x %d bits / %u bit/s = %.3f ms, + %zu x %d ms turnaround = %.3f ms\n", bytes,
                kBitsPerByte, kBaud, wireMs(bytes), ex.size(), kTurnaroundMs, total);
}

// The same total printBound prints, without the table: the line time of a Read with no timers at
// all.
double boundMs()
{
    double total = 0;
    for (const auto& e : readExchanges())
        total += exchangeMs(e);
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("read_latency_bench"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times a Read of the radio, click to success message: real engine on real 10 ms QTimers, POSIX\n"
        "backend, radiotool-sim on a pty at 9600 8N1 with a 5 ms turnaround."));
    parser.addHelpOption();
    QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Timed runs per configuration (at least 20)."),
                               QStringLiteral("N"), QStringLiteral("25"));
    QCommandLineOption timerOpt(QStringLiteral("timer"),
                                QStringLiteral("Timer type of the engine timers: coarse (as the window) or precise."),
                                QStringLiteral("coarse|precise"), QStringLiteral("coarse"));
    QCommandLineOption orderOpt(QStringLiteral("order"),
                                QStringLiteral("Which engine timer runs first in a round: poll (as the engine arms "
                                               "them) or send."),
                                QStringLiteral("send|poll"), QStringLiteral("poll"));
    QCommandLineOption compareOpt(QStringLiteral("compare"),
                                  QStringLiteral("Run all four timer-type and order combinations."));
    QCommandLineOption gapOpt(QStringLiteral("gap"), QStringLiteral("Pause between runs in ms."), QStringLiteral("MS"),
                              QStringLiteral("40"));
    QCommandLineOption verboseOpt(QStringLiteral("verbose"), QStringLiteral("Print every run."));
    parser.addOptions({runsOpt, timerOpt, orderOpt, compareOpt, gapOpt, verboseOpt});
    parser.process(app);

    bool ok = false;
    // Fewer than 20 runs, or text that is not a number, ends with status 2 before anything starts.
    int runs = parser.value(runsOpt).toInt(&ok);
    if (!ok || runs < 20) {
        std::fprintf(stderr, "read_latency_bench: --runs takes a number of at least 20\n");
        return 2;
    }
    // A negative pause is taken as no pause.
    const int gapMs = std::max(0, parser.value(gapOpt).toInt());
    const bool verbose = parser.isSet(verboseOpt);
    const QString timerName = parser.value(timerOpt);
    const QString orderName = parser.value(orderOpt);
    // Any other text for --timer or --order ends with status 2.
    if ((timerName != QLatin1String("coarse") && timerName != QLatin1String("precise"))
        || (orderName != QLatin1String("send") && orderName != QLatin1String("poll"))) {
        std::fprintf(stderr, "read_latency_bench: --timer coarse|precise, --order send|poll\n");
        return 2;
    }

    std::vector<Config> configs;
    // --compare ignores --timer and --order and runs all four combinations in this order.
    if (parser.isSet(compareOpt)) {
        configs = {{"CoarseTimer, poll first (window)", Qt::CoarseTimer, true},
                   {"PreciseTimer, poll first", Qt::PreciseTimer, true},
                   {"CoarseTimer, send first", Qt::CoarseTimer, false},
                   {"PreciseTimer, send first", Qt::PreciseTimer, false}};
    } else {
        const bool precise = timerName == QLatin1String("precise");
        const bool pollFirst = orderName == QLatin1String("poll");
        // Config keeps only a pointer to the name, so the text is held in a static array that
        // outlives configs.
        static QByteArray name;
        name = QStringLiteral("%1Timer, %2 first%3")
                   .arg(precise ? QStringLiteral("Precise") : QStringLiteral("Coarse"), orderName,
                        !precise && pollFirst ? QStringLiteral(" (window)") : QString())
                   .toLatin1();
        configs = {{name.constData(), precise ? Qt::PreciseTimer : Qt::CoarseTimer, pollFirst}};
    }

    // A dev directory holding only ttyUSB0, the link radiotool-sim makes to its pty: that is COM1.
    QTemporaryDir tmp;
    // sys/lock is made ahead for TimingOpener, which puts its lock files there.
    if (!tmp.isValid() || !QDir(tmp.path()).mkpath(QStringLiteral("sys/lock"))) {
        std::fprintf(stderr, "read_latency_bench: no temporary directory\n");
        return 1;
    }
    // The folder root is the device folder: it will hold only the ttyUSB0 link the simulator
    // makes.
    const QString devDir = tmp.path();
    const QString sysDir = tmp.filePath(QStringLiteral("sys"));

    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(RADIOTOOL_SIM_PATH),
              {QStringLiteral("--baud"), QString::number(kBaud), QStringLiteral("--parity"), QStringLiteral("N"),
               QStringLiteral("--turnaround"), QString::number(kTurnaroundMs), QStringLiteral("--link"),
               tmp.filePath(QStringLiteral("ttyUSB0"))});
    QByteArray slave;
    if (sim.waitForStarted(5000)) {
        // Waits in steps of up to 5 s until a whole line is there; it stops if a wait brings
        // nothing.
        while (!sim.canReadLine() && sim.waitForReadyRead(5000)) {
        }
        // The simulator's first line is taken as its slave path; empty means it did not start or
        // said nothing.
        slave = sim.readLine().trimmed();
    }
    // Asks the simulator to end, then kills it if it has not finished within 3 s.
    auto stopSim = [&sim] {
        if (sim.state() == QProcess::NotRunning)
            return;
        sim.terminate();
        if (!sim.waitForFinished(3000)) {
            sim.kill();
            sim.waitForFinished(3000);
        }
    };
    if (slave.isEmpty()) {
        std::fprintf(stderr, "read_latency_bench: %s did not start\n", RADIOTOOL_SIM_PATH);
        stopSim();
        return 1;
    }

    std::printf("read_latency_bench: Read, click (Speed_RClick) to \"Read correct!\"\n");
    std::printf("  engine: SerialLink + ParamFields + ProgrammingEngine, Timer_SdCmd/Timer_RecCmd as QTimers of %d ms\n",
                kTickMs);
    std::printf("  event dispatcher: %s\n", QAbstractEventDispatcher::instance()->metaObject()->className());
    std::printf("  port: PosixPortOpener, COM1 = %s/ttyUSB0 -> %s\n", qPrintable(devDir), slave.constData());
    std::printf("  radio: radiotool-sim --baud %u --parity N --turnaround %d (pid %lld)\n", kBaud, kTurnaroundMs,
                static_cast<long long>(sim.processId()));
    printBound();
    const double bound = boundMs();

    // config points into configs, which is not changed after this point.
    struct Row {
        const Config* config;
        std::vector<double> totals;
        std::vector<Breakdown> parts;
        // Runs with no message or a message other than the success text.
        int failed = 0;
    };
    std::vector<Row> rows;
    double simLatency = 0;
    bool floorDone = false;
    int status = 0;

    for (const Config& config : configs) {
        Row row{&config, {}, {}, 0};
        // A fresh Bench for each configuration, so each one opens the port again with its own
        // timers.
        Bench bench(devDir, sysDir, config);
        // The first Read opens the port; the timed ones then all start alike: port open at 9600 N, so
        // the radio answers the first probe, and each click arms the search afresh.
        const RunResult warm = bench.readOnce(0);
        // A failed first Read stops every configuration; the simulator is stopped and no tables
        // are printed.
        if (!warm.ok) {
            std::fprintf(stderr, "read_latency_bench: the first Read did not succeed (%s)\n",
                         qPrintable(bench.lastMessage().isEmpty() ? QStringLiteral("no message") : bench.lastMessage()));
            status = 1;
            break;
        }
        // The floor is measured once, on the first configuration's open port, and its figure
        // serves all rows.
        if (!floorDone) {
            std::printf("\nfirst Read: %s, model text %s, identity %s\n", qPrintable(bench.lastMessage()),
                        qPrintable(bench.view().panel0), qPrintable(bench.view().editId));
            simLatency = measureFloor(bench.link(), 10);
            floorDone = true;
        }
        // This run is thrown away, so no timed run starts right after the floor's direct port use
        // or the previous configuration.
        bench.readOnce(gapMs);  // settle after the floor measurement or the previous configuration
        for (int i = 0; i < runs; ++i) {
            const RunResult r = bench.readOnce(gapMs);
            // Failed runs count in the fail column but not in the totals or the breakdown.
            if (!r.ok) {
                ++row.failed;
                if (verbose)
                    std::printf("  %-34s run %2d: %s\n", config.name, i + 1,
                                qPrintable(bench.lastMessage().isEmpty() ? QStringLiteral("no message")
                                                                         : bench.lastMessage()));
                continue;
            }
            row.totals.push_back(r.total);
            // Runs with a retry or a stray read add to the totals but not to the breakdown tables.
            if (r.traced)
                row.parts.push_back(r.parts);
            if (verbose)
                std::printf("  %-34s run %2d: %7.2f ms (first send %.2f, writes %.2f, reply late %.2f, "
                            "send wait %.2f, reads %.2f, tail %.2f)\n",
                            config.name, i + 1, r.total, r.parts.firstSend, r.parts.writes, r.parts.replyLate,
                            r.parts.sendWait, r.parts.reads, r.parts.tail);
        }
        rows.push_back(std::move(row));
    }
    stopSim();
    // Status is only set by a failed first Read, which also skips every table.
    if (status != 0)
        return status;

    std::printf("\nRead, click to success message (ms); bound %.3f ms; target ratio <= 1.6\n", bound);
    std::printf("  %-34s %4s %4s %8s %8s %8s %8s %7s %10s\n", "configuration", "runs", "fail", "median", "min", "p90",
                "max", "ratio", "tick model");
    for (const Row& row : rows) {
        const Stats s = statsOf(row.totals);
        std::printf("  %-34s %4zu %4d %8.2f %8.2f %8.2f %8.2f %7.3f %10.1f\n", row.config->name, row.totals.size(),
                    row.failed, s.median, s.min, s.p90, s.max, s.median / bound, tickModelMs(row.config->pollFirst, simLatency));
    }
    std::printf("  ratio = median / bound. tick model: sends on the 10 ms grid from one tick after the click, each\n"
                "  reply seen at the first poll after it is complete (model + the floor's median excess of %.3f ms),\n"
                "  the next send a tick later (send first) or in the same round (poll first).\n",
                simLatency);

    std::printf("\nwhere the time goes (median over runs, ms, summed over the five exchanges)\n");
    std::printf("  %-34s %8s %8s %8s %8s %8s %8s %8s\n", "configuration", "1st send", "wire", "late", "send wt",
                "writes", "reads", "tail");
    for (const Row& row : rows) {
        // A pointer to a Breakdown field picks the column; the median is taken over traced runs
        // only.
        auto med = [&row](double Breakdown::*m) {
            std::vector<double> v;
            for (const Breakdown& b : row.parts)
                v.push_back(b.*m);
            return medianOf(v);
        };
        // The wire column prints the bound itself, the same in every row.
        std::printf("  %-34s %8.2f %8.2f %8.2f %8.2f %8.3f %8.3f %8.3f\n", row.config->name, med(&Breakdown::firstSend),
                    bound, med(&Breakdown::replyLate), med(&Breakdown::sendWait), med(&Breakdown::writes),
                    med(&Breakdown::reads), med(&Breakdown::tail));
    }
    std::printf("  1st send: click to the first write (the first send tick). wire: the bound. late: reply complete\n"
                "  on the model wire to its read (waiting for the poll tick, plus the sim's and the pty's latency).\n"
                "  send wt: good reply read to the next write (waiting for the send tick). writes/reads: inside\n"
                "  PosixSerialPort::write (incl. drain) and read. tail: last read to the message.\n");

    const auto ex = readExchanges();
    std::printf("\nper exchange: send -> reply read (ms, median), and the share of runs whose reply was read one\n"
                "or more ticks after the first poll following its model completion\n");
    std::printf("  %-34s", "configuration");
    for (const auto& e : ex)
        std::printf(" %15.15s", e.name);
    std::printf("\n  %-34s", "model (first poll after it)");
    // The model time, then the first tick after it: 33.125 ms shows as 40.
    for (const auto& e : ex)
        std::printf("   %5.2f (%3.0f) ", exchangeMs(e), std::ceil(exchangeMs(e) / kTickMs) * kTickMs);
    std::printf("\n");
    for (const Row& row : rows) {
        std::printf("  %-34s", row.config->name);
        for (std::size_t i = 0; i < ex.size(); ++i) {
            std::vector<double> v;
            int late = 0;
            // A reply counts as late when seen more than half a tick after the first tick
            // following its model time: with 40 ms due, above 45 ms.
            const double due = std::ceil(exchangeMs(ex[i]) / kTickMs) * kTickMs;
            for (const Breakdown& b : row.parts) {
                v.push_back(b.seen[i]);
                if (b.seen[i] > due + kTickMs / 2.0)
                    ++late;
            }
            // The late share is a percentage of traced runs; a row without any prints zero.
            std::printf("   %5.2f %4.0f%% ", medianOf(v), row.parts.empty() ? 0.0 : 100.0 * late / static_cast<double>(row.parts.size()));
        }
        std::printf("\n");
    }
    return 0;
}

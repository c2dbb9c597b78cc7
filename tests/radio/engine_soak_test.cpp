// SPDX-License-Identifier: GPL-3.0-or-later
// Seeded randomized soak: the engine against simulated radios with random settings and faults, in both
// languages, with Retry/Cancel/Yes/No answers, clicks during a sequence and double clicks, on clean,
// noisy and flooded lines. Every success message must match the radio's real state at that moment, and
// no run may end stuck, silent or with a port left open behind the link's back. Bounded by CPU time;
// the seed of a failing run is printed, RADIOTOOL_SOAK_SEED=<seed> runs that one alone and
// RADIOTOOL_SOAK_TRACE=1 prints its frames and messages.
#include "core/language.h"
#include "core/timers.h"
#include "radio/engine.h"
#include "radio/fields.h"
#include "serial/link.h"
#include "sim/sim_port.h"
#include "sim/simulated_radio.h"
#include "support/fake_link_view.h"
#include "support/fake_timers.h"
#include "support/qstring_print.h"
#include "support/recording_dialogs.h"
#include "fake_views.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <string>

using namespace rt;
using namespace rt::test;
using rt::sim::Fault;

namespace {

// CPU seconds the soak may use. The sanitizer build runs the same suite several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kCpuBudgetSeconds = 12.0;
#else
constexpr double kCpuBudgetSeconds = 25.0;
#endif
constexpr int kMaxRuns = 1000000;
constexpr int kStuckTicks = 60000;  // ten minutes of 10 ms ticks: far beyond any search and sequence

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool isSuccess(const QString& text)
{
    return text == "Read correct!" || text == "参数读取成功" || text == "Write correct!" || text == "参数设置成功";
}

bool isReadSuccess(const QString& text) { return text == "Read correct!" || text == "参数读取成功"; }

// One run: its own radio, line, link, window and engine.
class SoakRun : public EngineRig {
public:
    explicit SoakRun(std::uint64_t seed) : rng_(seed) {}

    // Returns an empty string when the run held every rule, else what went wrong.
    std::string run()
    {
        setUp();
        const int operations = 1 + pick(3);
        for (int op = 0; op < operations && failure_.empty(); ++op) {
            clickOperation();
            runOperation();
            if (!failure_.empty())
                break;
            if (pendingLine_) {
                // The radio takes the line once its whole reply has gone out (noise and pauses included).
                line->advanceMs(10000);
                if (SerialFromCode(SerialCode(*pendingLine_)) != SerialChoice{radio.config().baudIdx, radio.config().parityIdx})
                    return fail("\"Write correct!\" but the radio did not take the line sent: " +
                                std::to_string(pendingLine_->baudIdx) + "/" + std::to_string(pendingLine_->parityIdx) +
                                ", radio at " + std::to_string(radio.config().baudIdx) + "/" +
                                std::to_string(radio.config().parityIdx));
                pendingLine_.reset();
            }
            if (engineOn())
                return fail("stuck: the engine still runs after " + std::to_string(kStuckTicks) + " ticks");
            if (view.progressVisible)
                return fail("the progress window stays up after the engine ended");
            if (dialogs.shown.size() <= shownAtLastClick_)
                return fail("silent: an operation ended without a message");
        }
        if (!failure_.empty()) {
            if (std::getenv("RADIOTOOL_SOAK_TRACE")) {
                for (const auto& w : line->hostWrites()) {
                    std::fprintf(stderr, "%lld ms %u/%d:", static_cast<long long>(w.timeNs / 1000000), w.settings.BaudRate, w.settings.Parity);
                    for (auto b : w.bytes) std::fprintf(stderr, " %02X", b);
                    std::fprintf(stderr, "\n");
                }
                for (const auto& d : dialogs.shown) std::fprintf(stderr, "msg %s | %s\n", d.text.toUtf8().constData(), d.detail.toUtf8().constData());
            }
            return failure_;
        }
        // No port is open that the link does not know of, and none is known that is not open.
        if (link.isOpen() != line->open)
            return fail("leaked port: link open " + std::to_string(link.isOpen()) + ", line open " +
                        std::to_string(line->open));
        return {};
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    std::string fail(const std::string& what)
    {
        if (failure_.empty())
            failure_ = what;
        return failure_;
    }
    void setUp()
    {
        lang.IsEnglish = chance(50) ? 1 : 0;
        sim::RadioConfig& c = radio.config();
        static const std::uint8_t models[] = {1, 2, 3, 10, 16, 3, 3, 5, 17};
        c.model = models[pick(9)];
        c.version = static_cast<std::uint8_t>(pick(256));
        auto bcd = [&] { return static_cast<std::uint8_t>(pick(10) << 4 | pick(10)); };
        for (auto& b : c.id)
            b = chance(80) ? bcd() : static_cast<std::uint8_t>(pick(256));
        c.channel = static_cast<std::uint8_t>(chance(50) ? 1 + pick(8) : pick(256));
        c.airRate = static_cast<std::uint8_t>(chance(70) ? pick(5) : pick(256));
        c.baudIdx = static_cast<std::uint8_t>(chance(90) ? pick(5) : 5 + pick(2));
        c.parityIdx = static_cast<std::uint8_t>(pick(3));
        static const int turnaroundsMs[] = {1, 5, 20, 100, 100, 300, 640, 700};
        c.turnaroundNs = static_cast<std::int64_t>(turnaroundsMs[pick(8)]) * 1'000'000 + pick(1000) * 1000;
        view.verifyAfterWrite = chance(70);

        const int faults = pick(4);
        for (int i = 0; i < faults; ++i) {
            const int atFrame = chance(60) ? 1 + pick(14) : 0;
            switch (pick(9)) {
            case 0: radio.injectFault(Fault::NoAnswer, 1, -1, atFrame); break;
            case 1: radio.injectFault(Fault::BadChecksum, 1, -1, atFrame); break;
            case 2: radio.injectFault(Fault::SplitReply, 1, pick(900), atFrame); break;
            case 3: radio.injectFault(Fault::StrayByte, 1, pick(256), atFrame); break;
            case 4: radio.injectFault(Fault::WrongModel, 1, pick(32), atFrame); break;
            case 5: radio.injectFault(Fault::NoiseBurst, 1, 20 + pick(120), atFrame); break;
            case 6: radio.injectFault(Fault::LineErrors, 1, 1 + pick(31), atFrame); break;
            case 7:
                // Without verification an acknowledged write is taken on trust: only verification can tell.
                if (view.verifyAfterWrite)
                    radio.injectFault(Fault::IgnoreWrite, 1, -1, atFrame);
                break;
            case 8:
                if (chance(20))
                    radio.injectFault(Fault::Unplug, 1, -1, atFrame == 0 ? 3 + pick(10) : atFrame);
                break;
            }
        }
        // The line itself: now and then a device that floods the port beyond what a poll takes, or
        // steady stray bytes between the radio's replies (a radio passing on air traffic).
        if (chance(10))
            line->setLineNoise(101 + pick(200), 10'000'000, static_cast<std::uint32_t>(1 + pick(1000)));
        else if (chance(20))
            line->setLineNoise(1 + pick(10), (10 + pick(90)) * 1'000'000LL, static_cast<std::uint32_t>(1 + pick(1000)));

        // Answers to boxes with two buttons, in order; unscripted ones change nothing.
        static const MsgAnswer answers[] = {MsgAnswer::Retry, MsgAnswer::Cancel, MsgAnswer::Yes, MsgAnswer::No};
        for (int i = pick(4); i > 0; --i)
            dialogs.answers.push_back(answers[pick(4)]);
        // A radio at 600 or 300 bit/s is found only from a port opened there.
        if (c.baudIdx >= 5 || chance(30)) {
            linkView.baud = chance(70) ? c.baudIdx : pick(7);
            linkView.parity = pick(3);
            link.OpenChosenPort();
        }
        dialogs.whileShown = [this] { checkMessage(); };
    }

    void clickOperation()
    {
        shownAtLastClick_ = dialogs.shown.size();
        if (chance(45)) {
            engine.Speed_RClick();
            return;
        }
        // Write: untouched after a read, or with the user's own values.
        if (chance(50)) {
            if (chance(80))
                view.editId = QStringLiteral("%1").arg(pick(1000000), 6, 10, QLatin1Char('0'));
            if (chance(50)) {
                view.chnnExtraValue = -1;
                view.chnn = pick(8);
            }
            if (chance(40))
                view.radioSerBaud = pick(7);
            if (chance(40))
                view.radioParity = pick(3);
        }
        engine.Speed_WClick();
    }

    // Runs the operation to its end, with an interruption now and then.
    void runOperation()
    {
        int interruptAt = chance(35) ? pick(300) : -1;
        for (int t = 0; t < kStuckTicks && engineOn() && failure_.empty(); ++t) {
            if (t == interruptAt) {
                switch (pick(6)) {
                case 0:
                case 1: shownAtLastClick_ = dialogs.shown.size(); engine.Speed_RClick(); break;
                case 2:
                case 3: shownAtLastClick_ = dialogs.shown.size(); engine.Speed_WClick(); break;
                case 4: link.ClosePort(); break;
                case 5: line->unplug(); break;
                }
                // A double click: the next one soon after.
                interruptAt = chance(30) ? t + 1 + pick(20) : -1;
            }
            tick();
        }
    }

    // Runs while a message is up: the engine has ended first, and a success says what the radio holds.
    void checkMessage()
    {
        const auto& m = dialogs.last();
        // Refusals of a click itself: the sequence that runs goes on.
        if (m.text == "No idle Port!" || m.text == "无空闲端口!" || m.text == "Please input a 6-digit ID" ||
            m.text == "请输入6位ID码")
            return;
        if (timers.timerOn(TimerId::SdCmd) || view.progressVisible)
            fail("message \"" + m.text.toStdString() + "\" shown while the sequence still runs");
        if (!isSuccess(m.text))
            return;
        const sim::RadioConfig& c = radio.config();
        const std::string state = " (radio: ID " + IdText(c.id).toStdString() + ", channel " +
                                  std::to_string(c.channel) + ", air " + std::to_string(c.airRate) + ", line " +
                                  std::to_string(c.baudIdx) + "/" + std::to_string(c.parityIdx) + ")";
        // (Without verification the port follows the radio once the write's message is dismissed.)
        const bool portFollowed = isReadSuccess(m.text) || view.verifyAfterWrite;
        if (portFollowed && (link.BaudIdx != c.baudIdx || link.ParityIdx != c.parityIdx))
            fail("\"" + m.text.toStdString() + "\" while the port is at " + std::to_string(link.BaudIdx) + "/" +
                 std::to_string(link.ParityIdx) + state);
        if (isReadSuccess(m.text)) {
            if (view.editId != IdText(c.id) || fields.ChannelValue() != c.channel || fields.AirRateValue() != c.airRate ||
                view.radioSerBaud != c.baudIdx || view.radioParity != c.parityIdx)
                fail("\"Read correct!\" with the window showing ID " + view.editId.toStdString() + ", channel " +
                     std::to_string(fields.ChannelValue()) + ", air " + std::to_string(fields.AirRateValue()) +
                     ", line " + std::to_string(view.radioSerBaud) + "/" + std::to_string(view.radioParity) + state);
            return;
        }
        const ProgrammingEngine::WriteRecord& w = engine.lastWrite();
        const SerialChoice line = SerialFromCode(w.serialCode);
        // The radio takes a new line once its acknowledgement has left; without verification the
        // message may come a few microseconds earlier, so the line is checked when the run goes on.
        const bool lineNow = view.verifyAfterWrite;
        if (!lineNow)
            pendingLine_ = line;
        if (w.id != c.id || w.channel != c.channel || w.airRate != c.airRate ||
            (lineNow && (line.baudIdx != c.baudIdx || line.parityIdx != c.parityIdx)))
            fail("\"Write correct!\" but the radio does not hold what was sent: ID " + IdText(w.id).toStdString() +
                 ", channel " + std::to_string(w.channel) + ", air " + std::to_string(w.airRate) + ", line " +
                 std::to_string(line.baudIdx) + "/" + std::to_string(line.parityIdx) + ", verify " +
                 std::to_string(view.verifyAfterWrite) + state);
        // What was sent is what the window held (nothing was edited during the sequence).
        if (IdText(w.id) != view.editId)
            fail("\"Write correct!\" for an ID the window does not show: " + view.editId.toStdString() + state);
        if (fields.ChannelValue() >= 0 && fields.ChannelValue() != w.channel)
            fail("\"Write correct!\" for a channel the window does not show" + state);
    }

    std::mt19937_64 rng_;
    std::string failure_;
    std::size_t shownAtLastClick_ = 0;
    std::optional<SerialChoice> pendingLine_;
};

} // namespace

TEST(EngineSoak, EverySuccessMatchesTheRadioAndEveryRunEnds)
{
    std::uint64_t firstSeed = 0x5eed0000;
    int maxRuns = kMaxRuns;
    if (const char* one = std::getenv("RADIOTOOL_SOAK_SEED")) {
        firstSeed = std::strtoull(one, nullptr, 0);
        maxRuns = 1;
    }
    const double start = cpuSeconds();
    int runs = 0;
    int failures = 0;
    for (; runs < maxRuns && failures < 5; ++runs) {
        if (maxRuns > 1 && cpuSeconds() - start > kCpuBudgetSeconds)
            break;
        const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(runs);
        SoakRun r(seed);
        const std::string what = r.run();
        if (!what.empty()) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << " (RADIOTOOL_SOAK_SEED=" << seed << "): " << what;
        }
    }
    const double used = cpuSeconds() - start;
    std::printf("soak: %d runs in %.1f s of CPU (%.0f runs/s), first seed %llu\n", runs, used,
                used > 0 ? runs / used : 0.0, static_cast<unsigned long long>(firstSeed));
    EXPECT_GT(runs, 0);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/service/service_mode.h"
#include "app/service/service_view.h"
#include "support/fake_timers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

using namespace rt;
using namespace rt::test;

namespace {

// Keeps every view call as a short name, in call order, so a test can compare the whole sequence
// with RevealCalls; an empty list means the view was never touched.
class RecordingServiceView : public ServiceView {
public:
    std::vector<std::string> calls;
    void showTestMenu() override { calls.push_back("Test_M"); }
    void showPanel2() override { calls.push_back("Panel2"); }
    void refitWindow() override { calls.push_back("refit"); }
};

// Fixture shared by all the gesture tests: each test starts with Timer1 running, no ticks
// delivered and nothing revealed.
struct Gesture : ::testing::Test {
    FakeTimers timers;
    RecordingServiceView view;
    // Declared after timers and view because members are built in declaration order and
    // ServiceMode takes both at construction.
    ServiceMode service{timers, view};

    // The fake marks Timer1 as running, so the first delivered ticks count as ticks of the start
    // window.
    Gesture() { timers.on[TimerId::Timer1] = true; }

    // Runs a script of blank-separated steps: "<k>T" delivers k ticks of Timer1, "P11" and "P10" click.
    void run(const std::string& script)
    {
        // Steps are read with >>, so any run of blanks separates them; an empty script does
        // nothing.
        std::istringstream in(script);
        std::string step;
        while (in >> step) {
            // Clicks are matched first; any other step must end in 'T' and its prefix is a tick
            // count, e.g. "3T" calls Timer1Timer three times. FAIL() returns from run, so the
            // steps after an unknown one are not executed.
            if (step == "P11")
                service.Panel11Click();
            else if (step == "P10")
                service.Panel10Click();
            else if (step.back() == 'T')
                for (int k = std::stoi(step.substr(0, step.size() - 1)); k > 0; --k)
                    service.Timer1Timer();
            else
                FAIL() << "bad step " << step;
        }
    }
};

// The three view calls that one reveal makes, in this order; equality with it shows the controls
// were revealed exactly once.
const std::vector<std::string> RevealCalls{"Test_M", "Panel2", "refit"};

// One row of the table: name becomes the test name, script is fed to run, and reveals is the
// expected outcome.
struct GestureCase {
    const char* name;
    const char* script;
    bool reveals;
};

// Read the rows in pairs. "5T P11 3T P10" reveals but "5T P11 4T P10" does not, so Panel10 must
// come within three ticks of the arming Panel11. "81T P11 P10" reveals but "82T P11 P10" does not,
// so the start window closes on tick 82.
const GestureCase GestureCases[] = {
    {"pair without a tick between", "5T P11 P10", true},
    {"Panel10 on the third tick after the arming click", "5T P11 3T P10", true},
    {"Panel10 on the fourth tick after the arming click", "5T P11 4T P10", false},
    {"long after the arming click", "5T P11 20T P10", false},
    {"pair after tick 81, window still open", "81T P11 P10", true},
    {"pair after tick 82, window closed", "82T P11 P10", false},
    {"armed before the close, Panel10 after it", "80T P11 2T P10", false},
    {"pair long after the start window", "200T P11 P10", false},
    {"Panel10 first turns Panel10On on, the next click turns it off", "P10 2T P11 P10", false},
    {"Panel10 first, then a third click while still armed", "P10 2T P11 P10 P10", true},
    {"Panel10 first, third click after the arming lapsed", "P10 2T P11 P10 4T P10", false},
    {"Panel11 twice disarms", "P11 P11 P10", false},
    {"Panel11 three times arms again", "P11 P11 P11 P10", true},
    {"a second Panel11 click after two ticks disarms", "P11 2T P11 P10", false},
    {"re-arming restarts the three ticks", "P11 2T P11 P11 3T P10", true},
    {"Panel10 alone never reveals", "P10 P10 P10", false},
    {"order reversed: Panel10 then Panel11", "P10 P11", false},
};

class GestureTable : public Gesture, public ::testing::WithParamInterface<GestureCase> {};

// Both the state and the view calls are checked, so a reveal that skips the view, or view calls
// without a reveal, fail.
TEST_P(GestureTable, RevealsExactlyWhenTheTickRulesAllow)
{
    run(GetParam().script);
    EXPECT_EQ(service.revealed(), GetParam().reveals);
    EXPECT_EQ(view.calls, GetParam().reveals ? RevealCalls : std::vector<std::string>{});
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_',
// e.g. "Panel11 twice disarms" becomes "Panel11_twice_disarms"; the cast keeps isalnum away from
// negative char values.
INSTANTIATE_TEST_SUITE_P(Ticks, GestureTable, ::testing::ValuesIn(GestureCases),
                         [](const auto& info) {
                             std::string n;
                             for (char c : std::string(info.param.name))
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

// Tick 81 leaves Timer1 on and the window open; tick 82 stops the timer and closes the window with
// StartTicks at 82. Switching the timer on again imitates a tick the loop had already queued, and
// that tick must not reopen the window.
TEST_F(Gesture, Timer1StopsOnTick82AndTheWindowClosesForGood)
{
    run("81T");
    EXPECT_TRUE(timers.timerOn(TimerId::Timer1));
    EXPECT_EQ(service.StartWindowOpen, 1);
    run("1T");
    EXPECT_FALSE(timers.timerOn(TimerId::Timer1));
    EXPECT_EQ(service.StartWindowOpen, 0);
    EXPECT_EQ(service.StartTicks, 82u);
    // A tick the event loop had already queued changes nothing back.
    timers.on[TimerId::Timer1] = true;
    run("1T");
    EXPECT_FALSE(timers.timerOn(TimerId::Timer1));
    EXPECT_EQ(service.StartWindowOpen, 0);
}

// After P11 and three ticks the gesture is still armed with ArmTicks at 3; the fourth tick disarms
// it. ArmTicks keeps counting: 3 + 1 + 252 = 256 ticks bring it back to 0.
TEST_F(Gesture, ArmedLastsThreeTicksAndArmTicksWrapsAt256)
{
    run("P11 3T");
    EXPECT_EQ(service.Armed, 1);
    EXPECT_EQ(service.ArmTicks, 3);
    run("1T");
    EXPECT_EQ(service.Armed, 0);
    run("252T");
    EXPECT_EQ(service.ArmTicks, 0);  // 256 ticks since the click
}

// After one reveal, a direct RevealServiceControls call, a second valid pair and SpeedButton2Click
// add no view calls.
TEST_F(Gesture, RevealIsIdempotent)
{
    run("P11 P10");
    ASSERT_EQ(view.calls, RevealCalls);
    service.RevealServiceControls();
    run("P10 P11 P10");  // a second valid pair
    service.SpeedButton2Click();
    EXPECT_EQ(view.calls, RevealCalls);
    EXPECT_TRUE(service.revealed());
}

// By tick 100 the start window closed at tick 82, yet SpeedButton2Click still reveals;
// SpeedButton1Click reveals nothing.
TEST_F(Gesture, SpeedButtonsIgnoreTheGestureRules)
{
    run("100T");
    service.SpeedButton1Click();
    EXPECT_TRUE(view.calls.empty());
    service.SpeedButton2Click();
    EXPECT_EQ(view.calls, RevealCalls);
}

} // namespace

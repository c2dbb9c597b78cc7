// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/language.h"
#include "core/timers.h"
#include "radio/engine.h"
#include "radio/fields.h"
#include "radio/held_params.h"
#include "serial/link.h"
#include "serial/link_view.h"
#include "sim/sim_port.h"
#include "sim/simulated_radio.h"
#include "support/fake_link_view.h"
#include "support/fake_port.h"
#include "support/fake_timers.h"
#include "support/recording_dialogs.h"

#include <QString>
#include <memory>
#include <vector>

namespace rt::test {

// The parameter controls as plain data; combo lists have the designed number of items.
using FakeParamView = HeldParams;

// The main window as the engine sees it: parameter controls, progress window, write commands, panel 0.
class FakeEngineView : public FakeParamView, public EngineView, public ProgressView {
public:
    struct Phase {
        QString caption, label;
        int max = -1;
        std::vector<int> positions;  // consecutive repeats folded
    };
    std::vector<Phase> phases;  // one per caption set
    bool progressVisible = false;
    int progressCloses = 0;
    bool autoTrtt = false;
    bool verifyAfterWrite = true;
    int writeEnables = 0;

    void setProgressCaption(const QString& t) override { phases.push_back({t, {}, -1, {}}); }
    void setProgressLabel(const QString& t) override { phases.back().label = t; }
    void setProgressMax(int m) override { phases.back().max = m; }
    void setProgressPosition(int p) override
    {
        auto& pos = phases.back().positions;
        if (pos.empty() || pos.back() != p)
            pos.push_back(p);
    }
    void setProgressPort(const QString& t) override { progressPort = t; }
    QString progressPort;
    void showProgress() override { progressVisible = true; }
    void closeProgress() override
    {
        progressVisible = false;
        ++progressCloses;
    }
    bool autoTrttChecked() const override { return autoTrtt; }
    bool verifyAfterWriteChecked() const override { return verifyAfterWrite; }
    void enableWriteCommands() override { ++writeEnables; }
    void setStatusPanel0(const QString& t) override { panel0 = t; }
};

// The engine with its link, fields and fake windows, against a simulated radio on COM1, ticked by hand.
struct EngineRig {
    Language lang;
    RecordingDialogs dialogs;
    FakeTimers timers;
    FakeLinkView linkView;
    FakeEngineView view;
    sim::SimulatedRadio radio;
    sim::SimOpener opener;
    std::shared_ptr<sim::SimLine> line = opener.add("COM1", &radio);
    SerialLink link{opener, dialogs, lang, linkView, linkView};
    ParamFields fields{view, link};
    ProgrammingEngine engine{link, fields, view, view, timers, dialogs, lang};

    // One 10 ms period: the send tick, 10 ms of line time, the reply poll.
    void tick()
    {
        if (timers.timerOn(TimerId::SdCmd))
            engine.Timer_SdCmdTimer();
        line->advanceMs(10);
        if (timers.timerOn(TimerId::RecCmd))
            engine.Timer_RecCmdTimer();
    }
    bool engineOn() const { return timers.timerOn(TimerId::SdCmd) || timers.timerOn(TimerId::RecCmd); }
};

// The parameter fields on plain controls, with a link on a fake port: what a test of the fields
// and of what is built from them needs.
struct FieldsRig {
    FakeOpener opener;
    RecordingDialogs dialogs;
    Language lang;
    FakeLinkView linkView;
    SerialLink link{opener, dialogs, lang, linkView, linkView};
    FakeParamView view;
    ParamFields fields{view, link};

    // What a read of a model 3 radio (version 0x31) with these values stores.
    void store(std::uint8_t channel, std::uint8_t airRate, RadioIdBytes id)
    {
        fields.RadioModel = 3;
        fields.RadioVersion = 0x31;
        fields.RadioChannel = channel;
        fields.RadioAirRate = airRate;
        fields.RadioId = id;
    }
};

} // namespace rt::test

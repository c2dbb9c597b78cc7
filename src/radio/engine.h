// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "radio/fields.h"
#include "radio/frames.h"

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace rt {

struct Language;
class DialogService;
class SerialLink;
class TimerControl;

// The progress window Form_Progress: caption, Label1, ProgressBar1 maximum and position, show
// (modeless), close (hide).
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void setProgressCaption(const QString& text) = 0;
    virtual void setProgressLabel(const QString& text) = 0;
    virtual void setProgressMax(int max) = 0;
    virtual void setProgressPosition(int position) = 0;
    // The port the sequence works on ("COM2 (ttyS0)"), shown beside the designed texts.
    virtual void setProgressPort(const QString& text) = 0;
    virtual void showProgress() = 0;
    virtual void closeProgress() = 0;
};

// What the engine needs of the main window beyond the parameter controls (ParamView).
class EngineView {
public:
    virtual ~EngineView() = default;
    virtual bool autoTrttChecked() const = 0;              // Check_AutoTrtt
    virtual void enableWriteCommands() = 0;                // Speed_W and FileWrite
    virtual void setStatusPanel0(const QString& text) = 0; // StatusBar1 panel 0 (zero width)
    virtual bool verifyAfterWriteChecked() const = 0;      // the radio menu's "Verify after write"
};

// Where the radio behind an adapter answered last: the next search there tries it first.
class FoundAtMemory {
public:
    virtual ~FoundAtMemory() = default;
    virtual std::optional<SerialChoice> recall(const QString& adapter) const = 0;
    virtual void remember(const QString& adapter, SerialChoice at) = 0;
};

// The programming engine: finds the radio by stepping through rates and parities, then reads or
// writes its parameters. Driven by the two 10 ms ticks Timer_SdCmd and Timer_RecCmd.
class ProgrammingEngine {
public:
    static constexpr int SearchAllowance = 65;   // ticks beyond ReplyWait for a search try
    static constexpr int StepAllowance = 60;     // ticks beyond ReplyWait for a read or write step
    static constexpr std::uint32_t InputLimit = 100;
    static constexpr int SearchTries = 16;       // SearchBaudCount * 3 + 1: the designed candidates

    ProgrammingEngine(SerialLink& link, ParamFields& fields, EngineView& view, ProgressView& progress,
                      TimerControl& timers, DialogService& dialogs, const Language& lang);

    // Engine state.
    std::uint8_t SendPending = 0;
    std::uint8_t Connecting = 0;
    std::uint8_t WriteMode = 0;
    std::int32_t StepIndex = 0;
    std::int32_t ProgTicks = 0;
    std::uint8_t TriesLeft = 0;
    QString ModelPrefix = QStringLiteral("ZEP");

    // Handlers of the main window.
    void Speed_RClick();     // Speed_R and FileRead
    void Speed_WClick();     // Speed_W and FileWrite
    void Timer_SdCmdTimer(); // send tick
    void Timer_RecCmdTimer(); // reply poll

    // Engine operations.
    void StartConnect();
    void ConnectTick(std::uint32_t n);
    bool DecodeConnectReply(const std::uint8_t* bytes, std::size_t count);
    void StartRead();
    void StartWrite();
    bool FinishReadStep();   // true: the sequence has failed
    bool FinishWriteStep();  // true: the sequence has failed
    void FailSequence();
    void ArmEngineTimers();
    void RestoreTerminalTimers();
    // The progress window's Cancel: the search or sequence stops at once; the port stays open at the
    // settings it has now; a write that sent anything says what the radio took.
    void CancelSequence();

    // True while a search or a sequence runs (the engine timers are on), including the short wait
    // after a failed sequence in which late replies are discarded.
    bool running() const;

    // What the last write put in its frames, step by step; `sent` counts the frames that went out.
    struct WriteRecord {
        std::uint8_t airRate = 0;
        RadioIdBytes id{};
        std::uint8_t channel = 0;
        std::uint8_t serialCode = 0;
        int sent = 0;
    };
    const WriteRecord& lastWrite() const { return sent_; }

    // How the last operation ended, for callers without a window that keep a record of it.
    enum class Ending {
        None,          // running, or never started
        ReadDone,      // read, or written and (unless not verified) read back equal
        WriteDone,
        SearchFailed,  // no radio answered
        ReadFailed,    // found, a read step failed
        WriteFailed,   // a write step failed
        VerifyFailed,  // written, read back different or not at all
        PortLost,
        Declined,      // the write was not made: another radio on the line, or no valid identity
        Cancelled,
    };
    struct Outcome {
        Ending ending = Ending::None;
        int written = 0;  // write steps acknowledged, in WriteStepKeys order
        int sent = 0;     // write steps sent (the ones past `written` are not confirmed)
        std::vector<int> differing;  // verify: the write steps whose value read back differs
    };
    const Outcome& outcome() const { return outcome_; }

    // Where found radios are remembered and first looked for; none: the designed order alone.
    void setFoundAtMemory(FoundAtMemory* memory) { memory_ = memory; }
    // The write steps by name, for records: air_rate, identity, channel, serial.
    static const std::array<const char*, WriteCount> WriteStepKeys;

private:
    // Read or Write clicked: make sure a port is open, arm the search, apply the first candidate.
    void beginOperation(std::uint8_t writeMode);
    void stopEngineTimers();
    void showPhase(const QString& captionEn, const QString& captionZh, const QString& labelEn,
                   const QString& labelZh, int max);
    // Ends the search with its failure message; `detail` names a reason under it.
    void failSearch(const QString& detail = {});
    // Arms the candidates of a search that starts at the link's present rate and parity: the designed
    // sixteen, then the rates stepping never reaches (600, 300) where the sixteen did not hold them.
    // `first`, where it is not the present one, goes first with the wait the designed order gives it,
    // and is not tried again later.
    void planSearch(std::optional<SerialChoice> first = std::nullopt);
    // Puts the next candidate on the port after a try has timed out.
    void nextCandidate();
    void endOnPortLoss();
    void lineFollowUp();
    // Reads the n waiting bytes behind those held back, then puts aside every whole frame at the front
    // that cannot be the awaited answer: a reply to another command, left over from an earlier query.
    void takeWaiting(std::uint32_t n);
    void dropToHeader();
    // The bytes held begin with a frame header whose length byte asks for more than is there.
    bool frameIncomplete() const;
    std::uint8_t awaitedCommand() const;
    bool awaitingAck() const { return WriteMode == 1 && !checking_ && Connecting == 0; }

    // The write: before step 0 it may ask the found radio for what the window does not hold (air
    // rate, channel) and for its identity when the window's values were read from a radio.
    void beginWrite();
    bool FinishCheckStep();
    void askAboutOtherRadio();
    // After the write: read back at the new line and compare.
    void startVerify();
    void finishVerify();
    void failVerify(const QString& detail, bool searchFailed);
    // After a failed sequence: the input is discarded for one step allowance before the terminal
    // reads the port again, so a late reply never shows as received data.
    void startDrain();
    void drainTick(std::uint32_t n);
    void endAndRestore();
    // What the radio took of a write that did not end: written, not confirmed, not written.
    QString writeOutcome() const;
    QString lossReason() const;

    SerialLink& link_;
    ParamFields& fields_;
    EngineView& view_;
    ProgressView& progress_;
    TimerControl& timers_;
    DialogService& dialogs_;
    const Language& lang_;
    std::array<std::uint8_t, InputLimit> rx_{};
    std::array<std::uint8_t, FrameBufferSize> tx_{};
    std::vector<std::uint8_t> held_;  // read, not yet judged: what followed a frame put aside
    std::uint32_t tryErrors_ = 0;     // error flags of every poll since the command went out
    bool checking_ = false;           // asking the found radio before the write
    unsigned checkSteps_ = 0;         // read steps (bits) the check asks
    RadioIdBytes foundId_{};
    bool verifying_ = false;
    bool draining_ = false;
    WriteRecord sent_;
    Outcome outcome_;
    void noteEnding(Ending ending);
    // The search's candidates in the order tried, each with its wait for the reply.
    struct Candidate {
        SerialChoice at;
        std::uint8_t replyWait;
        bool designed;  // one of the designed sixteen (else a rate their stepping never reaches)
    };
    std::vector<Candidate> plan_;
    int searchTotal_ = SearchTries;
    FoundAtMemory* memory_ = nullptr;
};

} // namespace rt

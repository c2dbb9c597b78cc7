#pragma once
#include "radio/frames.h"

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

namespace rt {

struct Language;
class DialogService;
class ParamFields;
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
};

// The programming engine: finds the radio by stepping through rates and parities, then reads or
// writes its parameters. Driven by the two 10 ms ticks Timer_SdCmd and Timer_RecCmd.
class ProgrammingEngine {
public:
    static constexpr int SearchAllowance = 65;   // ticks beyond ReplyWait for a search try
    static constexpr int StepAllowance = 60;     // ticks beyond ReplyWait for a read or write step
    static constexpr std::uint32_t InputLimit = 100;
    static constexpr int SearchTries = 16;       // SearchBaudCount * 3 + 1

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

    // True while a search or a sequence runs (the engine timers are on).
    bool running() const;

private:
    // Read or Write clicked: make sure a port is open, arm the search, apply the first candidate.
    void beginOperation(std::uint8_t writeMode);
    void stopEngineTimers();
    void showPhase(const QString& captionEn, const QString& captionZh, const QString& labelEn,
                   const QString& labelZh, int max);
    // Ends the search with its failure message; a lost port is reported first, once the search has ended.
    void failSearch(bool portLost = false);
    void endOnPortLoss();
    void lineFollowUp();
    // Reads the n bytes the poll reported (at most a buffer's worth); returns how many came.
    std::size_t readWaiting(std::uint32_t n);

    SerialLink& link_;
    ParamFields& fields_;
    EngineView& view_;
    ProgressView& progress_;
    TimerControl& timers_;
    DialogService& dialogs_;
    const Language& lang_;
    std::array<std::uint8_t, InputLimit> rx_{};
    std::array<std::uint8_t, FrameBufferSize> tx_{};
};

} // namespace rt

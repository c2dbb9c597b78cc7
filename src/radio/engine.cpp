#include "radio/engine.h"

#include "core/dialogs.h"
#include "core/language.h"
#include "core/timers.h"
#include "radio/fields.h"
#include "serial/link.h"

#include <algorithm>

namespace rt {

namespace {

const QString kReadCaptionZh = QStringLiteral("读参数");
const QString kWriteCaptionZh = QStringLiteral("写参数");

} // namespace

ProgrammingEngine::ProgrammingEngine(SerialLink& link, ParamFields& fields, EngineView& view, ProgressView& progress,
                                     TimerControl& timers, DialogService& dialogs, const Language& lang)
    : link_(link), fields_(fields), view_(view), progress_(progress), timers_(timers), dialogs_(dialogs), lang_(lang)
{
}

bool ProgrammingEngine::running() const
{
    return timers_.timerOn(TimerId::SdCmd) || timers_.timerOn(TimerId::RecCmd);
}

void ProgrammingEngine::beginOperation(std::uint8_t writeMode)
{
    if (link_.ProbeFreePort())
        StartConnect();
    // The first try uses the line settings in force, also when no port could be opened.
    link_.ApplyProbeSettings();
    WriteMode = writeMode;
    ProgTicks = 0;
}

void ProgrammingEngine::Speed_RClick() { beginOperation(0); }

void ProgrammingEngine::Speed_WClick()
{
    // Nothing may go out with an identity the radio cannot take: no probe, no search, no frame.
    if (!IsSixDigitId(fields_.view().editIdText())) {
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Please input a 6-digit ID")),
                 MessageForm::boxed(QStringLiteral("请输入6位ID码"), kWriteCaptionZh));
        return;
    }
    beginOperation(1);
}

void ProgrammingEngine::StartConnect()
{
    TriesLeft = SearchBaudCount * 3 + 1;
    SendPending = 1;
    Connecting = 1;
    ArmEngineTimers();
    showPhase(QStringLiteral("Connect"), QStringLiteral("连接电台"), QStringLiteral("Connecting.Please wait..."),
              QStringLiteral("正在连接电台,请稍候..."), TriesLeft);
}

void ProgrammingEngine::showPhase(const QString& captionEn, const QString& captionZh, const QString& labelEn,
                                  const QString& labelZh, int max)
{
    progress_.setProgressCaption(lang_.pick(captionEn, captionZh));
    progress_.setProgressLabel(lang_.pick(labelEn, labelZh));
    progress_.setProgressMax(max);
    progress_.setProgressPosition(0);
    progress_.showProgress();
}

void ProgrammingEngine::ArmEngineTimers()
{
    // Equal-interval timers fire in the order they were started: polling first lets a command go out
    // in the same round in which the reply to the previous one was judged, not a whole tick later.
    timers_.setTimerOn(TimerId::RecCmd, true);
    timers_.setTimerOn(TimerId::SdCmd, true);
    timers_.setTimerOn(TimerId::RecData, false);
    timers_.setTimerOn(TimerId::TrttData, false);
}

void ProgrammingEngine::RestoreTerminalTimers()
{
    timers_.setTimerOn(TimerId::RecData, true);
    timers_.setTimerOn(TimerId::TrttData, view_.autoTrttChecked());
}

void ProgrammingEngine::stopEngineTimers()
{
    timers_.setTimerOn(TimerId::SdCmd, false);
    timers_.setTimerOn(TimerId::RecCmd, false);
}

void ProgrammingEngine::Timer_SdCmdTimer()
{
    if (SendPending != 1)
        return;
    SendPending = 0;
    ProgTicks = 0;

    std::size_t len = 0;
    if (Connecting == 1) {
        std::copy(ReadCommands[0].begin(), ReadCommands[0].end(), tx_.begin());
        len = ReadCommands[0].size();
    } else if (WriteMode == 1) {
        if (StepIndex < 0 || StepIndex >= WriteCount)
            return;
        tx_.fill(0);
        const auto& tpl = WriteTemplates[static_cast<std::size_t>(StepIndex)];
        std::copy(tpl.begin(), tpl.end(), tx_.begin());
        // A frame that cannot be built is not sent; the step then runs out of time and the write fails.
        if (!fields_.EncodeWriteStep(StepIndex, tx_))
            return;
        len = std::size_t{tx_[2]} + 4;
    } else {
        if (StepIndex < 0 || StepIndex >= ReadCount)
            return;
        const auto& cmd = ReadCommands[static_cast<std::size_t>(StepIndex)];
        std::copy(cmd.begin(), cmd.end(), tx_.begin());
        len = cmd.size();
    }
    link_.Purge(PURGE_TXCLEAR);
    link_.Write(tx_.data(), len);
    if (!link_.isOpen()) {
        endOnPortLoss();  // the device went away during the write
        return;
    }
    link_.Purge(PURGE_RXCLEAR);
}

void ProgrammingEngine::Timer_RecCmdTimer()
{
    ++ProgTicks;
    if (!link_.isOpen()) {
        endOnPortLoss();
        return;
    }
    const std::uint32_t n = link_.PollInput(InputLimit);
    if (!link_.isOpen()) {
        endOnPortLoss();  // the device went away during the poll
        return;
    }
    if (n > InputLimit)
        return;  // purged unread; nothing is judged on this tick
    if (Connecting == 1) {
        ConnectTick(n);
        return;
    }
    if (ProgTicks > link_.ReplyWait + StepAllowance) {
        FailSequence();
        return;
    }
    bool failed = false;
    if (WriteMode == 1) {
        if (n < WriteAck.size())
            return;
        const std::size_t got = readWaiting(n);
        SendPending = CheckWriteAck({rx_.data(), got}) ? 1 : 0;
        failed = FinishWriteStep();
    } else {
        if (StepIndex < 0 || StepIndex >= ReadCount || n < ReplyLen[static_cast<std::size_t>(StepIndex)])
            return;
        const std::size_t got = readWaiting(n);
        SendPending = fields_.DecodeReadReply(StepIndex, rx_.data(), got) ? 1 : 0;
        failed = FinishReadStep();
    }
    if (failed)
        FailSequence();
}

std::size_t ProgrammingEngine::readWaiting(std::uint32_t n)
{
    return link_.Read(rx_.data(), std::min<std::size_t>(n, rx_.size()));
}

void ProgrammingEngine::ConnectTick(std::uint32_t n)
{
    bool handedOver = false;
    bool failed = false;
    if (n < 8) {
        if (ProgTicks > link_.ReplyWait + SearchAllowance) {
            --TriesLeft;
            if (TriesLeft == 0) {
                failed = true;
            } else {
                link_.ParityIdx = static_cast<std::uint8_t>(link_.ParityIdx + 1);
                link_.ApplyProbeSettings();
                SendPending = 1;
            }
        }
    } else {
        const std::size_t got = readWaiting(n);
        // Parity error alone: the radio answered at another parity; the reply is not trusted.
        if (link_.CommErrors == CE_RXPARITY)
            SendPending = 0;
        else
            SendPending = DecodeConnectReply(rx_.data(), got) ? 1 : 0;
        if (SendPending == 1) {
            if (WriteMode == 1)
                StartWrite();
            else
                StartRead();
            ProgTicks = 0;
            Connecting = 0;
            handedOver = true;
        } else {
            --TriesLeft;
            if (TriesLeft == 0)
                failed = true;
        }
    }
    if (!handedOver)
        progress_.setProgressPosition(SearchBaudCount * 3 + 1 - TriesLeft);
    if (failed)
        failSearch();
}

void ProgrammingEngine::failSearch(bool portLost)
{
    stopEngineTimers();
    RestoreTerminalTimers();
    StepIndex = 0;
    SendPending = 0;
    Connecting = 0;
    progress_.closeProgress();
    if (portLost)
        link_.ReportLoss();
    showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Connect error!")),
             MessageForm::boxed(QStringLiteral("检测电台失败"), QStringLiteral("参数")));
}

bool ProgrammingEngine::DecodeConnectReply(const std::uint8_t* bytes, std::size_t count)
{
    if (!CheckFrame(bytes, count, FrameFirst, FrameSecond))
        return false;
    fields_.RadioModel = bytes[4];
    fields_.RadioVersion = bytes[5];
    if (fields_.RadioModel > 16)
        return false;
    view_.setStatusPanel0(ModelPrefix + QString::number(fields_.RadioVersion >> 4));
    return true;
}

void ProgrammingEngine::StartRead()
{
    SendPending = 1;
    WriteMode = 0;
    StepIndex = 0;
    ParamView& pv = fields_.view();
    pv.setEditModelVerText(QString());
    pv.setEditIdText(QString());
    pv.selectComboAirBaud(-1);
    pv.selectComboRadioParity(-1);
    pv.selectComboRadioSerBaud(-1);
    ArmEngineTimers();
    showPhase(QStringLiteral("Read"), kReadCaptionZh, QStringLiteral("Reading.Please wait..."),
              QStringLiteral("正在读取参数,请稍候......"), ReadCount);
}

void ProgrammingEngine::StartWrite()
{
    ArmEngineTimers();
    showPhase(QStringLiteral("Write"), kWriteCaptionZh, QStringLiteral("Writing.Please wait..."),
              QStringLiteral("正在写参数,请稍候......"), WriteCount + 1);
    StepIndex = 0;
    SendPending = 1;
    WriteMode = 1;
}

bool ProgrammingEngine::FinishReadStep()
{
    if (SendPending == 0)
        return true;
    if (StepIndex < ReadCount - 1) {
        ++StepIndex;
        progress_.setProgressPosition(StepIndex);
        return false;
    }
    fields_.ShowReadValues();
    stopEngineTimers();
    RestoreTerminalTimers();
    StepIndex = 0;
    SendPending = 0;
    progress_.closeProgress();
    showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Read correct!")),
             MessageForm::boxed(QStringLiteral("参数读取成功"), kReadCaptionZh));
    view_.enableWriteCommands();
    return false;
}

bool ProgrammingEngine::FinishWriteStep()
{
    if (SendPending == 0)
        return true;
    if (StepIndex < WriteCount - 1) {
        ++StepIndex;
        progress_.setProgressPosition(StepIndex);
        return false;
    }
    stopEngineTimers();
    RestoreTerminalTimers();
    StepIndex = 0;
    SendPending = 0;
    progress_.closeProgress();
    showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Write correct!")),
             MessageForm::boxed(QStringLiteral("参数设置成功"), kWriteCaptionZh));
    lineFollowUp();
    return false;
}

void ProgrammingEngine::lineFollowUp()
{
    const int s = fields_.view().comboRadioSerBaudIndex();
    const int p = fields_.view().comboRadioParityIndex();
    // Without a selection nothing says what the radio now uses: the port stays as it is.
    if (s < 0 || p < 0)
        return;
    if (s == link_.BaudIdx && p == link_.ParityIdx)
        return;
    link_.AdoptLineSettings(static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(p));
}

void ProgrammingEngine::FailSequence()
{
    stopEngineTimers();
    progress_.closeProgress();
    MsgAnswer answer;
    if (WriteMode == 1) {
        answer = showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Write error!")),
                          MessageForm::boxed(QStringLiteral("参数设置失败"), kWriteCaptionZh, MsgButtons::RetryCancel));
        if (answer == MsgAnswer::Retry) {
            StartWrite();
            ProgTicks = 0;
            return;
        }
    } else {
        answer = showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Read error!")),
                          MessageForm::boxed(QStringLiteral("参数读取失败"), kReadCaptionZh, MsgButtons::RetryCancel));
        if (answer == MsgAnswer::Retry) {
            StartRead();
            ProgTicks = 0;
            return;
        }
    }
    RestoreTerminalTimers();
}

void ProgrammingEngine::endOnPortLoss()
{
    // Nothing can go on without a port: end as a failure, never leaving the progress window up.
    if (!running())
        return;
    if (Connecting == 1) {
        failSearch(true);
        return;
    }
    stopEngineTimers();
    StepIndex = 0;
    SendPending = 0;
    progress_.closeProgress();
    link_.ReportLoss();
    // A retry cannot succeed without a port, so the box offers OK only.
    if (WriteMode == 1)
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Write error!")),
                 MessageForm::boxed(QStringLiteral("参数设置失败"), kWriteCaptionZh));
    else
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Read error!")),
                 MessageForm::boxed(QStringLiteral("参数读取失败"), kReadCaptionZh));
    RestoreTerminalTimers();
}

} // namespace rt

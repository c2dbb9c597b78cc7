// SPDX-License-Identifier: GPL-3.0-or-later
#include "radio/engine.h"

#include "core/dialogs.h"
#include "core/language.h"
#include "core/timers.h"
#include "radio/fields.h"
#include "serial/link.h"

#include <QStringList>
#include <algorithm>
#include <bit>

namespace rt {

namespace {

const QString kReadCaptionZh = QStringLiteral("读参数");
const QString kWriteCaptionZh = QStringLiteral("写参数");

// The four things a write sets, in the order of its steps.
struct FieldName {
    const char* en;
    const char* enTitle;
    const char* zh;
};
constexpr FieldName WriteFields[WriteCount] = {
    {"air rate", "Air rate", "空中速率"},
    {"identity", "Identity", "ID码"},
    {"channel", "Channel", "信道号"},
    {"serial settings", "Serial settings", "串口设置"},
};

QString airRateText(int airRate)
{
    static const char* const rates[] = {"19200", "9600", "4800", "2400", "1200"};
    return airRate >= 0 && airRate < 5 ? QString::fromLatin1(rates[airRate]) : QString::number(airRate);
}

QString serialText(SerialChoice s)
{
    const QString rate = s.baudIdx < BaudTable.size() ? QString::fromLatin1(BaudTable[s.baudIdx].text)
                                                       : QString::number(s.baudIdx);
    return rate + QLatin1Char('-') + QLatin1Char("NOE"[s.parityIdx <= 2 ? s.parityIdx : 0]);
}

} // namespace

const std::array<const char*, WriteCount> ProgrammingEngine::WriteStepKeys{"air_rate", "identity", "channel", "serial"};

void ProgrammingEngine::noteEnding(Ending ending)
{
    outcome_.ending = ending;
    // What a write left behind, before the step counter is reset.
    const bool wrote = WriteMode == 1 && !checking_ && !verifying_ && Connecting == 0;
    if (verifying_ || ending == Ending::WriteDone || ending == Ending::VerifyFailed) {
        outcome_.written = WriteCount;
        outcome_.sent = WriteCount;
    } else if (wrote) {
        outcome_.written = StepIndex;
        outcome_.sent = sent_.sent;
    }
}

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
    outcome_ = Outcome{};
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
    if (!fields_.IdToWrite()) {
        outcome_ = Outcome{};
        outcome_.ending = Ending::Declined;
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Please input a 6-digit ID")),
                 MessageForm::boxed(QStringLiteral("请输入6位ID码"), kWriteCaptionZh));
        return;
    }
    fields_.KeptAirRate.reset();
    fields_.KeptChannel.reset();
    beginOperation(1);
}

void ProgrammingEngine::StartConnect()
{
    checking_ = false;
    verifying_ = false;
    draining_ = false;
    held_.clear();
    // Where the radio behind this adapter answered last is tried first.
    planSearch(memory_ ? memory_->recall(link_.AdapterKey()) : std::nullopt);
    link_.BaudIdx = plan_.front().at.baudIdx;
    link_.ParityIdx = plan_.front().at.parityIdx;
    link_.ReplyWait = plan_.front().replyWait;
    SendPending = 1;
    Connecting = 1;
    ArmEngineTimers();
    progress_.setProgressPort(link_.PortLabel());
    showPhase(QStringLiteral("Connect"), QStringLiteral("连接电台"), QStringLiteral("Connecting.Please wait..."),
              QStringLiteral("正在连接电台,请稍候..."), TriesLeft);
}

void ProgrammingEngine::planSearch(std::optional<SerialChoice> first)
{
    // The designed order: from the present candidate through the parities, then the next rate, the
    // rates from 19200 to 1200 wrapping round; 600 and 300 only where the search starts there. The
    // wait for a reply is the link's until the rate first changes, then BaudIdx + 6.
    plan_.clear();
    bool tried[BaudTable.size()][3] = {};
    std::uint8_t b = link_.BaudIdx;
    std::uint8_t p = link_.ParityIdx;
    std::uint8_t wait = link_.ReplyWait;
    for (int i = 0; i < SearchTries; ++i) {
        if (p > 2) {
            b = static_cast<std::uint8_t>(b + 1 >= SearchBaudCount ? 0 : b + 1);
            p = 0;
            wait = static_cast<std::uint8_t>(b + 6);
        }
        if (b < BaudTable.size())
            tried[b][p] = true;
        plan_.push_back({{b, p}, wait, true});
        ++p;
    }
    for (std::uint8_t rate = SearchBaudCount; rate < BaudTable.size(); ++rate)
        for (std::uint8_t parity = 0; parity < 3; ++parity)
            if (!tried[rate][parity])
                plan_.push_back({{rate, parity}, static_cast<std::uint8_t>(rate + 6), false});
    auto same = [](SerialChoice x, SerialChoice y) { return x.baudIdx == y.baudIdx && x.parityIdx == y.parityIdx; };
    if (first && first->baudIdx < BaudTable.size() && first->parityIdx <= 2 && !same(*first, plan_.front().at)) {
        const auto at = std::find_if(plan_.begin(), plan_.end(), [&](const Candidate& c) { return same(c.at, *first); });
        const Candidate lead = at != plan_.end() ? *at : Candidate{*first, std::uint8_t(first->baudIdx + 6), false};
        std::erase_if(plan_, [&](const Candidate& c) { return same(c.at, *first); });
        plan_.insert(plan_.begin(), lead);
    }
    searchTotal_ = static_cast<int>(plan_.size());
    TriesLeft = static_cast<std::uint8_t>(searchTotal_);
}

void ProgrammingEngine::nextCandidate()
{
    const Candidate& c = plan_[static_cast<std::size_t>(searchTotal_ - TriesLeft)];
    link_.BaudIdx = c.at.baudIdx;
    link_.ParityIdx = c.at.parityIdx;
    link_.ReplyWait = c.replyWait;
    link_.ApplyProbeSettings();
    SendPending = 1;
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
    held_.clear();
    tryErrors_ = 0;

    std::size_t len = 0;
    if (Connecting == 1) {
        std::copy(ReadCommands[0].begin(), ReadCommands[0].end(), tx_.begin());
        len = ReadCommands[0].size();
    } else if (WriteMode == 1 && !checking_) {
        if (StepIndex < 0 || StepIndex >= WriteCount)
            return;
        tx_.fill(0);
        const auto& tpl = WriteTemplates[static_cast<std::size_t>(StepIndex)];
        std::copy(tpl.begin(), tpl.end(), tx_.begin());
        // A frame that cannot be built is not sent; the step then runs out of time and the write fails.
        if (!fields_.EncodeWriteStep(StepIndex, tx_))
            return;
        len = std::size_t{tx_[2]} + 4;
        switch (StepIndex) {
        case 0: sent_.airRate = tx_[5]; break;
        case 1: std::copy(tx_.begin() + 4, tx_.begin() + 7, sent_.id.begin()); break;
        case 2: sent_.channel = tx_[4]; break;
        case 3: sent_.serialCode = tx_[4]; break;
        }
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
    if (Connecting == 0 && WriteMode == 1 && !checking_)
        sent_.sent = StepIndex + 1;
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
    if (draining_) {
        drainTick(n);
        return;
    }
    std::uint32_t waiting = n;
    if (waiting > InputLimit) {
        // Purged unread: nothing is judged on this tick, but the allowance runs on, or a line that
        // floods the port would hold the search or the step for ever.
        held_.clear();
        waiting = 0;
    }
    tryErrors_ |= link_.CommErrors;
    if (Connecting == 1) {
        ConnectTick(waiting);
        return;
    }
    if (ProgTicks > link_.ReplyWait + StepAllowance) {
        FailSequence();
        return;
    }
    if (StepIndex < 0 || StepIndex >= ReadCount)
        return;
    const std::size_t need = awaitingAck() ? WriteAck.size() : ReplyLen[static_cast<std::size_t>(StepIndex)];
    if (held_.size() + waiting < need)
        return;
    takeWaiting(waiting);
    if (held_.size() < need)
        return;  // what came was an earlier query's reply: the answer may still come
    const std::vector<std::uint8_t> reply = std::move(held_);
    held_.clear();
    bool failed = false;
    if (awaitingAck()) {
        SendPending = CheckWriteAck(reply) ? 1 : 0;
        failed = FinishWriteStep();
    } else {
        // A parity error with the reply: the radio no longer answers at the port's line (it moved, or
        // the search was fooled), so its values are not taken, whatever the bytes say.
        const bool trusted = (tryErrors_ & CE_RXPARITY) == 0;
        SendPending = trusted && fields_.DecodeReadReply(StepIndex, reply.data(), reply.size()) ? 1 : 0;
        failed = checking_ ? FinishCheckStep() : FinishReadStep();
    }
    if (failed)
        FailSequence();
}

std::uint8_t ProgrammingEngine::awaitedCommand() const
{
    const int step = Connecting == 1 ? 0 : StepIndex;
    return ReadCommands[static_cast<std::size_t>(std::clamp(step, 0, ReadCount - 1))][3];
}

void ProgrammingEngine::takeWaiting(std::uint32_t n)
{
    const std::size_t got = link_.Read(rx_.data(), std::min<std::size_t>(n, rx_.size()));
    held_.insert(held_.end(), rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(got));
    // The awaited answer is a frame with the query's command byte, or the acknowledgement of a write.
    // A whole frame of another command, or an acknowledgement while a frame is awaited, came too late
    // for the query it answered: it is put aside and the bytes behind it are judged instead.
    const bool ack = awaitingAck();
    const std::uint8_t command = awaitedCommand();
    for (;;) {
        dropToHeader();
        std::size_t stale = 0;
        if (CheckFrame(held_.data(), held_.size(), FrameFirst, FrameSecond) && (ack || held_[3] != command))
            stale = std::size_t{held_[2]} + 4;
        else if (!ack && CheckWriteAck(held_))
            stale = WriteAck.size();
        if (stale == 0)
            return;
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(stale));
    }
}

void ProgrammingEngine::dropToHeader()
{
    // Bytes in front of a frame header answer nothing: noise on the line (a radio passing on air
    // traffic), or the rest of an abandoned reply cut by a purge. A first header byte at the very end
    // may begin a frame and stays.
    std::size_t i = 0;
    while (i < held_.size() && !(held_[i] == FrameFirst && (i + 1 == held_.size() || held_[i + 1] == FrameSecond)))
        ++i;
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(i));
}

bool ProgrammingEngine::frameIncomplete() const
{
    if (held_.size() < 3)
        return true;
    const std::size_t len = held_[2];
    return len >= FrameMinLen && len <= FrameMaxLen && held_.size() < len + 4;
}

void ProgrammingEngine::ConnectTick(std::uint32_t n)
{
    bool handedOver = false;
    bool failed = false;
    constexpr std::size_t probeReply = 8;
    if (held_.size() + n >= probeReply)
        takeWaiting(n);
    // Whatever arrives, a candidate costs one try, when its allowance runs out: the answer is looked
    // for at every frame header in what came, and what is not the answer is passed over.
    while (held_.size() >= probeReply && !frameIncomplete()) {
        // A parity error flagged since the probe, alone or with other errors: the radio answered at
        // another parity, and its bytes are not trusted.
        const bool trusted = (tryErrors_ & CE_RXPARITY) == 0;
        SendPending = trusted && DecodeConnectReply(held_.data(), held_.size()) ? 1 : 0;
        if (SendPending == 1) {
            held_.clear();
            if (memory_)
                memory_->remember(link_.AdapterKey(), {link_.BaudIdx, link_.ParityIdx});
            if (verifying_) {
                StepIndex = 0;
                WriteMode = 0;
            } else if (WriteMode == 1) {
                beginWrite();
            } else {
                StartRead();
            }
            ProgTicks = 0;
            Connecting = 0;
            handedOver = true;
            break;
        }
        held_.erase(held_.begin());
        dropToHeader();
    }
    if (!handedOver && ProgTicks > link_.ReplyWait + SearchAllowance) {
        --TriesLeft;
        held_.clear();
        if (TriesLeft == 0)
            failed = true;
        else
            nextCandidate();
    }
    // The verify phase shows the read steps only.
    if (!handedOver && !verifying_)
        progress_.setProgressPosition(searchTotal_ - TriesLeft);
    if (failed) {
        // The port is left at the designed search's last candidate, also after the extra ones.
        const auto end = std::find_if(plan_.rbegin(), plan_.rend(), [](const Candidate& c) { return c.designed; });
        if (!plan_.back().designed && end != plan_.rend() && link_.isOpen()) {
            link_.BaudIdx = end->at.baudIdx;
            link_.ParityIdx = end->at.parityIdx;
            link_.ReplyWait = end->replyWait;
            link_.ApplyProbeSettings();
        }
        failSearch();
    }
}

void ProgrammingEngine::failSearch(const QString& detail)
{
    if (verifying_) {
        failVerify(detail.isEmpty() ? lang_.pick(QStringLiteral("The radio did not answer at any line setting."),
                                                 QStringLiteral("电台在任何串口设置下都无应答。"))
                                    : detail,
                   true);
        return;
    }
    if (outcome_.ending == Ending::None)
        noteEnding(Ending::SearchFailed);
    stopEngineTimers();
    RestoreTerminalTimers();
    StepIndex = 0;
    SendPending = 0;
    Connecting = 0;
    progress_.closeProgress();
    // A port the search did not use because another program holds it may be where the radio is.
    QString why = detail;
    const QString passed = link_.PassedOver();
    if (!passed.isEmpty()) {
        if (!why.isEmpty())
            why += QLatin1Char('\n');
        why += lang_.pick(QStringLiteral("Searched on %1. Passed over:\n"), QStringLiteral("已在 %1 上检测。跳过的端口:\n"))
                   .arg(link_.PortLabel()) +
               passed;
    }
    showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Connect error!")),
             MessageForm::boxed(QStringLiteral("检测电台失败"), QStringLiteral("参数")), why);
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
    checking_ = false;
    sent_ = WriteRecord{};
    ArmEngineTimers();
    showPhase(QStringLiteral("Write"), kWriteCaptionZh, QStringLiteral("Writing.Please wait..."),
              QStringLiteral("正在写参数,请稍候......"), WriteCount + 1);
    StepIndex = 0;
    SendPending = 1;
    WriteMode = 1;
}

void ProgrammingEngine::beginWrite()
{
    StartWrite();
    checkSteps_ = 0;
    if (fields_.AirRateValue() < 0)
        checkSteps_ |= 1u << 1;
    if (fields_.ChannelValue() < 0)
        checkSteps_ |= 1u << 2;
    if (fields_.IdUntouchedSinceShown())
        checkSteps_ |= 1u << 3;
    if (checkSteps_ == 0)
        return;
    checking_ = true;
    StepIndex = std::countr_zero(checkSteps_);
}

bool ProgrammingEngine::FinishCheckStep()
{
    if (SendPending == 0)
        return true;
    switch (StepIndex) {
    case 1: fields_.KeptAirRate = fields_.RadioAirRate; break;
    case 2: fields_.KeptChannel = fields_.RadioChannel; break;
    case 3: foundId_ = fields_.RadioId; break;
    }
    const unsigned later = checkSteps_ & ~((2u << StepIndex) - 1);
    if (later != 0) {
        StepIndex = std::countr_zero(later);
        return false;
    }
    checking_ = false;
    StepIndex = 0;
    if ((checkSteps_ & (1u << 3)) && fields_.ShownId && foundId_ != *fields_.ShownId)
        askAboutOtherRadio();
    return false;
}

void ProgrammingEngine::askAboutOtherRadio()
{
    stopEngineTimers();
    SendPending = 0;
    progress_.closeProgress();
    const QString found = IdText(foundId_);
    const QString shown = IdText(*fields_.ShownId);
    const MsgAnswer answer = showPair(
        dialogs_, lang_,
        MessageForm::boxed(QStringLiteral("The radio found has ID %1, but the values in the window were read from "
                                          "the radio with ID %2.\nWrite them, ID %2 included, to this radio?")
                               .arg(found, shown),
                           QStringLiteral("Write"), MsgButtons::YesNo),
        MessageForm::boxed(QStringLiteral("找到的电台ID码为 %1, 而窗口中的参数读自ID码为 %2 的电台。\n"
                                          "是否将这些参数(包括ID码 %2)写入该电台?")
                               .arg(found, shown),
                           kWriteCaptionZh, MsgButtons::YesNo));
    if (answer == MsgAnswer::Yes) {
        StartWrite();
        ProgTicks = 0;
        return;
    }
    // Nothing has been written.
    noteEnding(Ending::Declined);
    StepIndex = 0;
    RestoreTerminalTimers();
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
    if (verifying_) {
        finishVerify();
        return false;
    }
    fields_.ShowReadValues();
    noteEnding(Ending::ReadDone);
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
    if (view_.verifyAfterWriteChecked()) {
        lineFollowUp();
        startVerify();
        return false;
    }
    noteEnding(Ending::WriteDone);
    stopEngineTimers();
    RestoreTerminalTimers();
    StepIndex = 0;
    SendPending = 0;
    progress_.closeProgress();
    // The window now holds the values of the radio just written.
    fields_.NoteShownId(sent_.id);
    // The acknowledgements alone: the user is told that nothing was read back.
    showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Write correct!")),
             MessageForm::boxed(QStringLiteral("参数设置成功"), kWriteCaptionZh),
             lang_.pick(QStringLiteral("Not verified"), QStringLiteral("未校验")));
    lineFollowUp();
    return false;
}

void ProgrammingEngine::lineFollowUp()
{
    // Exactly what write step 3 told the radio, whatever the lists hold now.
    const SerialChoice s = SerialFromCode(sent_.serialCode);
    if (s.baudIdx == link_.BaudIdx && s.parityIdx == link_.ParityIdx)
        return;
    link_.AdoptLineSettings(s.baudIdx, s.parityIdx);
}

void ProgrammingEngine::startVerify()
{
    if (!link_.isOpen()) {
        endOnPortLoss();  // the port refused the new line and is closed
        return;
    }
    held_.clear();
    verifying_ = true;
    WriteMode = 0;
    StepIndex = 0;
    planSearch();
    SendPending = 1;
    Connecting = 1;
    ProgTicks = 0;
    ArmEngineTimers();
    showPhase(QStringLiteral("Verify"), QStringLiteral("校验参数"), QStringLiteral("Verifying.Please wait..."),
              QStringLiteral("正在校验参数,请稍候......"), ReadCount);
}

void ProgrammingEngine::finishVerify()
{
    stopEngineTimers();
    RestoreTerminalTimers();
    StepIndex = 0;
    SendPending = 0;
    verifying_ = false;
    progress_.closeProgress();

    QStringList differences;
    auto differ = [&](int field, const QString& sent, const QString& read) {
        if (sent == read)
            return;
        outcome_.differing.push_back(field);
        const FieldName& f = WriteFields[field];
        differences << lang_.pick(QStringLiteral("%1: sent %2, read %3").arg(QLatin1String(f.enTitle), sent, read),
                                  QStringLiteral("%1: 写入 %2, 读回 %3").arg(QString::fromUtf8(f.zh), sent, read));
    };
    differ(0, airRateText(sent_.airRate), airRateText(fields_.RadioAirRate));
    differ(1, IdText(sent_.id), IdText(fields_.RadioId));
    differ(2, QString::number(sent_.channel), QString::number(fields_.RadioChannel));
    differ(3, serialText(SerialFromCode(sent_.serialCode)), serialText({link_.BaudIdx, link_.ParityIdx}));
    noteEnding(differences.isEmpty() ? Ending::WriteDone : Ending::VerifyFailed);
    if (!differences.isEmpty()) {
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Verify error!")),
                 MessageForm::boxed(QStringLiteral("参数校验失败"), kWriteCaptionZh), differences.join(QLatin1Char('\n')));
        return;
    }
    fields_.NoteShownId(sent_.id);
    showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Write correct!")),
             MessageForm::boxed(QStringLiteral("参数设置成功"), kWriteCaptionZh));
}

void ProgrammingEngine::failVerify(const QString& detail, bool searchFailed)
{
    if (outcome_.ending == Ending::None)
        noteEnding(Ending::VerifyFailed);
    stopEngineTimers();
    StepIndex = 0;
    SendPending = 0;
    Connecting = 0;
    verifying_ = false;
    progress_.closeProgress();
    // The failed search has left the port at its last candidate: it goes back to where the radio was
    // told to be.
    const SerialChoice told = SerialFromCode(sent_.serialCode);
    if (searchFailed && link_.isOpen() && (told.baudIdx != link_.BaudIdx || told.parityIdx != link_.ParityIdx))
        link_.AdoptLineSettings(told.baudIdx, told.parityIdx);
    showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Verify error!")),
             MessageForm::boxed(QStringLiteral("参数校验失败"), kWriteCaptionZh), detail);
}

QString ProgrammingEngine::writeOutcome() const
{
    if (checking_ || sent_.sent == 0)
        return lang_.pick(QStringLiteral("nothing written"), QStringLiteral("未写入任何参数"));
    QStringList written, unsure, unwritten;
    QStringList writtenZh, unsureZh, unwrittenZh;
    for (int i = 0; i < WriteCount; ++i) {
        QStringList& en = i < StepIndex ? written : i < sent_.sent ? unsure : unwritten;
        QStringList& zh = i < StepIndex ? writtenZh : i < sent_.sent ? unsureZh : unwrittenZh;
        en << QLatin1String(WriteFields[i].en);
        zh << QString::fromUtf8(WriteFields[i].zh);
    }
    QStringList en, zh;
    if (!written.isEmpty()) {
        en << written.join(QStringLiteral(", ")) + QStringLiteral(" written");
        zh << QStringLiteral("已写入: ") + writtenZh.join(QStringLiteral("、"));
    }
    if (!unsure.isEmpty()) {
        en << unsure.join(QStringLiteral(", ")) + QStringLiteral(" not confirmed");
        zh << QStringLiteral("未确认: ") + unsureZh.join(QStringLiteral("、"));
    }
    if (!unwritten.isEmpty()) {
        en << unwritten.join(QStringLiteral(", ")) + QStringLiteral(" not written");
        zh << QStringLiteral("未写入: ") + unwrittenZh.join(QStringLiteral("、"));
    }
    return lang_.pick(en.join(QStringLiteral("; ")), zh.join(QStringLiteral("; ")));
}

QString ProgrammingEngine::lossReason() const
{
    return lang_.pick(QStringLiteral("Port disconnected"), QStringLiteral("串口已断开"));
}

void ProgrammingEngine::FailSequence()
{
    stopEngineTimers();
    progress_.closeProgress();
    // Whatever is on its way now answers nothing.
    link_.Purge(PURGE_RXCLEAR);
    held_.clear();
    if (verifying_) {
        failVerify(lang_.pick(QStringLiteral("The parameters could not be read back."),
                              QStringLiteral("无法读回参数。")),
                   false);
        startDrain();
        return;
    }
    MsgAnswer answer;
    if (WriteMode == 1) {
        const bool wasChecking = checking_;
        noteEnding(Ending::WriteFailed);
        answer = showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Write error!")),
                          MessageForm::boxed(QStringLiteral("参数设置失败"), kWriteCaptionZh, MsgButtons::RetryCancel),
                          writeOutcome());
        if (answer == MsgAnswer::Retry) {
            outcome_ = Outcome{};
            if (wasChecking)
                beginWrite();
            else
                StartWrite();
            ProgTicks = 0;
            return;
        }
    } else {
        noteEnding(Ending::ReadFailed);
        answer = showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Read error!")),
                          MessageForm::boxed(QStringLiteral("参数读取失败"), kReadCaptionZh, MsgButtons::RetryCancel));
        if (answer == MsgAnswer::Retry) {
            outcome_ = Outcome{};
            StartRead();
            ProgTicks = 0;
            return;
        }
    }
    startDrain();
}

void ProgrammingEngine::CancelSequence()
{
    // After a failure the engine only discards late replies: there is nothing left to stop.
    if (!running() || draining_)
        return;
    const bool writing = Connecting == 0 && WriteMode == 1 && !checking_;
    const bool wroteAll = verifying_;
    const QString outcome = writeOutcome();
    noteEnding(Ending::Cancelled);
    stopEngineTimers();
    progress_.closeProgress();
    SendPending = 0;
    Connecting = 0;
    checking_ = false;
    verifying_ = false;
    // The radio's reply to what went out last may still come: it is discarded before the terminal
    // reads the port again, as after a failed sequence.
    startDrain();
    if (wroteAll) {
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Write cancelled")),
                 MessageForm::boxed(QStringLiteral("写参数已取消"), kWriteCaptionZh),
                 lang_.pick(QStringLiteral("All parameters written; not verified"),
                            QStringLiteral("参数已全部写入; 未校验")));
    } else if (writing && sent_.sent > 0) {
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Write cancelled")),
                 MessageForm::boxed(QStringLiteral("写参数已取消"), kWriteCaptionZh), outcome);
    }
    StepIndex = 0;
}

void ProgrammingEngine::startDrain()
{
    if (!link_.isOpen()) {
        RestoreTerminalTimers();
        return;
    }
    link_.Purge(PURGE_RXCLEAR);
    held_.clear();
    draining_ = true;
    ProgTicks = 0;
    timers_.setTimerOn(TimerId::RecCmd, true);
}

void ProgrammingEngine::drainTick(std::uint32_t n)
{
    if (n > 0 && n <= InputLimit)
        link_.Purge(PURGE_RXCLEAR);
    if (ProgTicks <= link_.ReplyWait + StepAllowance)
        return;
    endAndRestore();
}

void ProgrammingEngine::endAndRestore()
{
    draining_ = false;
    stopEngineTimers();
    RestoreTerminalTimers();
}

void ProgrammingEngine::endOnPortLoss()
{
    // Nothing can go on without a port: end as a failure, never leaving the progress window up.
    if (!running())
        return;
    if (draining_) {
        // The failure has been told already; the loss is news of its own.
        endAndRestore();
        link_.ReportLoss();
        return;
    }
    // One message: the operation's failure, with the lost port as its reason.
    link_.TakeLoss();
    noteEnding(Ending::PortLost);
    if (Connecting == 1) {
        failSearch(lossReason());
        return;
    }
    stopEngineTimers();
    SendPending = 0;
    progress_.closeProgress();
    if (verifying_) {
        failVerify(lossReason(), false);
    } else if (WriteMode == 1) {
        // A retry cannot succeed without a port, so the box offers OK only.
        const QString outcome = writeOutcome();
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Write error!")),
                 MessageForm::boxed(QStringLiteral("参数设置失败"), kWriteCaptionZh),
                 lossReason() + QLatin1Char('\n') + outcome);
    } else {
        showPair(dialogs_, lang_, MessageForm::plain(QStringLiteral("Read error!")),
                 MessageForm::boxed(QStringLiteral("参数读取失败"), kReadCaptionZh), lossReason());
    }
    StepIndex = 0;
    checking_ = false;
    RestoreTerminalTimers();
}

} // namespace rt

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/session.h"

#include "cli/display_language.h"
#include "core/text_out.h"

#include "radio/param_commands.h"

#include <QEventLoop>
#include <QStringList>

namespace rt::cli {

// The first variable that is set decides, and any value not starting with "zh" means English. For
// example, with LC_ALL unset and LC_MESSAGES=zh_CN, LANG=en_US is never looked at.
Language LocaleLanguage()
{
    Language lang;
    lang.IsEnglish = 1;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            continue;
        if (value.startsWith(QLatin1String("zh")))
            lang.IsEnglish = 0;
        // Returning here skips the Windows check, which applies only when none of the three
        // variables is set.
        return lang;
    }
#ifdef Q_OS_WIN
    if (UserInterfaceIsChinese())
        lang.IsEnglish = 0;
#endif
    return lang;
}

// ---- messages

void StderrDialogs::print(const QString& text, const QString& detail, const QString& answer)
{
    // The message is kept even when quiet, so lastMessage() and lastDetail() can report it
    // afterwards.
    last_ = text;
    lastDetail_ = detail;
    if (quiet_)
        return;
    QString out = text;
    if (!answer.isEmpty())
        out += QStringLiteral(" -> ") + answer;
    out += QLatin1Char('\n');
    // Each detail line is indented by two spaces, and blank lines are dropped.
    for (const QString& line : detail.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out += QStringLiteral("  ") + line + QLatin1Char('\n');
    WriteText(err_, out);
}

void StderrDialogs::showMessage(const QString& text, const QString& detail) { print(text, detail, {}); }

MsgAnswer StderrDialogs::messageBox(const QString& text, const QString&, MsgButtons buttons, const QString& detail)
{
    switch (buttons) {
    case MsgButtons::RetryCancel:
        // The answer is printed after an arrow, e.g. "text -> Cancel", so the output shows what
        // was chosen.
        print(text, detail, QStringLiteral("Cancel"));
        return MsgAnswer::Cancel;
    case MsgButtons::YesNo:
        print(text, detail, QStringLiteral("No"));
        return MsgAnswer::No;
    case MsgButtons::Ok:
        break;
    }
    print(text, detail, {});
    return MsgAnswer::Ok;
}

// ---- the session

Session::Session(TargetOpener& opener, const Language& lang, std::FILE* err)
    : opener_(opener), lang_(lang), err_(err), dialogs_(err), link_(opener, dialogs_, lang, *this, *this),
      fields_(params_, link_), engine_(link_, fields_, *this, *this, *this, dialogs_, lang)
{
    opener.useLanguage(lang);
    // Both timers tick every 10 ms. Each tick runs the engine's handler, then afterTick checks
    // whether the operation has ended.
    for (QTimer* t : {&send_, &poll_})
        t->setInterval(10);
    QObject::connect(&send_, &QTimer::timeout, [this] {
        engine_.Timer_SdCmdTimer();
        afterTick();
    });
    QObject::connect(&poll_, &QTimer::timeout, [this] {
        engine_.Timer_RecCmdTimer();
        afterTick();
    });
}

Session::~Session()
{
    // The timers stop before the port closes, so no tick runs against a closed link.
    send_.stop();
    poll_.stop();
    link_.ClosePort();
}

// The link name "COMn" gives n-1, e.g. "COM3" gives 2. A name with no number after its first three
// characters gives -1, because toInt returns 0.
int Session::portFieldIndex() const { return (opener_.linkName().mid(3).toInt()) - 1; }

void Session::setTimerOn(TimerId id, bool on)
{
    // Only SdCmd and RecCmd have real timers. Every other id is a flag in flags_, indexed by its
    // enum value.
    QTimer* t = id == TimerId::SdCmd ? &send_ : id == TimerId::RecCmd ? &poll_ : nullptr;
    if (!t) {
        flags_[static_cast<std::size_t>(id)] = on;
        return;
    }
    // A running timer keeps its phase, as in the window.
    if (on && !t->isActive())
        t->start();
    else if (!on)
        t->stop();
}

bool Session::timerOn(TimerId id) const
{
    if (id == TimerId::SdCmd)
        return send_.isActive();
    if (id == TimerId::RecCmd)
        return poll_.isActive();
    return flags_[static_cast<std::size_t>(id)];
}

void Session::setStatusPanel(int panel, const QString& text)
{
    // Panel 2 holds the line settings of the port, the search's candidate while it searches.
    if (panel == 2)
        line_ = text;
}

void Session::showProgress()
{
    shown_ = true;
    progressLine();
}

void Session::setProgressPosition(int position)
{
    // A line a step: the search's position moves once a try.
    const bool moved = position != position_;
    position_ = position;
    // A line is printed only while progress is shown and the position has changed.
    if (shown_ && moved)
        progressLine();
}

void Session::setProgressSink(std::function<void(const QString&)> sink)
{
    sink_ = std::move(sink);
    // Setting a sink quiets the dialogs; an empty function makes them print again.
    dialogs_.setQuiet(bool(sink_));
}

void Session::progressLine()
{
    const QString at = lang_.pick(QStringLiteral(" at "), QStringLiteral(" 于 "));
    // This forms e.g. "Write 2/5 at 9600-N", leaving out " at " when no line setting is known.
    const QString step = QStringLiteral("%1 %2/%3%4%5")
                             .arg(caption_)
                             .arg(position_)
                             .arg(max_)
                             .arg(line_.isEmpty() ? QString() : at, line_);
    if (sink_) {
        sink_(step);
        return;
    }
    WriteText(err_, opener_.label() + QStringLiteral(": ") + step + QLatin1Char('\n'));
}

bool Session::open()
{
    // The fields are reset before each open, so a reopen starts the search at the same rate and
    // parity.
    baudField_ = 1;
    parityField_ = 0;
    link_.OpenChosenPort();
    return link_.isOpen();
}

void Session::afterTick()
{
    // It finishes only when a done is pending and the engine has stopped.
    if (done_ && !engine_.running())
        finish();
}

void Session::finish()
{
    // done_ is moved out and cleared before it runs, so a second finish does nothing and a done
    // that starts another operation keeps its new done_.
    Done done = std::move(done_);
    done_ = nullptr;
    if (done)
        done();
}

void Session::start(void (ProgrammingEngine::*click)(), Done done)
{
    done_ = std::move(done);
    stoppedAt_.clear();
    // Once interrupted, nothing is started and done runs at once.
    if (interrupted_) {
        finish();
        return;
    }
    (engine_.*click)();
    // An engine that ends inside the click never ticks, so finish must run here.
    if (!engine_.running())
        finish();
}

void Session::runLoop()
{
    QEventLoop loop;
    bool ended = false;
    Done inner = std::move(done_);
    // The pending done is wrapped so that it also marks the end and quits the loop. The while loop
    // re-enters exec until that happens.
    done_ = [&] {
        ended = true;
        if (inner)
            inner();
        loop.quit();
    };
    // If the operation has already stopped, no tick would ever call finish, so it is called
    // directly.
    if (!engine_.running() || interrupted_) {
        finish();
        return;
    }
    while (!ended)
        loop.exec();
}

void Session::startRead(Done done)
{
    readDone_ = false;
    start(&ProgrammingEngine::Speed_RClick, [this, done = std::move(done)] {
        // The rate and parity are kept only when the read reached enableWriteCommands and was not
        // interrupted.
        if (readDone_ && !interrupted_)
            foundAt_ = {link_.BaudIdx, link_.ParityIdx};
        if (done)
            done();
    });
}

bool Session::read()
{
    bool ended = false;
    startRead([&] { ended = true; });
    // A read that ended synchronously has already set ended, and runLoop is skipped.
    if (!ended)
        runLoop();
    return readDone();
}

void Session::startWrite(const RadioParameters& values, bool verify, Done done)
{
    // Over the values read, as a user sets them in the window.
    ShowParameters(fields_, values);
    // The engine reads this back through verifyAfterWriteChecked.
    verify_ = verify;
    wrote_ = false;
    verified_ = false;
    start(&ProgrammingEngine::Speed_WClick, [this, done = std::move(done)] {
        if (!interrupted_) {
            // Only a WriteDone ending counts as written, and verified_ is then true whenever
            // verification was asked for.
            wrote_ = engine_.outcome().ending == ProgrammingEngine::Ending::WriteDone;
            verified_ = wrote_ && verify_;
        }
        if (done)
            done();
    });
}

bool Session::write(const RadioParameters& values, bool verify)
{
    bool ended = false;
    startWrite(values, verify, [&] { ended = true; });
    if (!ended)
        runLoop();
    // An interrupted write reports failure even if wrote_ was set.
    return wrote_ && !interrupted_;
}

void Session::interrupt()
{
    // A second request does nothing.
    if (interrupted_)
        return;
    interrupted_ = true;
    // Taken before CancelSequence, which ends the run.
    const bool running = engine_.running();
    engine_.CancelSequence();
    send_.stop();
    poll_.stop();
    // A stop point is recorded only when an operation was running under a caption.
    if (running && !caption_.isEmpty()) {
        stoppedAt_ = QStringLiteral("%1 %2/%3").arg(caption_).arg(position_).arg(max_);
        if (!line_.isEmpty())
            stoppedAt_ += lang_.pick(QStringLiteral(" at "), QStringLiteral(" 于 ")) + line_;
    }
    // With a sink nothing is printed; the caller reads stoppedAt() instead.
    if (!sink_) {
        const QString where = !stoppedAt_.isEmpty()
                                  ? lang_.pick(QStringLiteral("Interrupted: stopped during %1 at %2/%3 on %4.\n"),
                                               QStringLiteral("已中断: 停止于 %1 %2/%3, 端口 %4。\n"))
                                        .arg(caption_)
                                        .arg(position_)
                                        .arg(max_)
                                        .arg(opener_.label())
                                  : lang_.pick(QStringLiteral("Interrupted.\n"), QStringLiteral("已中断。\n"));
        WriteText(err_, where);
    }
    link_.ClosePort();
    // The port is closed first, then any pending done runs.
    finish();
}

RadioParameters Session::radio() const
{
    // This starts from the fields read and the link's rate and parity. After an unverified write,
    // the values sent replace them, with the serial code split into rate and parity.
    RadioParameters p = ParametersFromRead(fields_, {link_.BaudIdx, link_.ParityIdx}, params_.editModelVer);
    if (wrote_ && !verified_) {
        // Not read back: what was sent.
        const ProgrammingEngine::WriteRecord& w = engine_.lastWrite();
        const SerialChoice s = SerialFromCode(w.serialCode);
        p.airRateCode = w.airRate;
        p.identity = w.id;
        p.channel = w.channel;
        p.serialRate = s.baudIdx;
        p.parity = s.parityIdx;
    }
    return p;
}

} // namespace rt::cli

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/apply.h"

#include "cli/record.h"
#include "cli/session.h"
#include "core/language.h"
#include "core/terminate_signal.h"
#include "radio/engine.h"
#include "cli/port_list.h"
#include "core/text_out.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <memory>
#include <vector>

namespace rt::cli {

namespace {

using Ending = ProgrammingEngine::Ending;

void Print(std::FILE* f, const QString& text) { WriteText(f, text); }

// A file the records are appended to, opened before any port is touched.
class RecordFile {
public:
    bool open(const QString& path, bool csv, QString* error)
    {
        if (path.isEmpty())
            return true;
        file_.setFileName(path);
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
            *error = file_.errorString();
            return false;
        }
        csv_ = csv;
        return true;
    }
    // False when the record could not be kept.
    bool add(const RadioRecord& r)
    {
        if (!file_.isOpen())
            return true;
        QByteArray bytes;
        if (csv_ && file_.size() == 0)
            bytes = CsvHeader();
        bytes += csv_ ? RecordCsvRow(r) : RecordJsonLine(r);
        const bool ok = file_.write(bytes) == bytes.size() && file_.flush();
        return ok;
    }
    QString name() const { return file_.fileName(); }
    QString error() const { return file_.errorString(); }

private:
    QFile file_;
    bool csv_ = false;
};

QStringList StepNames(int from, int to)
{
    QStringList names;
    for (int i = from; i < to; ++i)
        names << QLatin1String(ProgrammingEngine::WriteStepKeys[static_cast<std::size_t>(i)]);
    return names;
}

// One port, one radio: open, read, write (and read back), a record.
class Job {
public:
    Job(const QString& port, const Places& places, const Language& lang, std::FILE* err)
        : opener_(TargetOf(port), places), session_(opener_, lang, err), lang_(lang)
    {
        record_.port = port;
        session_.setProgressSink([this](const QString& step) {
            status_ = step;
            if (onChange)
                onChange();
        });
    }

    // Opens the port; false when there is none to work on (the record says why).
    bool open()
    {
        clock_.start();
        record_.device = opener_.device();
        label_ = session_.label();
        if (!session_.open()) {
            const OpenProblem why = session_.openProblem();
            busy_ = why == OpenProblem::InUse;
            finish(busy_ ? Result::Busy : Result::NotFound);
            return false;
        }
        record_.usbSerial = opener_.usbSerial();
        return true;
    }
    bool busy() const { return busy_; }
    void setValues(const RadioParameters& values, bool verify)
    {
        values_ = values;
        verify_ = verify;
    }
    void start()
    {
        session_.startRead([this] { afterRead(); });
    }
    void interrupt() { session_.interrupt(); }

    bool ended() const { return ended_; }
    const RadioRecord& record() const { return record_; }
    QString label() const { return label_.isEmpty() ? record_.port : label_; }
    // The live line: the step under way, or how it ended.
    QString line() const { return label() + QStringLiteral(": ") + (ended_ ? summary() : status_); }
    QString summary() const
    {
        const RadioRecord& r = record_;
        QStringList parts{QLatin1String(ResultName(r.result))};
        if (r.result == Result::Ok) {
            if (r.verified)
                parts << lang_.pick(QStringLiteral("verified"), QStringLiteral("已校验"));
            else
                parts << lang_.pick(QStringLiteral("not verified"), QStringLiteral("未校验"));
            if (r.after && r.after->identity)
                parts << lang_.pick(QStringLiteral("identity %1"), QStringLiteral("ID码 %1")).arg(IdText(*r.after->identity));
        } else if (!r.message.isEmpty()) {
            parts << r.message;
        }
        if (!r.failedFields.isEmpty())
            parts << r.failedFields.join(QLatin1Char(' '));
        if (!r.stoppedAt.isEmpty())
            parts << lang_.pick(QStringLiteral("stopped during %1"), QStringLiteral("停止于 %1")).arg(r.stoppedAt);
        if (r.steps && !r.steps->written.isEmpty())
            parts << lang_.pick(QStringLiteral("written: %1"), QStringLiteral("已写入: %1")).arg(r.steps->written.join(QLatin1Char(' ')));
        parts << lang_.pick(QStringLiteral("%1 s"), QStringLiteral("%1 秒")).arg(r.seconds, 0, 'f', 1);
        return parts.join(QStringLiteral(", "));
    }

    std::function<void()> onChange;
    std::function<void()> onEnd;

private:
    void afterRead()
    {
        if (session_.interrupted()) {
            finish(Result::Interrupted);
            return;
        }
        if (!session_.readDone()) {
            finish(session_.outcome().ending == Ending::PortLost ? Result::PortLost : Result::NotFound);
            return;
        }
        record_.foundAt = session_.foundAt();
        record_.before = session_.radio();
        session_.startWrite(values_, verify_, [this] { afterWrite(); });
    }

    void afterWrite()
    {
        const ProgrammingEngine::Outcome& o = session_.outcome();
        const bool interrupted = session_.interrupted();
        // The steps, where a write stopped after sending any.
        if ((interrupted || o.ending != Ending::WriteDone) && o.ending != Ending::VerifyFailed && o.sent > 0)
            record_.steps = WriteSteps{StepNames(0, o.written), StepNames(o.written, o.sent), StepNames(o.sent, WriteCount)};
        if (interrupted) {
            finish(o.sent == 0 || o.written == WriteCount ? Result::Interrupted : Result::Partial);
            return;
        }
        switch (o.ending) {
        case Ending::WriteDone:
            record_.after = session_.radio();
            if (verify_)
                record_.verified = true;
            finish(Result::Ok);
            return;
        case Ending::VerifyFailed:
            record_.verified = false;
            for (int field : o.differing)
                record_.failedFields << QLatin1String(ProgrammingEngine::WriteStepKeys[static_cast<std::size_t>(field)]);
            // Read back only where the values were compared.
            if (!o.differing.empty())
                record_.after = session_.radio();
            finish(Result::VerifyFailed);
            return;
        case Ending::PortLost:
            finish(Result::PortLost);
            return;
        case Ending::WriteFailed:
            finish(o.sent == 0 ? Result::Refused : Result::Partial);
            return;
        case Ending::Declined:
            finish(Result::Refused);
            return;
        default:
            // The radio answered the read but not the write's search or its check.
            finish(Result::NotFound);
            return;
        }
    }

    void finish(Result result)
    {
        record_.result = result;
        record_.time = QDateTime::currentDateTime();
        record_.seconds = double(clock_.elapsed()) / 1000.0;
        record_.message = session_.lastMessage();
        if (!session_.lastDetail().isEmpty() && result != Result::Ok)
            record_.message += QStringLiteral(" (") + session_.lastDetail().split(QLatin1Char('\n')).join(QStringLiteral("; ")) + QLatin1Char(')');
        record_.stoppedAt = session_.stoppedAt();
        ended_ = true;
        if (onEnd)
            onEnd();
    }

    TargetOpener opener_;
    Session session_;
    const Language& lang_;
    RadioParameters values_;
    bool verify_ = true;
    RadioRecord record_;
    QElapsedTimer clock_;
    QString label_;
    QString status_;
    bool busy_ = false;
    bool ended_ = false;
};

// The live lines: one a port, drawn again in place at most ten times a second.
class Board {
public:
    Board(std::FILE* err, bool live) : err_(err), live_(live)
    {
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, [this] { draw(); });
    }
    void setJobs(const std::vector<Job*>& jobs)
    {
        jobs_ = jobs;
        if (live_)
            timer_.start();
    }
    void changed() { dirty_ = true; }
    // A radio has ended: without live lines, its line is printed now.
    void ended(const Job& job)
    {
        if (!live_)
            Print(err_, job.line() + QLatin1Char('\n'));
        dirty_ = true;
    }
    void stop()
    {
        timer_.stop();
        if (live_) {
            dirty_ = true;
            draw();
        }
    }

private:
    void draw()
    {
        if (!dirty_)
            return;
        dirty_ = false;
        QString text;
        if (drawn_ > 0)
            text += QStringLiteral("\x1b[%1A").arg(drawn_);
        for (const Job* j : jobs_)
            text += QStringLiteral("\r\x1b[K") + j->line() + QLatin1Char('\n');
        drawn_ = static_cast<int>(jobs_.size());
        Print(err_, text);
    }

    std::FILE* err_;
    bool live_;
    QTimer timer_;
    std::vector<Job*> jobs_;
    int drawn_ = 0;
    bool dirty_ = true;
};

} // namespace

int RunApply(const Request& request, const Places& places, const Language& lang, std::FILE* err, bool live)
{
    auto refuse = [&](const QString& text) {
        Print(err, ProgramName + QStringLiteral(": ") + text + QLatin1Char('\n'));
        return BadUsage;
    };

    // The file and the record files before any port: a fault in them costs nothing on the radios.
    QFile file(request.file);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(lang.pick(QStringLiteral("cannot read %1: %2"), QStringLiteral("无法读取 %1: %2"))
                          .arg(request.file, file.errorString()));
    const ParameterFileResult parsed = ReadParameterFile(file.read(1 << 20), lang);
    if (!parsed.parameters)
        return refuse(request.file + QStringLiteral(": ") + parsed.error);
    const RadioParameters values = *parsed.parameters;
    if (request.identityFrom && values.identity)
        return refuse(lang.pick(QStringLiteral("%1 names an identity: --identity-from gives each radio its own."),
                                QStringLiteral("%1 已指定ID码: --identity-from 为每台电台分配各自的ID码。"))
                          .arg(request.file));
    RecordFile log, csv;
    QString error;
    for (auto [f, path, isCsv] : {std::tuple{&log, request.logFile, false}, std::tuple{&csv, request.csvFile, true}}) {
        if (!f->open(path, isCsv, &error))
            return refuse(lang.pick(QStringLiteral("cannot write %1: %2"), QStringLiteral("无法写入 %1: %2")).arg(path, error));
    }

    QStringList ports = request.ports;
    if (request.allPorts) {
        for (const ListedPort& p : PresentPorts(places))
            ports << p.port;
    }
    if (ports.isEmpty()) {
        Print(err, lang.pick(QStringLiteral("No serial device is present.\n"), QStringLiteral("没有串口设备。\n")));
        return NoPort;
    }

    std::vector<std::unique_ptr<Job>> all;
    std::vector<Job*> working;
    for (const QString& port : ports) {
        all.push_back(std::make_unique<Job>(port, places, lang, err));
        Job& job = *all.back();
        if (job.open()) {
            working.push_back(&job);
        } else if (request.allPorts && job.busy()) {
            // `all` is every port no other program holds: a busy one is passed over, not failed.
            Print(err, lang.pick(QStringLiteral("%1: in use by another program, passed over.\n"),
                                 QStringLiteral("%1: 正被其他程序占用, 已跳过。\n"))
                           .arg(job.label()));
            all.pop_back();
        }
    }
    if (working.empty()) {
        for (const auto& job : all) {
            Print(err, job->line() + QLatin1Char('\n'));
            log.add(job->record());
            csv.add(job->record());
        }
        if (all.empty())
            Print(err, lang.pick(QStringLiteral("No port to work on.\n"), QStringLiteral("没有可用的端口。\n")));
        return NoPort;
    }

    // Identities in the order of the ports: as listed (a port that failed keeps its place), or for all,
    // the ports worked on. The listed ones were checked against 999999 with the command line.
    std::vector<Job*> order;
    if (request.allPorts) {
        order = working;
    } else {
        for (const auto& job : all)
            order.push_back(job.get());
    }
    if (request.identityFrom && *request.identityFrom + order.size() - 1 > 999999)
        return refuse(lang.pick(QStringLiteral("--identity-from %1: the identities of %2 ports would pass 999999"),
                                QStringLiteral("--identity-from %1: %2 个端口的ID码将超过 999999"))
                          .arg(*request.identityFrom, 6, 10, QLatin1Char('0'))
                          .arg(order.size()));
    for (std::size_t i = 0; i < order.size(); ++i) {
        RadioParameters v = values;
        if (request.identityFrom)
            v.identity = ParseId(QStringLiteral("%1").arg(*request.identityFrom + i, 6, 10, QLatin1Char('0')));
        order[i]->setValues(v, request.verify);
    }

    Board board(err, live);
    std::vector<Job*> shown;
    for (const auto& job : all)
        shown.push_back(job.get());
    board.setJobs(shown);
    QEventLoop loop;
    bool recordsKept = true;
    auto recordEnd = [&](Job& job) {
        recordsKept = log.add(job.record()) && recordsKept;
        recordsKept = csv.add(job.record()) && recordsKept;
        board.ended(job);
        if (std::all_of(all.begin(), all.end(), [](const auto& j) { return j->ended(); }))
            loop.quit();
    };
    // The ports that could not be opened have ended already.
    for (const auto& job : all) {
        if (job->ended())
            recordEnd(*job);
    }
    for (Job* job : working) {
        job->onChange = [&board] { board.changed(); };
        job->onEnd = [&recordEnd, job] { recordEnd(*job); };
    }
    TerminateSignal terminate([&working] {
        for (Job* job : working)
            job->interrupt();
    });
    for (Job* job : working)
        job->start();
    if (!std::all_of(all.begin(), all.end(), [](const auto& j) { return j->ended(); }))
        loop.exec();
    board.stop();

    int ok = 0;
    for (const auto& job : all)
        ok += job->record().result == Result::Ok ? 1 : 0;
    const int failed = static_cast<int>(all.size()) - ok;
    Print(err, lang.pick(QStringLiteral("%1 radios: %2 ok, %3 failed.\n"), QStringLiteral("%1 台电台: %2 台成功, %3 台失败。\n"))
                   .arg(all.size())
                   .arg(ok)
                   .arg(failed));
    if (!recordsKept) {
        Print(err, lang.pick(QStringLiteral("%1: a record could not be written.\n"), QStringLiteral("%1: 有记录未能写入。\n"))
                       .arg(ProgramName));
        return RadioFailed;
    }
    return failed == 0 ? Done : RadioFailed;
}

} // namespace rt::cli

// SPDX-License-Identifier: GPL-3.0-or-later
// apply_bench: radios programmed all at once by one `radiotool-cli apply`, against each programmed alone.
//
// Eight radiotool-sim radios, each on a pseudo-terminal of its own at its own rate and parity, are
// programmed by one apply run (a file naming channel and air rate, --identity-from, --log), a few
// times; then each radio by an apply run of its own. Prints the wall times, a wire-time model of each
// radio's exchange set against the seconds its record gives, and the CPU time of the apply process.
// Prints figures; never passes or fails.
#include "radio/engine.h"
#include "radio/frames.h"
#include "serial/link.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <numeric>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef RADIOTOOL_SIM_PATH
#error "RADIOTOOL_SIM_PATH must name the radiotool-sim executable"
#endif
#ifndef RADIOTOOL_CLI_PATH
#error "RADIOTOOL_CLI_PATH must name the radiotool-cli executable"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTickSec = 0.010;  // Timer_SdCmd and Timer_RecCmd
constexpr int kTurnaroundMs = 5;    // the sims' turnaround, passed to them
constexpr int kFirstIdentity = 300001;
constexpr const char* kParameterFile =
    "{\"format\": \"radiotool-parameters\", \"version\": 1, \"channel\": 5, \"air_rate\": 2400}\n";

const char* const kParityNames[3] = {"none", "odd", "even"};
const char kParityLetters[3] = {'N', 'O', 'E'};

// The radios, some late in the search order (19200 E, 600 N, 300 E come after most candidates).
struct Radio {
    std::uint32_t rate;
    std::uint8_t parityIdx;
};
constexpr std::array<Radio, 8> kRadios{{
    {9600, 0}, {4800, 1}, {2400, 2}, {1200, 0}, {19200, 2}, {9600, 1}, {600, 0}, {300, 2},
}};

std::uint8_t baudIdxOf(std::uint32_t rate)
{
    for (std::size_t i = 0; i < rt::BaudTable.size(); ++i)
        if (rt::BaudTable[i].rate == rate)
            return static_cast<std::uint8_t>(i);
    return 0;
}

rt::SerialChoice choiceOf(const Radio& r) { return {baudIdxOf(r.rate), r.parityIdx}; }

std::string lineName(const Radio& r) { return std::to_string(r.rate) + ' ' + kParityLetters[r.parityIdx]; }

// ---- the wire-time model
//
// What a radio's apply would take if only two things cost time:
//  (a) the bytes on the wire: every frame sent and every reply, at the radio's rate and with its
//      bits per character (start, 8 data, a parity bit where there is parity, stop);
//  (b) the search's designed wait for each candidate tried before the radio's own: the candidate's
//      allowance, ReplyWait (BaudIdx + 6, as the link sets it) + SearchAllowance ticks of 10 ms. A
//      candidate at another line hears nothing from the sim, so the whole allowance runs out.
// An apply is three searches, each followed by its steps:
//  read:   the search from 9600 none (where the port is opened), the probe and its reply at the
//          radio's line, then the four queries and their replies (ReadCommands, ReplyLen);
//  write:  the search again, from the line the radio was found at (first candidate), then the four
//          write frames (WriteTemplates' length byte + 4) and their acknowledgements (WriteAck);
//  verify: the search from there once more (the file names no serial settings, so the radio stays
//          at its line), then the four queries again.
// Left out: the 10 ms tick grid (a frame goes out on a send tick, a reply is seen at the next poll,
// and a candidate's try ends at the first poll past its allowance: up to a tick an exchange and one
// a candidate), the sim's turnaround (kTurnaroundMs an exchange), opening the port and the process.

int bitsPerChar(std::uint8_t parityIdx) { return 1 + 8 + (parityIdx != 0 ? 1 : 0) + 1; }

int replyWait(std::uint8_t baudIdx) { return baudIdx + 6; }

// The engine's candidates from `start`: through the parities of a rate, then the next of the first
// SearchBaudCount rates, wrapping round, SearchTries of them; then the other rates' candidates that
// were not among them.
std::vector<rt::SerialChoice> searchOrder(rt::SerialChoice start)
{
    std::vector<rt::SerialChoice> order;
    rt::SerialChoice c = start;
    for (int i = 0; i < rt::ProgrammingEngine::SearchTries; ++i) {
        if (c.parityIdx > 2) {
            c.baudIdx = static_cast<std::uint8_t>(c.baudIdx + 1 >= rt::SearchBaudCount ? 0 : c.baudIdx + 1);
            c.parityIdx = 0;
        }
        order.push_back(c);
        ++c.parityIdx;
    }
    for (std::uint8_t rate = rt::SearchBaudCount; rate < rt::BaudTable.size(); ++rate)
        for (std::uint8_t parity = 0; parity < 3; ++parity)
            if (std::find(order.begin(), order.end(), rt::SerialChoice{rate, parity}) == order.end())
                order.push_back({rate, parity});
    return order;
}

struct Phase {
    int failed = 0;         // candidates tried before the radio's own
    double waitSec = 0;     // their allowances
    std::size_t bytes = 0;  // sent and received at the radio's line
    int exchanges = 0;
    double wireSec = 0;
    double sec() const { return waitSec + wireSec; }
};

// A search from `start` for the radio at `at`, its probe answered; false when the order never reaches it.
bool search(rt::SerialChoice start, rt::SerialChoice at, Phase& p)
{
    for (const rt::SerialChoice& c : searchOrder(start)) {
        if (c == at) {
            p.bytes += rt::ReadCommands[0].size() + rt::ReplyLen[0];
            ++p.exchanges;
            return true;
        }
        ++p.failed;
        p.waitSec += (replyWait(c.baudIdx) + rt::ProgrammingEngine::SearchAllowance) * kTickSec;
    }
    return false;
}

void queries(Phase& p)
{
    for (int k = 0; k < rt::ReadCount; ++k) {
        p.bytes += rt::ReadCommands[static_cast<std::size_t>(k)].size() + rt::ReplyLen[static_cast<std::size_t>(k)];
        ++p.exchanges;
    }
}

void writes(Phase& p)
{
    for (int k = 0; k < rt::WriteCount; ++k) {
        p.bytes += std::size_t{rt::WriteTemplates[static_cast<std::size_t>(k)][2]} + 4 + rt::WriteAck.size();
        ++p.exchanges;
    }
}

struct Model {
    bool ok = false;
    Phase read, write, verify;
    double sec() const { return read.sec() + write.sec() + verify.sec(); }
    int failed() const { return read.failed + write.failed + verify.failed; }
    int exchanges() const { return read.exchanges + write.exchanges + verify.exchanges; }
    std::size_t bytes() const { return read.bytes + write.bytes + verify.bytes; }
};

Model modelOf(const Radio& radio)
{
    const rt::SerialChoice at = choiceOf(radio);
    const rt::SerialChoice opened{1, 0};  // 9600 none
    Model m;
    m.ok = search(opened, at, m.read) && search(at, at, m.write) && search(at, at, m.verify);
    queries(m.read);
    writes(m.write);
    queries(m.verify);
    const double byteSec = bitsPerChar(radio.parityIdx) / static_cast<double>(radio.rate);
    for (Phase* p : {&m.read, &m.write, &m.verify})
        p->wireSec = static_cast<double>(p->bytes) * byteSec;
    return m;
}

// ---- child processes
//
// Every sim is ended on the way out, also on a signal; each also gets SIGTERM from the kernel should
// the bench die without a chance to end it.

constexpr int kMaxSims = 16;
pid_t g_sims[kMaxSims];
volatile sig_atomic_t g_simCount = 0;
volatile pid_t g_apply = 0;
volatile sig_atomic_t g_timedOut = 0;

volatile sig_atomic_t g_interrupted = 0;

// The children go at once; the bench then finds its run failed and ends the ordinary way, so that its
// temporary directory goes too.
void onFatalSignal(int sig)
{
    g_interrupted = sig;
    for (int i = 0; i < g_simCount; ++i)
        kill(g_sims[i], SIGTERM);
    if (g_apply > 0)
        kill(g_apply, SIGKILL);
}

void onAlarm(int)
{
    g_timedOut = 1;
    if (g_apply > 0)
        kill(g_apply, SIGKILL);
}

// fork + exec with stdout (and stderr, where given) on `outFd`; -1 when it could not fork.
pid_t spawn(const std::vector<std::string>& argv, int outFd, int errFd)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(127);
    if (outFd >= 0)
        dup2(outFd, STDOUT_FILENO);
    if (errFd >= 0)
        dup2(errFd, STDERR_FILENO);
    execv(args[0], args.data());
    _exit(127);
}

struct Sim {
    pid_t pid = -1;
    int out = -1;  // kept open: a sim that writes to a closed pipe would die of SIGPIPE
    std::string device;
    std::string link;
};

std::vector<Sim> g_simList;

void stopSims()
{
    for (const Sim& s : g_simList)
        if (s.pid > 0)
            kill(s.pid, SIGTERM);
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(3);
    for (Sim& s : g_simList) {
        while (s.pid > 0) {
            const pid_t r = waitpid(s.pid, nullptr, WNOHANG);
            if (r == s.pid || (r < 0 && errno != EINTR)) {
                s.pid = -1;
            } else if (Clock::now() > giveUp) {
                kill(s.pid, SIGKILL);
                waitpid(s.pid, nullptr, 0);
                s.pid = -1;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (s.out >= 0)
            close(s.out);
        s.out = -1;
    }
    g_simCount = 0;
    g_simList.clear();
}

struct SimGuard {
    ~SimGuard() { stopSims(); }
};

// Starts a sim for `radio` linked at `link`; its device is the first line it prints.
bool startSim(const Radio& radio, const std::string& link)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const std::vector<std::string> argv{RADIOTOOL_SIM_PATH, "--baud", std::to_string(radio.rate), "--parity",
                                        std::string(1, kParityLetters[radio.parityIdx]), "--turnaround",
                                        std::to_string(kTurnaroundMs), "--link", link};
    Sim s;
    s.link = link;
    s.out = fds[0];
    s.pid = spawn(argv, fds[1], -1);
    close(fds[1]);
    if (s.pid > 0 && g_simCount < kMaxSims) {
        g_sims[g_simCount] = s.pid;
        g_simCount = g_simCount + 1;
    }
    g_simList.push_back(s);
    if (s.pid <= 0)
        return false;
    std::string line;
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
    while (line.find('\n') == std::string::npos && Clock::now() < giveUp) {
        pollfd pfd{s.out, POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0)
            continue;
        char buf[256];
        const ssize_t n = read(s.out, buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t end = line.find('\n');
    if (end == std::string::npos)
        return false;
    g_simList.back().device = line.substr(0, end);
    // The link is made before the device is printed, but make sure.
    while (access(link.c_str(), F_OK) != 0 && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return access(link.c_str(), F_OK) == 0;
}

// ---- apply runs

struct Record {
    std::string result;
    bool verified = false;
    double seconds = 0;
    std::uint32_t foundRate = 0;
    std::string foundParity;
};

struct ApplyRun {
    bool ok = false;
    std::string problem;
    double wallSec = 0;
    double cpuMs = 0;  // user + sys of the apply process
    std::map<std::string, Record> records;  // by port
};

double msOf(const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; }

std::string fileText(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// One apply run over `radios` (indices into kRadios), checked: exit status 0, a record a radio, each
// ok, verified and found at the radio's own line.
ApplyRun runApply(const QTemporaryDir& tmp, const std::vector<std::size_t>& radios, const std::string& tag,
                  int timeoutSec)
{
    ApplyRun run;
    const std::string dir = tmp.path().toStdString();
    const std::string log = dir + "/log-" + tag + ".jsonl";
    const std::string err = dir + "/stderr-" + tag + ".txt";
    std::string ports;
    for (std::size_t i : radios)
        ports += (ports.empty() ? "" : ",") + dir + "/radio" + std::to_string(i);
    const std::vector<std::string> argv{RADIOTOOL_CLI_PATH,
                                        "apply",
                                        dir + "/parameters.json",
                                        "--ports",
                                        ports,
                                        "--identity-from",
                                        std::to_string(kFirstIdentity + static_cast<int>(radios.front())),
                                        "--log",
                                        log};
    unlink(log.c_str());
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errFd < 0) {
        run.problem = "cannot write " + err;
        return run;
    }

    g_timedOut = 0;
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = spawn(argv, errFd, errFd);
    close(errFd);
    if (pid <= 0) {
        run.problem = "cannot start radiotool-cli";
        return run;
    }
    g_apply = pid;
    if (g_interrupted)
        kill(pid, SIGKILL);
    alarm(static_cast<unsigned>(timeoutSec));
    int status = 0;
    rusage ru{};
    pid_t r;
    while ((r = wait4(pid, &status, 0, &ru)) < 0 && errno == EINTR) {
    }
    const Clock::time_point t1 = Clock::now();
    alarm(0);
    g_apply = 0;
    run.wallSec = std::chrono::duration<double>(t1 - t0).count();
    run.cpuMs = msOf(ru.ru_utime) + msOf(ru.ru_stime);

    auto fail = [&](const std::string& why) {
        run.problem = why + "; its output:\n" + fileText(err);
        return run;
    };
    if (g_interrupted) {
        run.problem = "interrupted";
        return run;
    }
    if (r != pid)
        return fail("lost the apply process");
    if (g_timedOut)
        return fail("apply took longer than " + std::to_string(timeoutSec) + " s and was killed");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail("apply ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));

    const QByteArray text = QByteArray::fromStdString(fileText(log));
    for (const QByteArray& line : text.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        Record rec;
        rec.result = o.value(QStringLiteral("result")).toString().toStdString();
        rec.verified = o.value(QStringLiteral("verified")).toBool();
        rec.seconds = o.value(QStringLiteral("seconds")).toDouble(-1);
        const QJsonObject found = o.value(QStringLiteral("found_at")).toObject();
        rec.foundRate = static_cast<std::uint32_t>(found.value(QStringLiteral("serial_rate")).toInt());
        rec.foundParity = found.value(QStringLiteral("parity")).toString().toStdString();
        run.records[o.value(QStringLiteral("port")).toString().toStdString()] = rec;
    }
    for (std::size_t i : radios) {
        const auto it = run.records.find(dir + "/radio" + std::to_string(i));
        const std::string name = lineName(kRadios[i]);
        if (it == run.records.end())
            return fail("no record of the radio at " + name);
        const Record& rec = it->second;
        if (rec.result != "ok" || !rec.verified || rec.seconds < 0)
            return fail("the radio at " + name + " ended " + rec.result);
        if (rec.foundRate != kRadios[i].rate || rec.foundParity != kParityNames[kRadios[i].parityIdx])
            return fail("the radio at " + name + " was found at " + std::to_string(rec.foundRate) + ' ' +
                        rec.foundParity);
    }
    run.ok = true;
    return run;
}

double secondsOf(const ApplyRun& run, const QTemporaryDir& tmp, std::size_t radio)
{
    return run.records.at(tmp.path().toStdString() + "/radio" + std::to_string(radio)).seconds;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double minOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double maxOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

bool positiveArg(const char* text, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 1 || v > 1000)
        return false;
    out = static_cast<int>(v);
    return true;
}

void usage(std::FILE* f)
{
    std::fprintf(f,
                 "Usage: apply_bench [--runs N] [--alone-runs N] [--timeout S]\n"
                 "Eight radiotool-sim radios on pseudo-terminals, programmed by one radiotool-cli apply, then\n"
                 "each by an apply of its own; wall times, a wire-time model of each radio, CPU of apply.\n"
                 "  --runs N        runs of the eight at once (3)\n"
                 "  --alone-runs N  runs of each radio alone (1)\n"
                 "  --timeout S     an apply run that takes longer is killed and the bench fails (180)\n");
}

int benchMain(int argc, char** argv)
{
    // A line at a time: the runs take minutes, and failures on stderr fall in their place.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int runs = 3, aloneRuns = 1, timeoutSec = 180;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        int* target = a == "--runs" ? &runs : a == "--alone-runs" ? &aloneRuns : a == "--timeout" ? &timeoutSec : nullptr;
        if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        }
        if (!target || i + 1 >= argc || !positiveArg(argv[i + 1], *target)) {
            usage(stderr);
            return 2;
        }
        ++i;
    }

    struct sigaction fatal{};
    fatal.sa_handler = onFatalSignal;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaction(sig, &fatal, nullptr);
    signal(SIGALRM, onAlarm);
    SimGuard guard;

    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/apply_bench-XXXXXX"));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "apply_bench: no temporary directory\n");
        return 1;
    }
    const std::string dir = tmp.path().toStdString();
    {
        QFile f(tmp.filePath(QStringLiteral("parameters.json")));
        if (!f.open(QIODevice::WriteOnly) || f.write(kParameterFile) < 0) {
            std::fprintf(stderr, "apply_bench: cannot write the parameter file\n");
            return 1;
        }
    }
    for (std::size_t i = 0; i < kRadios.size(); ++i) {
        if (!startSim(kRadios[i], dir + "/radio" + std::to_string(i))) {
            std::fprintf(stderr, "apply_bench: %s did not start for %s\n", RADIOTOOL_SIM_PATH,
                         lineName(kRadios[i]).c_str());
            return 1;
        }
    }

    std::printf("apply_bench: radiotool-cli apply on %zu radiotool-sim radios (turnaround %d ms), each on a pty\n",
                kRadios.size(), kTurnaroundMs);
    std::printf("  file: %s", kParameterFile);
    std::printf("  radios:");
    for (std::size_t i = 0; i < kRadios.size(); ++i)
        std::printf(" %s%s", lineName(kRadios[i]).c_str(), i + 1 < kRadios.size() ? "," : "\n");

    std::vector<std::size_t> all(kRadios.size());
    std::iota(all.begin(), all.end(), std::size_t{0});

    // ---- eight at once
    std::printf("\neight at once, one apply run (%d runs)\n", runs);
    std::printf("  %4s %9s %12s %9s %9s\n", "run", "wall s", "longest rec", "wall-rec", "cpu ms");
    std::vector<double> groupWall, groupCpu;
    std::vector<std::vector<double>> groupSeconds(kRadios.size());
    for (int r = 0; r < runs; ++r) {
        const ApplyRun run = runApply(tmp, all, "all-" + std::to_string(r), timeoutSec);
        if (!run.ok) {
            std::fprintf(stderr, "apply_bench: eight at once, run %d: %s\n", r + 1, run.problem.c_str());
            return 1;
        }
        double longest = 0;
        for (std::size_t i : all) {
            groupSeconds[i].push_back(secondsOf(run, tmp, i));
            longest = std::max(longest, secondsOf(run, tmp, i));
        }
        groupWall.push_back(run.wallSec);
        groupCpu.push_back(run.cpuMs);
        std::printf("  %4d %9.3f %12.2f %9.3f %9.1f\n", r + 1, run.wallSec, longest, run.wallSec - longest, run.cpuMs);
    }
    std::printf("  wall: min %.3f s, median %.3f s, max %.3f s\n", minOf(groupWall), median(groupWall), maxOf(groupWall));
    std::printf("  longest rec: the largest \"seconds\" of the run's records (each counted from its port's open);\n"
                "  wall-rec: what the run spent outside it (start, the other ports' opens before it, exit)\n");

    // ---- each alone
    std::printf("\neach alone, an apply run of its own (%d run%s each)\n", aloneRuns, aloneRuns > 1 ? "s" : "");
    std::printf("  %-8s %9s %9s %9s %12s\n", "radio", "wall s", "record s", "cpu ms", "at once: s");
    std::vector<double> aloneWall(kRadios.size()), aloneSec(kRadios.size()), aloneCpu(kRadios.size());
    for (std::size_t i : all) {
        std::vector<double> wall, sec, cpu;
        for (int r = 0; r < aloneRuns; ++r) {
            const ApplyRun run = runApply(tmp, {i}, "one-" + std::to_string(i) + "-" + std::to_string(r), timeoutSec);
            if (!run.ok) {
                std::fprintf(stderr, "apply_bench: %s alone: %s\n", lineName(kRadios[i]).c_str(), run.problem.c_str());
                return 1;
            }
            wall.push_back(run.wallSec);
            sec.push_back(secondsOf(run, tmp, i));
            cpu.push_back(run.cpuMs);
        }
        aloneWall[i] = median(wall);
        aloneSec[i] = median(sec);
        aloneCpu[i] = median(cpu);
        std::printf("  %-8s %9.3f %9.2f %9.1f %12.2f\n", lineName(kRadios[i]).c_str(), aloneWall[i], aloneSec[i],
                    aloneCpu[i], median(groupSeconds[i]));
    }
    std::printf("  record s: the record's \"seconds\"; at once: s: the same radio's in the eight-at-once runs (median)\n");

    const auto slowest = std::max_element(aloneWall.begin(), aloneWall.end());
    const std::size_t slowestIdx = static_cast<std::size_t>(slowest - aloneWall.begin());
    const double sumAlone = std::accumulate(aloneWall.begin(), aloneWall.end(), 0.0);
    std::printf("\neight at once against alone (wall)\n");
    std::printf("  slowest alone (%s): %.3f s; sum of the alone runs: %.3f s\n", lineName(kRadios[slowestIdx]).c_str(),
                *slowest, sumAlone);
    std::printf("  eight at once / slowest alone: %.3f (median), %.3f (min); goal under 1.25\n",
                median(groupWall) / *slowest, minOf(groupWall) / *slowest);
    std::printf("  eight at once / sum of alone:  %.3f (median), %.3f (min)\n", median(groupWall) / sumAlone,
                minOf(groupWall) / sumAlone);

    // ---- the model
    std::printf("\nwire-time model per radio: bytes at the radio's line + the search's allowances for the\n"
                "candidates before its own (ReplyWait + %d ticks of 10 ms each), read, write and verify\n",
                rt::ProgrammingEngine::SearchAllowance);
    std::printf("  %-8s %4s %6s %5s %5s %8s %8s %8s %8s %8s %9s %7s %9s %8s\n", "radio", "bits", "cands", "exch",
                "bytes", "waits s", "read s", "write s", "verify s", "model s", "measured", "ratio", "excess ms",
                "ms/exch");
    for (std::size_t i : all) {
        const Model m = modelOf(kRadios[i]);
        if (!m.ok) {
            std::printf("  %-8s the search order never reaches this line\n", lineName(kRadios[i]).c_str());
            continue;
        }
        const double waits = m.read.waitSec + m.write.waitSec + m.verify.waitSec;
        const double excessMs = (aloneSec[i] - m.sec()) * 1000.0;
        // The excess less a tick for each candidate's expiry, shared out over the exchanges.
        const double perExchange = (excessMs - m.failed() * kTickSec * 1000.0) / m.exchanges();
        std::printf("  %-8s %4d %6d %5d %5zu %8.3f %8.3f %8.3f %8.3f %8.3f %9.2f %7.3f %9.0f %8.1f\n",
                    lineName(kRadios[i]).c_str(), bitsPerChar(kRadios[i].parityIdx), m.failed(), m.exchanges(), m.bytes(),
                    waits, m.read.sec(), m.write.sec(), m.verify.sec(), m.sec(), aloneSec[i], aloneSec[i] / m.sec(),
                    excessMs, perExchange);
    }
    std::printf("  bits: bits a character; cands: candidates that cannot answer, waited out; exch: exchanges (frame\n"
                "  and reply) at the radio's line; read/write/verify s: each phase's waits + wire; measured: the\n"
                "  record's \"seconds\" of the alone run (0.01 s steps); ratio = measured / model. Left out of the\n"
                "  model: the 10 ms tick grid (up to a tick an exchange, a tick a candidate), the sim's %d ms\n"
                "  turnaround an exchange, the port's open. ms/exch: the excess less a tick a candidate, an exchange.\n",
                kTurnaroundMs);

    // ---- CPU
    std::printf("\nCPU of apply (user + sys, from wait4)\n");
    std::printf("  eight at once: %.1f ms a run (median), %.1f ms a radio\n", median(groupCpu), median(groupCpu) / static_cast<double>(kRadios.size()));
    std::printf("  one radio alone: %.1f ms a run (median of the eight), %.1f ms summed over the eight;\n"
                "    %s alone: %.1f ms, %s alone: %.1f ms\n",
                median(aloneCpu), std::accumulate(aloneCpu.begin(), aloneCpu.end(), 0.0), lineName(kRadios[0]).c_str(),
                aloneCpu[0], lineName(kRadios[slowestIdx]).c_str(), aloneCpu[slowestIdx]);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int status = benchMain(argc, argv);
    return g_interrupted ? 128 + g_interrupted : status;
}

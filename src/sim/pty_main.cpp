// SPDX-License-Identifier: GPL-3.0-or-later
// radiotool-sim: plays the radio on a pseudo-terminal, so the program's real serial backend can be
// pointed at it. Prints the slave device path on the first line of stdout.
#include "core/command_line.h"
#include "sim/simulated_radio.h"
#include "sim/uart_model.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

using namespace rt::sim;

namespace {

volatile sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

std::int64_t monoNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool parseFraction(const char* text, double& out)
{
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(v >= 0.0 && v <= 1.0))
        return false;
    out = v;
    return true;
}

bool parseInt(const char* text, long lo, long hi, long& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

std::optional<Fault> faultNamed(const std::string& name)
{
    if (name == "noanswer") return Fault::NoAnswer;
    if (name == "badchecksum") return Fault::BadChecksum;
    if (name == "split") return Fault::SplitReply;
    if (name == "stray") return Fault::StrayByte;
    if (name == "wrongmodel") return Fault::WrongModel;
    if (name == "noise") return Fault::NoiseBurst;
    if (name == "unplug") return Fault::Unplug;
    if (name == "ignorewrite") return Fault::IgnoreWrite;
    return std::nullopt;
}

struct PendingFault {
    Fault fault;
    int times;
    int param;
    int atFrame;
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The line the program has put on the pty (its attributes are shared by master and slave).
std::optional<LineFormat> hostLine(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return std::nullopt;
    LineFormat f;
    switch (cfgetospeed(&t)) {
    case B19200: f.baud = 19200; break;
    case B9600: f.baud = 9600; break;
    case B4800: f.baud = 4800; break;
    case B2400: f.baud = 2400; break;
    case B1200: f.baud = 1200; break;
    case B600: f.baud = 600; break;
    case B300: f.baud = 300; break;
    case B38400: f.baud = 38400; break;
    case B57600: f.baud = 57600; break;
    case B115200: f.baud = 115200; break;
    default: f.baud = 0; break;
    }
    // The kernel clears PARENB on a pty; parity checking (INPCK), which the program turns on with
    // parity, and PARODD survive.
    const bool parity = (t.c_cflag & PARENB) || (t.c_iflag & INPCK);
    f.parity = parity ? ((t.c_cflag & PARODD) ? 1 : 2) : 0;
    f.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return f;
}

// A pty carries no parity or framing errors, so the radio is heard only at its own rate and parity.
bool matches(const std::optional<LineFormat>& host, const LineFormat& radio)
{
    return host && host->baud == radio.baud && host->parity == radio.parity;
}

// How long the program may take nothing before it counts as stuck: one that stopped reading must not
// hang the radio.
constexpr std::int64_t WriteStallNs = 5'000'000'000;

// Puts all `n` bytes on the pty (non-blocking), waiting for room while the program reads slowly. The
// rest is given up when no program has the line open (it would hear nothing either), or when a signal
// ends the radio. A program that takes nothing for WriteStallNs is said to be stuck (on stderr) and
// loses what does not fit, without waiting, until it reads again. `waitMask`: the signals that may
// interrupt the wait.
void writeAll(int fd, const std::uint8_t* data, std::size_t n, const sigset_t* waitMask, bool& stuck)
{
    std::int64_t giveUpAt = monoNs() + WriteStallNs;
    while (n > 0 && !g_stop) {
        const ssize_t put = write(fd, data, n);
        if (put > 0) {
            data += put;
            n -= static_cast<std::size_t>(put);
            giveUpAt = monoNs() + WriteStallNs;
            stuck = false;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return;  // the line is gone
        if (stuck)
            return;
        const std::int64_t left = giveUpAt - monoNs();
        if (left <= 0) {
            std::fprintf(stderr, "radiotool-sim: the program has read nothing for %lld s: what does not fit is "
                                 "dropped until it reads again\n",
                         static_cast<long long>(WriteStallNs / 1'000'000'000));
            stuck = true;
            return;
        }
        const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        pollfd pfd{fd, POLLOUT, 0};
        if (ppoll(&pfd, 1, &timeout, waitMask) > 0 && !(pfd.revents & POLLOUT) && (pfd.revents & (POLLHUP | POLLERR)))
            return;  // nobody has the line open
    }
}

// The link at `path` if it is still the one this run made, to `target`: anything put there since is
// someone else's.
bool isOwnLink(const std::string& path, const std::string& target)
{
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    char points[PATH_MAX];
    const ssize_t len = readlink(path.c_str(), points, sizeof points);
    return len >= 0 && std::string(points, static_cast<std::size_t>(len)) == target;
}

struct OutByte {
    std::int64_t dueNs;
    std::uint8_t value;
};

struct Settings {
    RadioConfig config;
    std::string linkPath;
    std::vector<PendingFault> faults;
};

// Takes one option's value into the settings; false when the value is not one the radio can have.
bool ApplyOption(const std::string& arg, const std::string& text, Settings& out)
{
    RadioConfig& config = out.config;
    const char* value = text.c_str();
    long v = 0;
    bool ok = true;
    if (arg == "baud") {
        ok = false;
        for (std::size_t k = 0; k < RadioRates.size(); ++k) {
            if (parseInt(value, 1, 1000000, v) && static_cast<std::uint32_t>(v) == RadioRates[k]) {
                config.baudIdx = static_cast<std::uint8_t>(k);
                ok = true;
            }
        }
    } else if (arg == "parity") {
        const std::string& p = text;
        if (p == "N" || p == "n") config.parityIdx = 0;
        else if (p == "O" || p == "o") config.parityIdx = 1;
        else if (p == "E" || p == "e") config.parityIdx = 2;
        else ok = false;
    } else if (arg == "model") {
        ok = parseInt(value, 0, 255, v);
        config.model = static_cast<std::uint8_t>(v);
    } else if (arg == "radio-version") {
        ok = parseInt(value, 0, 255, v);
        config.version = static_cast<std::uint8_t>(v);
    } else if (arg == "id") {
        const std::string& id = text;
        ok = id.size() == 6 && std::all_of(id.begin(), id.end(), [](char c) { return hexDigit(c) >= 0; });
        if (ok) {
            for (int k = 0; k < 3; ++k)
                config.id[static_cast<std::size_t>(k)] =
                    static_cast<std::uint8_t>(hexDigit(id[2 * k]) << 4 | hexDigit(id[2 * k + 1]));
        }
    } else if (arg == "channel") {
        ok = parseInt(value, 0, 255, v);
        config.channel = static_cast<std::uint8_t>(v);
    } else if (arg == "air") {
        ok = parseInt(value, 0, 255, v);
        config.airRate = static_cast<std::uint8_t>(v);
    } else if (arg == "turnaround") {
        ok = parseInt(value, 0, 10000, v);
        config.turnaroundNs = v * 1'000'000;
    } else if (arg == "far") {
        const std::string& m = text;
        if (m == "silent") config.farMode = FarMode::Silent;
        else if (m == "echo") config.farMode = FarMode::Echo;
        else if (m == "answer") config.farMode = FarMode::Answer;
        else ok = false;
    } else if (arg == "corrupt") {
        ok = parseFraction(value, config.corruptFraction);
    } else if (arg == "air-delay") {
        ok = parseInt(value, 0, 100000, v);
        config.airDelayMs = static_cast<int>(v);
    } else if (arg == "quiet") {
        ok = parseInt(value, 0, 1000000, v);
        config.answerQuietMs = static_cast<int>(v);
    } else if (arg == "seed") {
        char* end = nullptr;
        errno = 0;
        const unsigned long long seed = std::strtoull(value, &end, 0);
        ok = errno == 0 && end != value && *end == '\0' && value[0] != '-';
        config.seed = seed;
    } else if (arg == "link") {
        out.linkPath = text;
    } else if (arg == "fault") {
        const std::string& faultArg = text;
        long times = 1, param = -1, atFrame = 0;
        std::string head = faultArg.substr(0, faultArg.find(':'));
        std::string name = head.substr(0, head.find('@'));
        if (head.find('@') != std::string::npos)
            ok = parseInt(head.substr(head.find('@') + 1).c_str(), 1, 1000000, atFrame);
        if (ok && faultArg.find(':') != std::string::npos) {
            std::string rest = faultArg.substr(faultArg.find(':') + 1);
            const std::string t = rest.substr(0, rest.find(':'));
            ok = parseInt(t.c_str(), -1, 1000000, times);
            if (ok && rest.find(':') != std::string::npos)
                ok = parseInt(rest.substr(rest.find(':') + 1).c_str(), 0, 255 * 255, param);
        }
        const auto f = faultNamed(name);
        ok = ok && f.has_value();
        if (ok)
            out.faults.push_back({*f, static_cast<int>(times), static_cast<int>(param), static_cast<int>(atFrame)});
    }
    return ok;
}

// Reads the radio's settings from the command line. Returns the exit status when the program ends
// here: after --help or --version (0), or after an unknown option or a bad value (2, with the usage).
std::optional<int> ReadCommandLine(int argc, char** argv, Settings& out)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays the radio on a pseudo-terminal, for trying radiotool end to end, and prints the device on\n"
        "its first line. It runs until interrupted. The fault lineerrors is not offered here: a\n"
        "pseudo-terminal carries no parity or framing errors (the in-process simulation, used by the\n"
        "tests and the demo, has it)."));
    struct Opt {
        const char* name;
        const char* value;
        const char* help;
    };
    const Opt opts[] = {
        {"baud", "rate", "Serial rate of the radio: 19200, 9600 (default), 4800, 2400, 1200, 600 or 300."},
        {"parity", "N|O|E", "Parity of the radio: none (default), odd or even."},
        {"model", "N", "Model code (3)."},
        {"radio-version", "0xNN", "Firmware version byte (0x31)."},
        {"id", "XXXXXX", "Six hexadecimal digits, the three identity bytes: 123456 is the BCD identity 123456 "
                         "(the default), 1A3456 a first byte that is not two decimal digits."},
        {"channel", "0-255", "Channel (3)."},
        {"air", "0-255", "Air rate index (1)."},
        {"turnaround", "ms", "Time from the end of a frame to the reply (5)."},
        {"link", "path", "Also makes a symbolic link to the device, e.g. /dev/ttyUSB0 to make it COM1. A "
                         "symbolic link there is replaced; anything else there is left alone, and the radio "
                         "does not start. On exit the link goes, unless something else has taken its place."},
        {"fault", "name[@N][:times[:param]]",
         "Fault for the next replies (times < 0: for good); may be repeated. Names: noanswer badchecksum "
         "split stray wrongmodel noise unplug ignorewrite. @N aims the fault at the reply to the N-th command "
         "the radio receives (1 = the first probe that reaches it), e.g. badchecksum@3; ignorewrite "
         "acknowledges a settings write and keeps the old value."},
        {"far", "silent|echo|answer",
         "What the station at the other end of the air link does with the data sent: silent (default) "
         "nothing, echo sends it straight back, answer returns what it gathered once nothing has "
         "arrived for --quiet ms."},
        {"corrupt", "fraction", "Share of the bytes coming back from the far station that arrive altered (0 to 1)."},
        {"air-delay", "ms", "Latency of each hop over the air (30)."},
        {"quiet", "ms", "Quiet time before the answering station returns its data (600)."},
        {"seed", "N", "Which bytes --corrupt alters; the same seed gives the same pattern (1)."},
    };
    for (const Opt& o : opts)
        parser.addOption(QCommandLineOption(QString::fromLatin1(o.name), QString::fromLatin1(o.help),
                                            QString::fromLatin1(o.value)));

    const QString program = QStringLiteral("radiotool-sim");
    rt::CommandLineAnswer answer = rt::AnswerCommandLine(parser, program, rt::ArgumentList(argc, argv));
    if (!answer.status) {
        for (const QString& name : parser.optionNames()) {
            for (const QString& v : parser.values(name)) {
                if (name == QLatin1String("fault") && v.section(QLatin1Char(':'), 0, 0).section(QLatin1Char('@'), 0, 0)
                                                          == QLatin1String("lineerrors")) {
                    answer = rt::RejectCommandLine(parser, program,
                                                   QStringLiteral("lineerrors is not offered on a pseudo-terminal, "
                                                                  "which carries no parity or framing errors"));
                    break;
                }
                if (!ApplyOption(name.toStdString(), v.toLocal8Bit().toStdString(), out)) {
                    answer = rt::RejectCommandLine(parser, program,
                                                   QStringLiteral("bad value for --%1: %2").arg(name, v));
                    break;
                }
            }
            if (answer.status)
                break;
        }
    }
    if (answer.status)
        rt::PrintCommandLineAnswer(answer);
    return answer.status;
}

} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (const auto status = ReadCommandLine(argc, argv, settings))
        return *status;
    RadioConfig& config = settings.config;
    const std::string& linkPath = settings.linkPath;
    const std::vector<PendingFault>& faults = settings.faults;

    SimulatedRadio radio(config);
    for (const auto& f : faults)
        radio.injectFault(f.fault, f.times, f.param, f.atFrame);

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("radiotool-sim: posix_openpt");
        return 1;
    }
    const char* name = ptsname(master);
    if (!name) {
        std::perror("radiotool-sim: ptsname");
        return 1;
    }
    const std::string slavePath = name;
    // The slave is left to the program: a radio that held it open would be another program using the
    // port. The master reads and sets the slave's attributes.
    termios raw{};
    if (tcgetattr(master, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(master, TCSANOW, &raw);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    if (!linkPath.empty()) {
        struct stat st{};
        if (lstat(linkPath.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                std::fprintf(stderr, "radiotool-sim: %s is there and is not a symbolic link: it is left alone\n",
                             linkPath.c_str());
                return 1;
            }
            unlink(linkPath.c_str());
        }
        if (symlink(slavePath.c_str(), linkPath.c_str()) != 0) {
            std::fprintf(stderr, "radiotool-sim: symlink %s: %s\n", linkPath.c_str(), std::strerror(errno));
            return 1;
        }
    }

    sigset_t blocked, original;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigprocmask(SIG_BLOCK, &blocked, &original);
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    std::printf("%s\n", slavePath.c_str());
    std::fflush(stdout);

    std::deque<OutByte> out;
    std::optional<std::pair<std::int64_t, LineChange>> lineChange;
    std::int64_t rxFree = 0;  // when the radio's receiver has taken the last byte
    std::int64_t txFree = 0;  // when the radio's transmitter is idle again
    bool unplugged = false;
    // While no program has the port open the master reports a hang-up at once; the radio then waits
    // for the next open of the slave, which inotify reports (or, without inotify, looks every 10 ms).
    int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (opens >= 0 && inotify_add_watch(opens, slavePath.c_str(), IN_OPEN) < 0) {
        close(opens);
        opens = -1;
    }
    bool hungUp = false;
    bool stuck = false;  // the program reads nothing: output that does not fit is dropped

    while (!g_stop && !unplugged) {
        std::int64_t now = monoNs();
        std::int64_t due = -1;
        if (!out.empty())
            due = out.front().dueNs;
        if (lineChange && (due < 0 || lineChange->first < due))
            due = lineChange->first;
        if (const auto air = radio.nextAirEventNs(); air && (due < 0 || *air < due))
            due = *air;
        timespec timeout{};
        timespec* tp = nullptr;
        if (due >= 0) {
            const std::int64_t wait = std::max<std::int64_t>(0, due - now);
            timeout.tv_sec = static_cast<time_t>(wait / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(wait % 1'000'000'000);
            tp = &timeout;
        }
        if (hungUp && opens < 0 && (!tp || timeout.tv_sec > 0 || timeout.tv_nsec > 10'000'000)) {
            timeout = {0, 10'000'000};
            tp = &timeout;
        }
        pollfd fds[2] = {{hungUp ? -1 : master, POLLIN, 0}, {opens, POLLIN, 0}};
        const int ready = ppoll(fds, opens >= 0 ? 2 : 1, tp, &original);
        if (ready < 0 && errno != EINTR)
            break;
        if (g_stop)
            break;
        now = monoNs();

        const pollfd& pfd = fds[0];
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            char events[4096];
            while (read(opens, events, sizeof events) > 0) {
            }
            hungUp = false;
        }
        if (opens < 0)
            hungUp = false;  // look again after the pause
        if (ready > 0 && (pfd.revents & POLLHUP) && !(pfd.revents & POLLIN))
            hungUp = true;
        else if (ready > 0 && pfd.revents != 0)
            hungUp = false;
        if (ready > 0 && (pfd.revents & POLLIN)) {
            std::uint8_t buf[256];
            const ssize_t got = read(master, buf, sizeof buf);
            const auto host = hostLine(master);
            for (ssize_t k = 0; k < got; ++k) {
                const LineFormat line = radio.line();
                if (!matches(host, line))
                    continue;  // the radio's UART makes nothing of it
                rxFree = std::max(rxFree, now) + CharTimeNs(line);
                std::optional<Response> r = radio.receive(buf[k], rxFree);
                if (!r)
                    continue;
                if (r->unplug) {
                    unplugged = true;
                    break;
                }
                std::int64_t t = std::max(rxFree + radio.config().turnaroundNs, txFree);
                const std::int64_t charTime = CharTimeNs(line);
                for (const Segment& seg : r->segments) {
                    t += seg.gapNs;
                    const std::int64_t end = t + static_cast<std::int64_t>(seg.bytes.size()) * charTime;
                    for (std::size_t j = 0; j < seg.bytes.size(); ++j)
                        out.push_back({seg.atOnce ? end : t + static_cast<std::int64_t>(j + 1) * charTime, seg.bytes[j]});
                    t = end;
                }
                txFree = t;
                if (r->newLine)
                    lineChange = std::make_pair(t, *r->newLine);
            }
        }

        now = monoNs();
        // What came back over the air goes out after anything already queued on the line.
        for (const AirByte& b : radio.serviceAir(now)) {
            const std::int64_t charTime = CharTimeNs(radio.line());
            txFree = std::max(b.timeNs, txFree) + charTime;
            out.push_back({txFree, b.value});
        }
        while (!out.empty() && out.front().dueNs <= now) {
            std::uint8_t chunk[256];
            std::size_t n = 0;
            while (!out.empty() && out.front().dueNs <= now && n < sizeof chunk) {
                chunk[n++] = out.front().value;
                out.pop_front();
            }
            // The program may have moved to other settings meanwhile; it then hears nothing.
            if (matches(hostLine(master), radio.line()))
                writeAll(master, chunk, n, &original, stuck);
        }
        if (lineChange && lineChange->first <= now) {
            radio.adoptLine(lineChange->second);
            lineChange.reset();
        }
    }

    if (!linkPath.empty() && isOwnLink(linkPath, slavePath))
        unlink(linkPath.c_str());
    if (opens >= 0)
        close(opens);
    close(master);
    return 0;
}

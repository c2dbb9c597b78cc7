// SPDX-License-Identifier: GPL-3.0-or-later
// radiotool-sim on a pseudo-terminal: it answers at its own line settings only and ends cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef RADIOTOOL_SIM_PATH
#error "RADIOTOOL_SIM_PATH must name the radiotool-sim executable"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
// The model query that ask() sends; each reply the tests expect to it is eight bytes long, which
// is why ask() stops at eight bytes by default.
const Bytes kQuery{0x55, 0xAA, 0x03, 0x27, 0x00, 0x00, 0x2A};

// Collects what comes back on `fd` until `want` bytes or `ms` have passed; also when the first byte came.
Bytes collect(int fd, std::size_t want, int ms, std::chrono::steady_clock::duration* firstAfter = nullptr);

// Fixture that runs radiotool-sim as a child process and talks to it through the pseudo-terminal
// slave the child reports. TearDown cleans up the child, the pipe, the link and the temporary
// directory, including when an assertion ends a test early.
class PtySim : public ::testing::Test {
protected:
    // Child process id, or -1 once stop() has reaped the child, so TearDown does not signal an id
    // that may have been reused.
    pid_t pid = -1;
    // Read end of the pipe that carries the child's stdout; it stays open for the whole run, so
    // the child's later output still has a reader.
    int out = -1;
    // The test's own descriptor on the slave device; setLine, ask and collect all work on it.
    int fd = -1;
    // dir is a fresh directory made by mkdtemp, link is the path inside it that is passed to
    // --link, and slave is the device path the child printed.
    std::string dir, link, slave;

    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the template must be a writable
        // array, and dir is filled only after the call has succeeded.
        char tmpl[] = "/tmp/rtsimXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        link = dir + "/ttyUSB0";
    }
    void TearDown() override
    {
        if (fd >= 0)
            close(fd);
        if (pid > 0) {
            // SIGKILL followed by a blocking waitpid, so no child outlives the test or is left as
            // a zombie; a child already ended by stop() has pid -1 and is skipped here.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            close(out);
        // Both calls may fail without harm, when the link was never made or the child has already
        // removed it.
        unlink(link.c_str());
        rmdir(dir.c_str());
    }

    // Call once per run, before setLine, ask or stop. It forks and execs the simulator with its
    // stdout on a pipe, reads the slave path the child prints first, and opens that slave.
    void start(std::vector<std::string> args)
    {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Only stdout is redirected in the child; its stderr stays on the test's own output.
            dup2(p[1], STDOUT_FILENO);
            close(p[0]);
            close(p[1]);
            // argv[0] is the executable path; the strings in args belong to the child's copy of
            // the vector, so their data() pointers stay valid until execv replaces the process.
            std::vector<char*> argv{const_cast<char*>(RADIOTOOL_SIM_PATH)};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(RADIOTOOL_SIM_PATH, argv.data());
            // Reached only when execv fails; _exit skips the atexit handlers and stdio flushing
            // inherited from the test process, and status 127 marks the failed exec.
            _exit(127);
        }
        // Once the parent has closed its own write end, a read returns 0 when the child exits
        // instead of blocking.
        close(p[1]);
        out = p[0];
        // The first line of its output is the slave device.
        std::string line;
        char c = 0;
        // Reads one byte at a time so that nothing after the first newline is consumed; each byte
        // may wait up to 5 s, and the line is cut off at 256 characters.
        while (line.size() < 256) {
            pollfd pfd{out, POLLIN, 0};
            ASSERT_GT(poll(&pfd, 1, 5000), 0) << "radiotool-sim printed no device";
            if (read(out, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        slave = line;
        ASSERT_FALSE(slave.empty());
        // O_NOCTTY keeps the slave from becoming the test process's controlling terminal.
        fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
    }

    // parity is 0 for none, 1 for odd and 2 for even; even because PARENB without PARODD selects
    // even parity. speed is a termios B constant.
    void setLine(speed_t speed, int parity)
    {
        termios t{};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        // Raw mode first, so that echo, line editing and character translation leave the binary
        // frames untouched.
        cfmakeraw(&t);
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        // Parity and two-stop-bit flags are cleared before they are set again, so switching from
        // odd parity to none leaves no stale flag.
        t.c_cflag &= ~(PARENB | PARODD | CSTOPB);
        t.c_iflag &= ~(INPCK | PARMRK);
        if (parity) {
            // As the serial backend does: parity on, checked and marked.
            t.c_cflag |= PARENB | (parity == 1 ? PARODD : 0);
            t.c_iflag |= INPCK | PARMRK;
        }
        ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
        // Throws away anything queued under the previous settings, so the next ask sees only a
        // fresh reply.
        tcflush(fd, TCIOFLUSH);
    }

    // Sends the model query and collects what comes back within `ms`, stopping at `want` bytes.
    Bytes ask(int ms, std::size_t want = 8)
    {
        // EXPECT rather than ASSERT: a short write is recorded as a failure, but collect still
        // runs.
        EXPECT_EQ(write(fd, kQuery.data(), kQuery.size()), static_cast<ssize_t>(kQuery.size()));
        return collect(fd, want, ms);
    }

    // Sends sig, then polls waitpid without blocking, 500 times 10 ms apart, so a child that hangs
    // fails the test after about five seconds instead of stalling it. Returns the raw wait status
    // for WIFEXITED and WEXITSTATUS, or -1 if the child did not end.
    int stop(int sig)
    {
        EXPECT_EQ(kill(pid, sig), 0);
        int status = 0;
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "radiotool-sim did not end";
        return -1;
    }
};

} // namespace

// Runs radiotool-sim with `args` to its end; returns its exit status and appends its error output.
// Runs radiotool-sim until it ends; `output` gets what it printed on stdout (help) and stderr (refusals).
int runSimToEnd(const std::vector<std::string>& args, std::string* output = nullptr)
{
    // The child's stdout and stderr share this one pipe; the parent reads until end of file, so
    // the call returns only after the child has closed both, normally by exiting.
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(p[1], STDERR_FILENO);
        dup2(p[1], STDOUT_FILENO);
        close(p[0]);
        std::vector<char*> argv{const_cast<char*>(RADIOTOOL_SIM_PATH)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(RADIOTOOL_SIM_PATH, argv.data());
        _exit(127);
    }
    close(p[1]);
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(p[0], buf, sizeof buf)) > 0)
        if (output)
            output->append(buf, static_cast<std::size_t>(n));
    close(p[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which differs from every exit status the tests compare
    // against; 127 means execv failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PtySim, AnswersAtItsRateAndParityOnly)
{
    // 4800 bit/s with odd parity; the --link option makes the child create a symbolic link at
    // `link` that points to the slave.
    start({"--baud", "4800", "--parity", "O", "--model", "3", "--radio-version", "0x31", "--id", "123456",
           "--channel", "3", "--link", link});
    char target[256] = {};
    // readlink adds no terminating NUL, so the buffer is zeroed and one byte is kept free for one.
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), slave);

    // Odd parity, matching --parity O, so this first query must be answered.
    setLine(B4800, 1);
    EXPECT_EQ(ask(3000), (Bytes{0x55, 0xAA, 0x04, 0x27, 0x03, 0x31, 0x00, 0x5F}));

    setLine(B9600, 0);
    // First the wrong rate, then the right rate with even parity: 400 ms without a single byte
    // back shows the child did not take the query.
    EXPECT_TRUE(ask(400).empty());
    setLine(B4800, 2);
    EXPECT_TRUE(ask(400).empty());

    // The child answers again once the line matches, so the mismatched queries did not leave it
    // stuck.
    setLine(B4800, 1);
    EXPECT_EQ(ask(3000).size(), 8u);

    // SIGTERM must end the child with a normal exit and status 0.
    const int status = stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(access(link.c_str(), F_OK), 0);  // its link is gone
}

TEST_F(PtySim, FollowsASerialRateWriteAndEndsOnInterrupt)
{
    start({"--baud", "9600", "--parity", "N"});
    setLine(B9600, 0);
    // The serial rate write frame; the checks below expect the child, after acknowledging it, to
    // answer only at 1200 bit/s with even parity.
    const Bytes write1200E{0x55, 0xAA, 0x03, 0x28, 0x34, 0x00, 0x5F};
    ASSERT_EQ(write(fd, write1200E.data(), write1200E.size()), 7);
    Bytes ack;
    // Up to 100 polls of 30 ms each, about three seconds, gathering the six acknowledgement bytes
    // in whatever pieces they arrive.
    for (int i = 0; i < 100 && ack.size() < 6; ++i) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 30) > 0) {
            std::uint8_t buf[16];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0)
                ack.insert(ack.end(), buf, buf + n);
        }
    }
    EXPECT_EQ(ack, (Bytes{0x55, 0xAA, 0x02, 0x20, 0x00, 0x22}));
    // Gives the child time to take the new line settings after it has sent the acknowledgement at
    // the old ones.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The host is still at 9600 bit/s without parity, which the child no longer answers.
    EXPECT_TRUE(ask(400).empty());
    setLine(B1200, 2);
    EXPECT_EQ(ask(3000).size(), 8u);

    // SIGINT must end the child as cleanly as SIGTERM does.
    const int status = stop(SIGINT);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

namespace {

Bytes collect(int fd, std::size_t want, int ms, std::chrono::steady_clock::duration* firstAfter)
{
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(ms);
    Bytes got;
    // Stops at the first of three events: want bytes gathered, the deadline passed, or poll or
    // read failing or reaching end of file. Each poll waits only for the time left, so the whole
    // call takes about ms at most. One read may bring more than want bytes, and all of them are
    // kept.
    while (got.size() < want) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            break;
        std::uint8_t buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        // Set only on the first successful read, measured from the start of the call.
        if (got.empty() && firstAfter)
            *firstAfter = std::chrono::steady_clock::now() - start;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

} // namespace

TEST_F(PtySim, FarStationEchoesDataAndAnswersCommandsItself)
{
    // The far station echoes data back after an air delay of 30 ms in each direction.
    start({"--baud", "9600", "--far", "echo", "--air-delay", "30"});
    setLine(B9600, 0);
    const Bytes data{'h', 'e', 'l', 'l', 'o', ' ', 'p', 't', 'y'};
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    std::chrono::steady_clock::duration first{};
    EXPECT_EQ(collect(fd, data.size(), 3000, &first), data);
    // Two air hops of 30 ms at least, plus the line both ways.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(first).count(), 60);

    EXPECT_EQ(ask(3000), (Bytes{0x55, 0xAA, 0x04, 0x27, 0x03, 0x31, 0x00, 0x5F}));
    // After the local reply, 400 ms of silence shows that no echo of the command frame followed
    // it.
    EXPECT_TRUE(collect(fd, 1, 400).empty()) << "a command frame is not sent over the air";
}

TEST_F(PtySim, AnsweringFarStationWaitsForTheQuietLine)
{
    // The answering far station waits for 300 ms of quiet on the line before it sends, so the echo
    // cannot start before 300 + 2 * 10 = 320 ms.
    start({"--baud", "9600", "--far", "answer", "--quiet", "300", "--air-delay", "10"});
    setLine(B9600, 0);
    const Bytes data{'b', 'l', 'o', 'c', 'k'};
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    std::chrono::steady_clock::duration first{};
    EXPECT_EQ(collect(fd, data.size(), 3000, &first), data);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(first).count(), 300 + 2 * 10);
}

TEST_F(PtySim, RejectsBadFarStationSettings)
{
    // Each entry is one bad option with its value; exit status 2 is also the status a refused
    // --fault gets below.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--far", "loud"},
                                                 std::vector<std::string>{"--corrupt", "1.5"},
                                                 std::vector<std::string>{"--corrupt", "x"},
                                                 std::vector<std::string>{"--air-delay", "-1"},
                                                 std::vector<std::string>{"--seed", "-3"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        EXPECT_EQ(runSimToEnd(args), 2);
    }
}

TEST_F(PtySim, FaultAimedAtOneCommandAndAnIdentityThatIsNotDecimal)
{
    // badchecksum@2 aims the fault at the second command frame only, and the identity is given
    // with a hexadecimal digit in it.
    start({"--baud", "9600", "--id", "1a3456", "--fault", "badchecksum@2"});
    setLine(B9600, 0);
    const Bytes good{0x55, 0xAA, 0x04, 0x27, 0x03, 0x31, 0x00, 0x5F};
    EXPECT_EQ(ask(1000), good);
    Bytes bad = good;
    // The faulted reply is the good one with its last byte raised by one, 0x5F becoming 0x60.
    ++bad.back();
    EXPECT_EQ(ask(1000), bad);
    // The third query is answered correctly again, so the fault was used up on the second.
    EXPECT_EQ(ask(1000), good);
    const Bytes idQuery{0x55, 0xAA, 0x03, 0x26, 0x00, 0x00, 0x29};
    ASSERT_EQ(write(fd, idQuery.data(), idQuery.size()), static_cast<ssize_t>(idQuery.size()));
    const Bytes id = collect(fd, 9, 1000);
    ASSERT_EQ(id.size(), 9u);
    // The six characters 1a3456 come back as the three bytes 0x1A 0x34 0x56, at offsets 4 to 6 of
    // the nine-byte identity reply.
    EXPECT_EQ(Bytes(id.begin() + 4, id.begin() + 7), (Bytes{0x1A, 0x34, 0x56}));
}

TEST_F(PtySim, LineErrorsAreNotOfferedOnAPseudoTerminalAndHelpSaysSo)
{
    std::string help, refused;
    // --help exits 0, and its text must mention both the refusal and the @N frame form.
    EXPECT_EQ(runSimToEnd({"--help"}, &help), 0);
    EXPECT_NE(help.find("lineerrors is not offered here"), std::string::npos) << help;
    EXPECT_NE(help.find("@N"), std::string::npos) << help;
    // Asking for lineerrors is refused with exit status 2 and an explanation in the child's
    // output.
    EXPECT_EQ(runSimToEnd({"--fault", "lineerrors"}, &refused), 2);
    EXPECT_NE(refused.find("not offered on a pseudo-terminal"), std::string::npos) << refused;
}

namespace {

// An ASSERT here returns only from writeFile, so a failed open leaves the file unwritten and the
// checks that follow fail.
void writeFile(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

std::string readFile(const std::string& path)
{
    std::string text;
    // A missing or unreadable file gives an empty string.
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[256];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

std::string linkTarget(const std::string& path)
{
    char target[PATH_MAX];
    // readlink returns a length and adds no NUL, so the string is built from n; a missing path or
    // a plain file gives an empty string.
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

// How many bytes a pty's master takes for a slave that reads nothing (the kernel decides).
std::size_t ptyCapacity()
{
    // Opens a master and slave of its own, separate from the simulator's, to measure the kernel's
    // limit; returns 0 if a pty cannot be made.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return 0;
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(slave, &t);
    // Raw mode, so the line discipline stores the bytes as they come instead of echoing them or
    // waiting for whole lines.
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    // Non-blocking master, so write returns -1 with EAGAIN once the buffer is full instead of
    // blocking forever.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::size_t total = 0;
    const std::vector<char> block(256, 'x');
    // Counts what the master accepts in 256-byte blocks until a write takes nothing.
    for (ssize_t n = 0; (n = write(master, block.data(), block.size())) > 0;)
        total += static_cast<std::size_t>(n);
    close(slave);
    close(master);
    return total;
}

} // namespace

// The radio removes only the link it made: a file at --link keeps it from starting, and whatever takes
// the link's place during the run is left there.
TEST_F(PtySim, LeavesAloneWhatItDidNotMakeAtTheLink)
{
    // A plain file already sits at the link path: the child must refuse with status 1 and leave
    // the file's text as it was.
    writeFile(link, "someone's file\n");
    std::string said;
    EXPECT_EQ(runSimToEnd({"--link", link}, &said), 1);
    EXPECT_NE(said.find("not a symbolic link"), std::string::npos) << said;
    EXPECT_EQ(readFile(link), "someone's file\n");
    // Removed so that the next start can create its link there.
    unlink(link.c_str());

    enum Replacement { File, OtherLink };
    for (const Replacement r : {File, OtherLink}) {
        SCOPED_TRACE(r == File ? "a file" : "another link");
        start({"--link", link});
        ASSERT_EQ(linkTarget(link), slave);
        const std::string other = dir + "/other";
        if (r == File) {
            writeFile(other, "new\n");
            // rename swaps the child's link for the file in one step, so the path is never empty.
            ASSERT_EQ(rename(other.c_str(), link.c_str()), 0);
        } else {
            // The replacement this time is another symbolic link, pointing to /dev/null.
            ASSERT_EQ(symlink("/dev/null", other.c_str()), 0);
            ASSERT_EQ(rename(other.c_str(), link.c_str()), 0);
        }
        const int status = stop(SIGTERM);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // After the child has ended, the replacement must still be there, unchanged.
        if (r == File)
            EXPECT_EQ(readFile(link), "new\n");
        else
            EXPECT_EQ(linkTarget(link), "/dev/null");
        unlink(link.c_str());
        // start opens a new descriptor and a new pipe each round; closing them and resetting the
        // fields here keeps TearDown from closing stale numbers and the earlier round's
        // descriptors from leaking.
        close(fd);
        fd = -1;
        close(out);
        out = -1;
    }
}

// More than the pty holds comes back to a program that starts reading late: the radio waits for room
// instead of losing what did not fit.
TEST_F(PtySim, FloodToASlowReaderArrivesWhole)
{
    // Measured on a fresh pty; 0 means no pty could be made, which ends the test.
    const std::size_t capacity = ptyCapacity();
    ASSERT_GT(capacity, 0u);
    // An echoing far station with no air delay, so everything written comes back at the line rate.
    start({"--baud", "19200", "--far", "echo", "--air", "0", "--air-delay", "0"});
    setLine(B19200, 0);
    // 2048 bytes more than a pty holds, so the child must wait for room while the test is not
    // reading.
    Bytes data(capacity + 2048);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>('a' + i % 26);  // nothing the radio takes for a command
    // The slave is blocking, so this returns only once the child has read all of it.
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    // 1920 bytes a second come back: the pty is full after capacity / 1920 s; read well after that,
    // but before the radio would give up.
    std::this_thread::sleep_for(std::chrono::milliseconds(capacity * 1000 / 1920 + 2000));
    // For example, a capacity of 3840 bytes gives a sleep of 2000 + 2000 ms; collect then has 5 s
    // to gather all capacity + 2048 bytes.
    const Bytes got = collect(fd, data.size(), 5000);
    EXPECT_EQ(got.size(), data.size());
    // Compares the contents as well, so reordered or repeated bytes fail even when the count
    // matches.
    EXPECT_TRUE(got == data);
}

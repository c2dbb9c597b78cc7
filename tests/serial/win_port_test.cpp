// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 serial backend. Under Wine, the COM ports are pseudo-terminals whose master ends
// tests/serial/wine_com_station.py holds; the tests ask it over TCP what reached the far side.
#include "core/language.h"
#include "serial/win_port.h"
#include "support/qstring_print.h"
#include "support/port_checks.h"
#include "support/wine_station.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringList>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <winsock2.h>
#include <windows.h>

#ifndef ERROR_NO_SUCH_DEVICE  // not in MinGW-w64's winerror.h
#define ERROR_NO_SUCH_DEVICE 433L
#endif

using namespace rt;
using namespace rt::test;

namespace {

bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

Language english()
{
    Language l;
    l.IsEnglish = 1;
    return l;
}

Language chinese()
{
    return Language{};
}

// ---- Without a port --------------------------------------------------------------------------------

TEST(WinErrorsTest, DeviceGoneCodes)
{
    struct Case {
        DWORD code;
        bool gone;
    };
    const Case cases[] = {
        {ERROR_BAD_COMMAND, true},        {ERROR_ACCESS_DENIED, true},        {ERROR_NOT_READY, true},
        {ERROR_GEN_FAILURE, true},        {ERROR_DEVICE_NOT_CONNECTED, true}, {ERROR_DEVICE_REMOVED, true},
        {ERROR_DEV_NOT_EXIST, true},      {ERROR_NO_SUCH_DEVICE, true},
        // A line error with fAbortOnError set, a time-out, a refused setting: the device is still there.
        {ERROR_OPERATION_ABORTED, false}, {ERROR_TIMEOUT, false},             {ERROR_SEM_TIMEOUT, false},
        {ERROR_INVALID_PARAMETER, false}, {ERROR_SUCCESS, false},             {ERROR_IO_PENDING, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isDeviceGoneError(c.code), c.gone) << c.code;
}

// The system's text in the window's language where Windows has it, else in the system's own.
TEST(WinErrorsTest, SystemTextFollowsTheLanguageWhereWindowsHasIt)
{
    const Language en = english(), zh = chinese();
    for (DWORD code : {DWORD(ERROR_ACCESS_DENIED), DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_NOT_READY)}) {
        SCOPED_TRACE(code);
        for (const auto& [lang, langId] : {std::pair{&en, DWORD(0x0409)}, std::pair{&zh, DWORD(0x0804)}}) {
            wchar_t buffer[512];
            const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                           langId, buffer, 512, nullptr);
            const QString text = systemErrorText(code, lang);
            EXPECT_FALSE(text.isEmpty());
            EXPECT_FALSE(text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char(' ')));
            if (n > 0) {
                EXPECT_EQ(text, QString::fromWCharArray(buffer, static_cast<qsizetype>(n)).trimmed());
            } else {  // no messages in that language: the system's own
                EXPECT_EQ(text, systemErrorText(code, nullptr));
            }
        }
    }
    // Under Wine both languages are there, so the choice must show.
    if (underWine()) {
        EXPECT_NE(systemErrorText(ERROR_ACCESS_DENIED, &en), systemErrorText(ERROR_ACCESS_DENIED, &zh));
    }
    // A code without a message still says something.
    EXPECT_EQ(systemErrorText(0x2000FFFFu, &en), QStringLiteral("Windows error 536936447"));
}

// The link words these in the window's language; the system's text stays the reason.
TEST(WinErrorsTest, OpenFailuresAreNamedForTheLink)
{
    struct Case {
        DWORD code;
        OpenProblem why;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, OpenProblem::NoDevice},     {ERROR_PATH_NOT_FOUND, OpenProblem::NoDevice},
        {ERROR_INVALID_NAME, OpenProblem::NoDevice},       {ERROR_ACCESS_DENIED, OpenProblem::InUse},
        {ERROR_SHARING_VIOLATION, OpenProblem::InUse},     {ERROR_DEVICE_NOT_CONNECTED, OpenProblem::Missing},
        {ERROR_GEN_FAILURE, OpenProblem::Missing},         {ERROR_NOT_ENOUGH_MEMORY, OpenProblem::Other},
        {ERROR_INVALID_PARAMETER, OpenProblem::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(winOpenProblem(c.code), c.why) << c.code;
}

TEST(WinOpenerTest, OnlyComNamesAreOpened)
{
    const Language en = english();
    for (const char* name : {"", "COM", "COMX", "CON", "NUL", "COM1\\..\\NUL", "com1x", "LPT1"}) {
        SCOPED_TRACE(name);
        const OpenResult r = WinSerialPort::openName(QString::fromLatin1(name), &en);
        EXPECT_FALSE(r.port);
        EXPECT_EQ(r.failure.why, OpenProblem::NoDevice);
        EXPECT_EQ(r.failure.port, QString::fromLatin1(name));
        EXPECT_EQ(r.reason, systemErrorText(ERROR_FILE_NOT_FOUND, &en));
    }
    EXPECT_EQ(winDevicePath(QStringLiteral("COM3")), QStringLiteral("\\\\.\\COM3"));
}

// ---- The line's DCB --------------------------------------------------------------------------------

// The DCB's flag word, as a LineSettings record carries it.
constexpr std::size_t FlagWordAt = offsetof(DCB, BaudRate) + sizeof(DWORD);

std::uint32_t flagWordOf(const DCB& dcb)
{
    std::uint32_t flags = 0;
    std::memcpy(&flags, reinterpret_cast<const char*>(&dcb) + FlagWordAt, sizeof flags);
    return flags;
}

DCB withFlagWord(std::uint32_t flags)
{
    DCB dcb{};
    std::memcpy(reinterpret_cast<char*>(&dcb) + FlagWordAt, &flags, sizeof flags);
    return dcb;
}

// What a line without flow control has in the flag word, fParity aside (it follows the parity chosen).
// Wine carries only some of them through the pseudo-terminal's attributes: it reports the others as
// fixed values whatever was set, so only a Windows port can show them.
struct FlagCase {
    const char* name;
    unsigned (*get)(const DCB&);
    unsigned want;
    bool wineCarries;
};
#define RT_FLAG(field, want, wine) FlagCase{#field, [](const DCB& d) -> unsigned { return d.field; }, want, wine}
const FlagCase plainLineFlags[] = {
    RT_FLAG(fBinary, 1, false),
    RT_FLAG(fOutxCtsFlow, 0, true),
    RT_FLAG(fOutxDsrFlow, 0, false),
    RT_FLAG(fDtrControl, DTR_CONTROL_ENABLE, false),
    RT_FLAG(fDsrSensitivity, 0, false),
    RT_FLAG(fTXContinueOnXoff, 1, false),
    RT_FLAG(fOutX, 0, true),
    RT_FLAG(fInX, 0, true),
    RT_FLAG(fErrorChar, 0, false),
    RT_FLAG(fNull, 0, false),
    RT_FLAG(fRtsControl, RTS_CONTROL_ENABLE, false),
    RT_FLAG(fAbortOnError, 0, false),
    RT_FLAG(fDummy2, 0, false),
};
#undef RT_FLAG

// What another program may leave on a port: handshakes of every kind, XON/XOFF, nulls dropped,
// errors replaced, calls aborted on a line error.
void putLeftoverFlags(DCB& d)
{
    d.fBinary = 1;
    d.fOutxCtsFlow = 1;
    d.fOutxDsrFlow = 1;
    d.fDtrControl = DTR_CONTROL_HANDSHAKE;
    d.fDsrSensitivity = 1;
    d.fTXContinueOnXoff = 0;
    d.fOutX = 1;
    d.fInX = 1;
    d.fErrorChar = 1;
    d.fNull = 1;
    d.fRtsControl = RTS_CONTROL_HANDSHAKE;
    d.fAbortOnError = 1;
}

// Such a DCB with every other bit on, even the reserved ones, and odd values elsewhere: not binary,
// 7 data bits, space parity, one and a half stop bits.
DCB dirtyDcb()
{
    DCB d;
    std::memset(&d, 0xFF, sizeof d);
    putLeftoverFlags(d);
    d.fBinary = 0;
    d.DCBlength = 12;
    d.BaudRate = 115200;
    d.XonLim = 2048;
    d.XoffLim = 512;
    d.ByteSize = 7;
    d.Parity = SPACEPARITY;
    d.StopBits = ONE5STOPBITS;
    d.XonChar = 0x11;
    d.XoffChar = 0x13;
    d.ErrorChar = '?';
    d.EofChar = 0x1A;
    d.EvtChar = '\n';
    d.wReserved1 = 0x5A5A;
    return d;
}

TEST(LineDcbTest, FlowControlAndByteHandlingLeftByAnotherProgramAreCleared)
{
    struct Case {
        const char* what;
        LineSettings line;
        unsigned parityCheck;
    };
    LineSettings dirtyRecord = line(300, 1);  // a record read back from a port left as dirtyDcb() is
    dirtyRecord.Flags = flagWordOf(dirtyDcb());
    LineSettings dirtyNoCheck = line(2400, 2);
    dirtyNoCheck.Flags = flagWordOf(dirtyDcb()) & ~fParityMask;
    LineSettings checkWithoutParity = line(19200, 0);
    checkWithoutParity.Flags = fParityMask;
    LineSettings oddUnchecked = line(1200, 1);
    oddUnchecked.Flags = 0;
    const Case cases[] = {
        {"even, checked", line(9600, 2), 1},
        {"none, two stop bits", line(4800, 0, TwoStopBits), 0},
        {"flag word of a dirty port, odd", dirtyRecord, 1},
        {"flag word of a dirty port without fParity, even", dirtyNoCheck, 0},
        {"check asked on a line without parity", checkWithoutParity, 0},
        {"odd without the check", oddUnchecked, 0},
    };
    const DCB found = dirtyDcb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DCB d = lineDcb(found, c.line);
        for (const FlagCase& f : plainLineFlags)
            EXPECT_EQ(f.get(d), f.want) << f.name;
        EXPECT_EQ(d.fParity, c.parityCheck);
        // From the record.
        EXPECT_EQ(d.BaudRate, c.line.BaudRate);
        EXPECT_EQ(d.ByteSize, c.line.ByteSize);
        EXPECT_EQ(d.Parity, c.line.Parity);
        EXPECT_EQ(d.StopBits, c.line.StopBits);
        // Set whatever was found.
        EXPECT_EQ(d.DCBlength, sizeof(DCB));
        EXPECT_EQ(d.wReserved, 0);
        // Kept as found.
        EXPECT_EQ(d.XonLim, found.XonLim);
        EXPECT_EQ(d.XoffLim, found.XoffLim);
        EXPECT_EQ(d.XonChar, found.XonChar);
        EXPECT_EQ(d.XoffChar, found.XoffChar);
        EXPECT_EQ(d.ErrorChar, found.ErrorChar);
        EXPECT_EQ(d.EofChar, found.EofChar);
        EXPECT_EQ(d.EvtChar, found.EvtChar);
        EXPECT_EQ(d.wReserved1, found.wReserved1);
    }
}

// ---- Against the station ---------------------------------------------------------------------------

class ComPortTest : public ::testing::Test {
protected:
    Station station;
    Language en = english();

    void SetUp() override
    {
        ASSERT_EQ(station.error(), "");
        station.plug(1);
    }

    std::unique_ptr<SerialPort> openCom1()
    {
        OpenResult r = WinSerialPort::openName(QStringLiteral("COM1"), &en);
        EXPECT_TRUE(r.port) << r.reason.toStdString();
        return std::move(r.port);
    }

    // COM1's pseudo-terminal as the far end of the line.
    FarEnd farEnd()
    {
        return {[this](const Bytes& b) { station.send(1, b); },
                [this](std::size_t n) { return station.receive(1, n); },
                [](std::size_t written, std::size_t asked) {
                    // Wine's WriteFile on a pseudo-terminal has been seen to report 0 bytes written
                    // while all of them arrived; what arrived is checked on the far side in every case.
                    if (!(underWine() && written == 0)) {
                        EXPECT_EQ(written, asked);
                    }
                }};
    }
};

// A port keeps what the last program put on it: opening, and every setting after, put a line without
// flow control there whatever was found.
TEST_F(ComPortTest, FlowControlLeftByAnotherProgramIsCleared)
{
    const auto checked = [](const FlagCase& f) { return f.wineCarries || !underWine(); };
    DCB left{};
    {
        const HANDLE h = CreateFileW(L"\\\\.\\COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        left.DCBlength = sizeof left;
        ASSERT_TRUE(GetCommState(h, &left));
        left.BaudRate = 4800;
        left.ByteSize = 7;
        left.Parity = EVENPARITY;
        left.fParity = 1;
        left.StopBits = TWOSTOPBITS;
        putLeftoverFlags(left);
        EXPECT_TRUE(SetCommState(h, &left)) << GetLastError();
        CloseHandle(h);
    }
    {
        const HANDLE h = CreateFileW(L"\\\\.\\COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        DCB found{};
        found.DCBlength = sizeof found;
        const bool read = GetCommState(h, &found);
        CloseHandle(h);
        ASSERT_TRUE(read);
        for (const FlagCase& f : plainLineFlags) {
            if (checked(f)) {
                ASSERT_EQ(f.get(found), f.get(left)) << f.name << ": the next program finds what was left";
            }
        }
        std::map<std::string, int> seen = station.attrs(1);
        ASSERT_EQ(seen["crtscts"], 1);
        ASSERT_EQ(seen["ixon"], 1);
        ASSERT_EQ(seen["ixoff"], 1);
    }

    auto port = openCom1();
    ASSERT_TRUE(port);
    auto expectPlainLine = [&](const char* when) {
        SCOPED_TRACE(when);
        LineSettings s;
        ASSERT_TRUE(port->getSettings(s));
        const DCB d = withFlagWord(s.Flags);
        for (const FlagCase& f : plainLineFlags) {
            if (checked(f)) {
                EXPECT_EQ(f.get(d), f.want) << f.name;
            }
        }
        EXPECT_EQ(s.ByteSize, 8);
        EXPECT_EQ(s.StopBits, OneStopBit);
        std::map<std::string, int> seen = station.attrs(1);
        EXPECT_EQ(seen["crtscts"], 0);
        EXPECT_EQ(seen["ixon"], 0);
        EXPECT_EQ(seen["ixoff"], 0);
        EXPECT_EQ(seen["csize"], 8);
        EXPECT_EQ(seen["cstopb"], 0);
    };
    expectPlainLine("open");
    LineSettings atOpen;
    ASSERT_TRUE(port->getSettings(atOpen));
    EXPECT_EQ(atOpen.BaudRate, 4800u) << "the rate found stays until one is chosen";
    EXPECT_EQ(atOpen.Parity, 0);

    // A record read from such a port carries the leftovers in its flag word; only fParity counts.
    LineSettings s = line(9600, 0);
    s.Flags = flagWordOf(left);
    ASSERT_TRUE(port->setSettings(s));
    expectPlainLine("setting");
}

TEST_F(ComPortTest, OpensExclusivelyByItsSystemName)
{
    WinPortOpener opener;
    opener.useLanguage(en);
    EXPECT_FALSE(opener.describe(QStringLiteral("COM1")).isEmpty());
    EXPECT_EQ(opener.describe(QStringLiteral("COM77")), QString());

    OpenResult first = opener.open(QStringLiteral("COM1"));
    ASSERT_TRUE(first.port) << first.reason.toStdString();
    EXPECT_FALSE(first.port->gone());
    std::uint32_t errors = 99;
    CommStatus st;
    ASSERT_TRUE(first.port->poll(errors, st));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(st.cbInQue, 0u);

    OpenResult second = opener.open(QStringLiteral("COM1"));
    if (underWine()) {
        // Wine does not enforce share mode 0 on devices: a second open of the same port succeeds there.
        // Windows refuses it with ERROR_ACCESS_DENIED, which the branch below holds to.
        second.port.reset();
    } else {
        EXPECT_FALSE(second.port);
        EXPECT_EQ(second.failure.why, OpenProblem::InUse);
        EXPECT_EQ(second.reason, systemErrorText(ERROR_ACCESS_DENIED, &en));
    }
    // Closing lets go of the port.
    first.port.reset();
    EXPECT_TRUE(opener.open(QStringLiteral("COM1")).port);
}

// Every port the system has, by its name, past COM9 too, in number order: what the port dialog lists
// and `ports` prints. Wine has COM ports neither in SetupAPI nor with a friendly name: there the list
// comes from the registry's SERIALCOMM (and the DOS device names), and has every name the prefix maps,
// whether or not a pseudo-terminal stands behind it now (a plug changes nothing Wine lists).
TEST(WinPortListTest, EveryPortOfTheSystemByNameInNumberOrder)
{
    const std::vector<WinPortEntry> ports = presentWinPorts();
    QStringList names;
    for (const WinPortEntry& p : ports) {
        SCOPED_TRACE(p.name.toStdString());
        names << p.name;
        EXPECT_EQ(p.device, winPortDevice(p.name));
        EXPECT_FALSE(p.device.isEmpty());
        if (underWine()) {
            EXPECT_EQ(p.description, QString());
        }
    }
    // The names the system resolves, asked one by one; nothing else, and in number order.
    QStringList resolved;
    for (int n = 1; n <= 255; ++n)
        if (const QString name = QStringLiteral("COM%1").arg(n); !winPortDevice(name).isEmpty())
            resolved << name;
    EXPECT_EQ(names, resolved);
    if (underWine()) {
        for (int n = 1; n <= 12; ++n)
            EXPECT_TRUE(names.contains(QStringLiteral("COM%1").arg(n))) << n << " is mapped by the prefix";
        EXPECT_LT(names.indexOf("COM3"), names.indexOf("COM12"));
    }

    WinPortOpener opener;
    EXPECT_TRUE(opener.systemNames());
    EXPECT_EQ(opener.presentNames(), names);
    for (const WinPortEntry& p : ports)
        EXPECT_EQ(opener.describe(p.name), ShownBeside(p)) << p.name.toStdString();
    int absent = 1;
    while (names.contains(QStringLiteral("COM%1").arg(absent)))
        ++absent;
    EXPECT_EQ(opener.describe(QStringLiteral("COM%1").arg(absent)), QString());
    EXPECT_EQ(opener.describe(QStringLiteral("LPT1")), QString());
}

TEST_F(ComPortTest, PortWithoutDeviceFailsWithTheSystemsReason)
{
    // No COM20 on this system.
    const OpenResult none = WinSerialPort::openName(QStringLiteral("COM20"), &en);
    EXPECT_FALSE(none.port);
    EXPECT_EQ(none.failure.why, OpenProblem::NoDevice);
    EXPECT_EQ(none.failure.port, QStringLiteral("COM20"));
    EXPECT_EQ(none.reason, systemErrorText(ERROR_FILE_NOT_FOUND, &en));
    // COM4 is mapped to a link with nothing behind it. Wine opens such a name and then has no line
    // settings for it, so the port is no serial device; no port comes back in any case.
    const OpenResult missing = WinSerialPort::openName(QStringLiteral("COM4"), &en);
    EXPECT_FALSE(missing.port);
    EXPECT_FALSE(missing.reason.isEmpty());
    if (underWine()) {
        EXPECT_EQ(missing.failure.why, OpenProblem::NotSerial);
    }
}

TEST_F(ComPortTest, SettingsReachTheDeviceAndReadBack)
{
    auto port = openCom1();
    ASSERT_TRUE(port);
    const LineSettings cases[] = {
        line(19200, 0), line(9600, 1), line(4800, 2), line(2400, 0, TwoStopBits),
        line(1200, 2, TwoStopBits), line(600, 1), line(300, 0), line(115200, 0),
    };
    for (const LineSettings& c : cases) {
        SCOPED_TRACE(c.BaudRate);
        ASSERT_TRUE(port->setSettings(c));
        std::map<std::string, int> seen = station.attrs(1);
        EXPECT_EQ(seen["speed"], static_cast<int>(c.BaudRate));
        EXPECT_EQ(seen["ispeed"], static_cast<int>(c.BaudRate));
        EXPECT_EQ(seen["csize"], 8);
        EXPECT_EQ(seen["cstopb"], c.StopBits == TwoStopBits ? 1 : 0);

        LineSettings back;
        ASSERT_TRUE(port->getSettings(back));
        EXPECT_EQ(back.BaudRate, c.BaudRate);
        EXPECT_EQ(back.ByteSize, 8);
        EXPECT_EQ(back.StopBits, c.StopBits);
        if (underWine()) {
            // A pseudo-terminal drops the parity enable bit (as on Linux) but keeps the odd one, and Wine
            // reads the DCB back from it: none for none and even, while for odd Wine leaves the parity
            // byte as its stack had it.
            if (c.Parity != 1)
                EXPECT_EQ(back.Parity, 0);
        } else {
            EXPECT_EQ(back.Parity, c.Parity);
            EXPECT_EQ((back.Flags & fParityMask) != 0, c.Parity != 0);
        }
        // The rest of the flag word stays put from one read to the next.
        LineSettings again;
        ASSERT_TRUE(port->getSettings(again));
        EXPECT_EQ(again.Flags, back.Flags);
    }
}

// Read, change, write back: the XON/XOFF characters stay as the device had them, while the flow
// control that would use them goes.
TEST_F(ComPortTest, SettingsKeepTheDevicesXonXoffCharactersButNoFlowControl)
{
    station.ask("setattrs 1 ixoff=1 vstart=5");
    auto port = openCom1();
    ASSERT_TRUE(port);
    LineSettings s;
    ASSERT_TRUE(port->getSettings(s));
    s.BaudRate = 4800;
    s.Parity = 2;
    s.Flags |= fParityMask;
    ASSERT_TRUE(port->setSettings(s));
    std::map<std::string, int> seen = station.attrs(1);
    EXPECT_EQ(seen["speed"], 4800);
    EXPECT_EQ(seen["ixoff"], 0);
    EXPECT_EQ(seen["vstart"], 5);
}

TEST_F(ComPortTest, RefusedSettingsChangeNothing)
{
    auto port = openCom1();
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->setSettings(line(2400, 0)));
    LineSettings badRate = line(12345, 2);
    LineSettings badSize = line(9600, 2);
    badSize.ByteSize = 9;
    for (const LineSettings& bad : {badRate, badSize}) {
        SCOPED_TRACE(bad.BaudRate);
        EXPECT_FALSE(port->setSettings(bad));
        // Wine sets part of a refused rate on the device; the port puts the old settings back.
        EXPECT_EQ(station.attrs(1)["speed"], 2400);
        LineSettings back;
        ASSERT_TRUE(port->getSettings(back));
        EXPECT_EQ(back.BaudRate, 2400u);
        EXPECT_FALSE(port->gone());
    }
}

TEST_F(ComPortTest, ClosingPutsBackTheSettingsFoundAtOpen)
{
    station.ask("setattrs 1 ixoff=1");
    const std::map<std::string, int> atOpen = station.attrs(1);
    auto port = openCom1();
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->setSettings(line(1200, 1, TwoStopBits)));
    ASSERT_EQ(station.attrs(1)["speed"], 1200);
    ASSERT_EQ(station.attrs(1)["ixoff"], 0);
    port.reset();
    const std::map<std::string, int> after = station.attrs(1);
    EXPECT_EQ(after.at("speed"), atOpen.at("speed"));
    EXPECT_EQ(after.at("cstopb"), atOpen.at("cstopb"));
    EXPECT_EQ(after.at("ixoff"), 1) << "the flow control the open took off comes back";
}

TEST_F(ComPortTest, AllByteValuesBothWays)
{
    auto port = openCom1();
    ASSERT_TRUE(port);
    checkAllByteValuesBothWays(*port, farEnd());
}

TEST_F(ComPortTest, BytesWaitingReadingAndDiscard)
{
    auto port = openCom1();
    ASSERT_TRUE(port);
    checkWaitingReadingAndDiscard(*port, farEnd());
}

// A device that stops taking bytes (nobody reads the far end) must not hang a write for longer than
// twice its time on the wire plus half a second.
TEST_F(ComPortTest, WriteToAStuckDeviceReturns)
{
    auto port = openCom1();
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->setSettings(line(4000000, 0)));
    const Bytes lots(256 * 1024, 0x5A);  // 0.66 s on the wire, far more than the pseudo-terminal holds
    QElapsedTimer timer;
    timer.start();
    const std::size_t written = port->write(lots.data(), lots.size());
    EXPECT_LT(timer.elapsed(), 2 * 656 + 500 + 1500);
    EXPECT_LT(written, lots.size());
    EXPECT_FALSE(port->gone());
    const std::size_t arrived = station.receive(1, lots.size(), 5000).size();
    EXPECT_LT(arrived, lots.size());
    if (!underWine()) {  // see farEnd(): Wine may report 0 for what did arrive
        EXPECT_EQ(arrived, written);
    }
    const Bytes more = {1, 2, 3};
    farEnd().expectWritten(port->write(more.data(), more.size()), more.size());
    EXPECT_EQ(station.receive(1, 3), more);
}

// A few bytes fit any output queue: writeSome hands them over at once, and they arrive.
TEST_F(ComPortTest, WriteSomeHandsOverWhatTheQueueHasRoomFor)
{
    auto port = openCom1();
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->setSettings(line(9600, 0)));
    const Bytes few = {7, 8, 9};
    farEnd().expectWritten(port->writeSome(few.data(), few.size()), few.size());
    EXPECT_EQ(station.receive(1, 3), few);
    EXPECT_FALSE(port->gone());
}

// The far end goes away: the port says so on the next call that touches the device, lets go of it,
// and from then on every call returns at once; the port opens again once a device is back.
TEST_F(ComPortTest, HangUpIsAVanishedDevice)
{
    enum By { Poll, Write, WriteSome };
    for (const By by : {Poll, Write, WriteSome}) {
        SCOPED_TRACE(by);
        station.plug(1);
        auto port = openCom1();
        ASSERT_TRUE(port);
        ASSERT_TRUE(port->setSettings(line(9600, 0)));
        station.hangup(1);

        std::uint32_t errors = 0;
        CommStatus st;
        const Bytes data = {1, 2, 3};
        switch (by) {
        case Poll: EXPECT_FALSE(port->poll(errors, st)); break;
        case Write: EXPECT_EQ(port->write(data.data(), data.size()), 0u); break;
        case WriteSome: EXPECT_EQ(port->writeSome(data.data(), data.size()), 0u); break;
        }
        EXPECT_TRUE(port->gone());
        checkGonePortAnswersNothing(*port);

        station.plug(1);
        EXPECT_TRUE(openCom1());
    }
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/win_port.h"

#include "core/language.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <cwchar>
#include <vector>
// After serial_port.h: <windows.h> defines its flag names (CE_*, PURGE_*) as macros of the same values.
#include <windows.h>
#include <setupapi.h>

#ifndef ERROR_NO_SUCH_DEVICE  // not in MinGW-w64's winerror.h
#define ERROR_NO_SUCH_DEVICE 433L
#endif

namespace rt {

namespace {

// The DCB's flag word (fBinary, fParity, the flow-control bits, ...) follows DCBlength and BaudRate.
constexpr std::size_t FlagWordOffset = offsetof(DCB, BaudRate) + sizeof(DWORD);
static_assert(offsetof(DCB, wReserved) == FlagWordOffset + sizeof(DWORD), "DCB flag word is one DWORD");

std::uint32_t flagWord(const DCB& dcb)
{
    std::uint32_t flags = 0;
    std::memcpy(&flags, reinterpret_cast<const char*>(&dcb) + FlagWordOffset, sizeof flags);
    return flags;
}


HANDLE asHandle(void* h)
{
    return static_cast<HANDLE>(h);
}

LPCWSTR wide(const QString& s)
{
    return reinterpret_cast<LPCWSTR>(s.utf16());
}

// Bits a character takes on the wire: start, data, parity, stop (one and a half counts as two).
unsigned bitsPerChar(const DCB& dcb)
{
    const unsigned data = dcb.ByteSize >= 5 && dcb.ByteSize <= 8 ? dcb.ByteSize : 8;
    return 1 + data + (dcb.Parity != NOPARITY ? 1 : 0) + (dcb.StopBits == ONESTOPBIT ? 1 : 2);
}

QString formatSystemMessage(DWORD code, DWORD langId)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                       FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                   nullptr, code, langId, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    QString result;
    if (n > 0 && text)
        result = QString::fromWCharArray(text, static_cast<qsizetype>(n)).trimmed();
    if (text)
        LocalFree(text);
    return result;
}

} // namespace

QString systemErrorText(std::uint32_t code, const Language* lang)
{
    if (lang) {
        const DWORD langId = lang->IsEnglish == 1 ? MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)
                                                  : MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
        const QString text = formatSystemMessage(code, langId);
        if (!text.isEmpty())
            return text;
    }
    // Windows without messages in that language: its own.
    QString text = formatSystemMessage(code, 0);
    if (text.isEmpty())
        text = QStringLiteral("Windows error %1").arg(code);
    return text;
}

bool isDeviceGoneError(std::uint32_t code)
{
    switch (code) {
    case ERROR_ACCESS_DENIED:         // USB serial drivers after removal
    case ERROR_NOT_READY:             // a device that hung up
    case ERROR_BAD_COMMAND:           // serial drivers after surprise removal
    case ERROR_GEN_FAILURE:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NO_SUCH_DEVICE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
        return true;
    default:
        return false;
    }
}

OpenProblem winOpenProblem(std::uint32_t code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return OpenProblem::NoDevice;
    case ERROR_ACCESS_DENIED:  // what Windows answers for a COM port another program holds
    case ERROR_SHARING_VIOLATION:
        return OpenProblem::InUse;
    default:
        return isDeviceGoneError(code) ? OpenProblem::Missing : OpenProblem::Other;
    }
}

QString winDevicePath(const QString& name)
{
    return QStringLiteral("\\\\.\\") + name;
}

DCB lineDcb(const DCB& found, const LineSettings& line)
{
    DCB dcb = found;
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = line.BaudRate;
    dcb.ByteSize = line.ByteSize;
    dcb.Parity = line.Parity;
    dcb.StopBits = line.StopBits;
    // Every bit of the flag word is set here: a port keeps what the last program put on it, and
    // handshakes, XON/XOFF or fNull (which drops the 0x00 bytes the radio's replies hold) left from
    // there would stall or corrupt the exchange.
    dcb.fBinary = 1;
    dcb.fParity = line.Parity != NOPARITY && (line.Flags & fParityMask) != 0 ? 1 : 0;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fTXContinueOnXoff = 1;  // sending never waits on the receiving side
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = 0;  // a parity or framing error is reported by the poll, not by failing calls
    dcb.fDummy2 = 0;
    dcb.wReserved = 0;
    return dcb;
}

// ---------------------------------------------------------------------------------------------------

struct WinSerialPort::Saved {
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
};

WinSerialPort::WinSerialPort(void* handle, std::unique_ptr<Saved> saved)
    : handle_(handle), saved_(std::move(saved))
{
}

OpenResult WinSerialPort::openName(const QString& name, const Language* lang)
{
    auto failed = [&](std::uint32_t code, OpenProblem why) {
        OpenFailure failure;
        failure.why = why;
        failure.port = name;
        return OpenResult(nullptr, systemErrorText(code, lang), std::move(failure));
    };
    static const QRegularExpression portName(QStringLiteral("^COM[0-9]+$"));
    if (!portName.match(name).hasMatch())
        return failed(ERROR_FILE_NOT_FOUND, OpenProblem::NoDevice);

    // Exclusive (share mode 0), plain blocking I/O.
    const HANDLE h = CreateFileW(wide(winDevicePath(name)), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        return failed(err, winOpenProblem(err));
    }

    auto saved = std::make_unique<Saved>();
    saved->dcb.DCBlength = sizeof(DCB);
    if (!GetCommState(h, &saved->dcb) || !GetCommTimeouts(h, &saved->timeouts)) {
        const DWORD err = GetLastError();
        CloseHandle(h);
        // It opened, but has no line settings.
        return failed(err, isDeviceGoneError(err) ? OpenProblem::Missing : OpenProblem::NotSerial);
    }
    // 8N1 without flow control at the rate found, before anything is sent or read.
    LineSettings plain;
    plain.BaudRate = saved->dcb.BaudRate;
    plain.ByteSize = 8;
    plain.Parity = NOPARITY;
    plain.StopBits = ONESTOPBIT;
    DCB dcb = lineDcb(saved->dcb, plain);
    std::unique_ptr<WinSerialPort> port(new WinSerialPort(h, std::move(saved)));
    if (!SetCommState(h, &dcb)) {
        const DWORD err = GetLastError();
        // The destructor puts back what was found (a driver may have taken part) and closes the handle.
        return failed(err, isDeviceGoneError(err) ? OpenProblem::Missing : OpenProblem::Other);
    }
    port->adoptLine(dcb.BaudRate, bitsPerChar(dcb));
    COMMPROP props{};
    if (GetCommProperties(h, &props))
        port->txQueue_ = props.dwCurrentTxQueue;
    if (!port->setTimeouts(0)) {
        const DWORD err = GetLastError();
        return failed(err, OpenProblem::Other);  // the destructor closes the handle
    }
    return {std::move(port)};
}

WinSerialPort::~WinSerialPort()
{
    if (gone_)
        return;
    const HANDLE h = asHandle(handle_);
    SetCommState(h, &saved_->dcb);
    SetCommTimeouts(h, &saved_->timeouts);
    CloseHandle(h);
}

void WinSerialPort::adoptLine(std::uint32_t baudRate, unsigned bitsPerCharacter)
{
    rate_ = baudRate != 0 ? baudRate : 300;
    bitsPerChar_ = bitsPerCharacter;
}

// Reads return at once with what is waiting. A write of n bytes may take twice its time on the wire
// plus half a second; a device that takes longer is stuck, and the write returns with what it took.
bool WinSerialPort::setTimeouts(std::size_t writeBytes)
{
    const std::uint64_t wireMs = (std::uint64_t{writeBytes} * bitsPerChar_ * 1000 + rate_ - 1) / rate_;
    const DWORD writeMs = static_cast<DWORD>(std::min<std::uint64_t>(2 * wireMs + 500, MAXDWORD - 1));
    if (writeMs == writeTimeoutMs_)
        return true;
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = 0;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = writeMs;
    if (!SetCommTimeouts(asHandle(handle_), &t))
        return false;
    writeTimeoutMs_ = writeMs;
    return true;
}

bool WinSerialPort::vanished()
{
    if (!isDeviceGoneError(GetLastError()))
        return false;
    markGone();
    return true;
}

void WinSerialPort::markGone()
{
    if (gone_)
        return;
    gone_ = true;
    // Nothing can be put back on a device that is gone; let go of it now so it can come back.
    CloseHandle(asHandle(handle_));
    handle_ = INVALID_HANDLE_VALUE;
}

bool WinSerialPort::getSettings(LineSettings& out)
{
    if (gone_)
        return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(asHandle(handle_), &dcb)) {
        vanished();
        return false;
    }
    out.BaudRate = dcb.BaudRate;
    out.Flags = flagWord(dcb);
    out.ByteSize = dcb.ByteSize;
    out.Parity = dcb.Parity;
    out.StopBits = dcb.StopBits;
    return true;
}

bool WinSerialPort::setSettings(const LineSettings& in)
{
    if (gone_)
        return false;
    const HANDLE h = asHandle(handle_);
    DCB before{};
    before.DCBlength = sizeof before;
    if (!GetCommState(h, &before)) {
        vanished();
        return false;
    }
    DCB dcb = lineDcb(before, in);
    if (!SetCommState(h, &dcb)) {
        if (!vanished())
            SetCommState(h, &before);  // a driver may have taken part of what it refused
        return false;
    }
    // A driver may take a rate it cannot run and run another (Wine on a terminal without that rate):
    // the rate is what must have taken.
    DCB after{};
    after.DCBlength = sizeof after;
    if (!GetCommState(h, &after)) {
        vanished();
        return false;
    }
    if (after.BaudRate != dcb.BaudRate) {
        SetCommState(h, &before);
        return false;
    }
    adoptLine(dcb.BaudRate, bitsPerChar(dcb));
    return true;
}

void WinSerialPort::purge(std::uint32_t mask)
{
    if (gone_)
        return;
    const DWORD flags = mask & (PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    if (flags != 0 && !PurgeComm(asHandle(handle_), flags))
        vanished();
}

bool WinSerialPort::poll(std::uint32_t& errors, CommStatus& status)
{
    if (gone_)
        return false;
    DWORD flags = 0;
    COMSTAT stat{};
    if (!ClearCommError(asHandle(handle_), &flags, &stat)) {
        if (vanished())
            return false;
        flags = 0;
        stat = COMSTAT{};
    }
    errors = flags | heldErrors_;
    heldErrors_ = 0;
    status.cbInQue = stat.cbInQue;
    status.cbOutQue = stat.cbOutQue;
    return true;
}

std::size_t WinSerialPort::read(std::uint8_t* buffer, std::size_t n)
{
    std::size_t got = 0;
    while (!gone_ && got < n) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n - got, MAXDWORD));
        DWORD r = 0;
        if (!ReadFile(asHandle(handle_), buffer + got, ask, &r, nullptr)) {
            vanished();
            break;
        }
        got += r;
        if (r < ask)
            break;  // that was all that is waiting
    }
    return got;
}

std::size_t WinSerialPort::write(const std::uint8_t* data, std::size_t n)
{
    std::size_t done = 0;
    while (!gone_ && done < n) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n - done, 1 << 20));
        if (!setTimeouts(ask)) {
            vanished();
            break;
        }
        DWORD w = 0;
        const BOOL ok = WriteFile(asHandle(handle_), data + done, ask, &w, nullptr);
        done += w;
        if (!ok) {
            vanished();
            break;
        }
        if (w < ask)
            break;  // the time-out ran out: the device is stuck
    }
    return done;
}

// Plain blocking I/O has no write that returns at once: the bytes handed over are what the queue has
// room for, so a buffering driver takes them at once; a driver without a queue of its own (the bytes
// wait in the write itself) gets what the wire carries in about 20 ms.
std::size_t WinSerialPort::writeSome(const std::uint8_t* data, std::size_t n)
{
    if (gone_ || n == 0)
        return 0;
    DWORD flags = 0;
    COMSTAT stat{};
    if (!ClearCommError(asHandle(handle_), &flags, &stat)) {
        vanished();
        return 0;
    }
    heldErrors_ |= flags;
    std::size_t room = 0;
    if (txQueue_ > 0)
        room = txQueue_ > stat.cbOutQue ? txQueue_ - stat.cbOutQue : 0;
    else if (stat.cbOutQue == 0)
        room = std::max<std::size_t>(1, rate_ / bitsPerChar_ / 50);
    const std::size_t take = std::min(n, room);
    return take == 0 ? 0 : write(data, take);
}

// ---------------------------------------------------------------------------------------------------

OpenResult WinPortOpener::open(const QString& name)
{
    return WinSerialPort::openName(name, lang_);
}

QString WinPortOpener::describe(const QString& name)
{
    for (const WinPortEntry& p : presentWinPorts())
        if (p.name == name)
            return ShownBeside(p);
    return {};
}

QStringList WinPortOpener::presentNames()
{
    QStringList names;
    for (const WinPortEntry& p : presentWinPorts())
        names << p.name;
    return names;
}

QString WinPortOpener::presentPorts()
{
    QStringList lines;
    for (const WinPortEntry& p : presentWinPorts())
        lines << p.name + QLatin1Char('\t') + p.device + QLatin1Char('\t') + p.description;
    return lines.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------------------------------

QString winPortDevice(const QString& name)
{
    wchar_t target[1024];
    const DWORD n = QueryDosDeviceW(wide(name), target, static_cast<DWORD>(std::size(target)));
    if (n == 0)
        return {};
    // A list of strings ending in an empty one: the first is what the name stands for now.
    return QString::fromWCharArray(target);
}

namespace {

// Defined here rather than through <initguid.h>, which would define every GUID the headers name.
// The Ports device class {4D36E978-E325-11CE-BFC1-08002BE10318} (COM and LPT ports).
const GUID PortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
// GUID_DEVINTERFACE_COMPORT {86E0D1E0-8089-11D0-9CE4-08003E301F73}: also modems and other classes
// whose devices are COM ports.
const GUID ComPortInterface = {0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};

// A port name as the system gave it ("com3" from a careless driver is COM3); empty for what is no COMn.
QString comName(QString name)
{
    name = name.trimmed().toUpper();
    return ComNumber(name) > 0 ? name : QString();
}

// A string value of an open registry key; empty when it is missing or no string.
QString registryText(HKEY key, const wchar_t* value)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS
        || (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
        return {};
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');  // the stored text may lack its end
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) != ERROR_SUCCESS)
        return {};
    return QString::fromWCharArray(text.data());
}

QString friendlyName(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    DWORD size = 0;
    SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                           reinterpret_cast<PBYTE>(text.data()), size, nullptr))
        return {};
    return QString::fromWCharArray(text.data()).trimmed();
}

// The COM ports among the devices present of a class or with an interface; the name is the device
// key's PortName (an LPT port or a modem without one is left out).
std::vector<WinPortEntry> setupApiPorts(const GUID& guid, DWORD flags)
{
    std::vector<WinPortEntry> ports;
    const HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | flags);
    if (set == INVALID_HANDLE_VALUE)
        return ports;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const QString name = comName(registryText(key, L"PortName"));
        RegCloseKey(key);
        if (!name.isEmpty())
            ports.push_back({name, {}, friendlyName(set, device)});
    }
    SetupDiDestroyDeviceInfoList(set);
    return ports;
}

// The ports the serial drivers have registered: the values' data are the port names.
std::vector<WinPortEntry> serialCommPorts()
{
    std::vector<WinPortEntry> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key)
        != ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256];
        DWORD nameLength = static_cast<DWORD>(std::size(valueName));
        wchar_t data[64] = {};
        DWORD dataSize = sizeof data - sizeof(wchar_t);  // room for the end the data may lack
        DWORD type = 0;
        const LONG r = RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, reinterpret_cast<LPBYTE>(data),
                                     &dataSize);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS || type != REG_SZ)
            continue;  // not a port name (one too long for it is none either)
        if (const QString name = comName(QString::fromWCharArray(data)); !name.isEmpty())
            ports.push_back({name, {}, {}});
    }
    RegCloseKey(key);
    return ports;
}

// The names COM1 ... COM255 that the system's DOS device names hold, from one list of them all.
std::vector<WinPortEntry> dosDevicePorts()
{
    std::vector<wchar_t> all(1 << 16);
    DWORD n = 0;
    while ((n = QueryDosDeviceW(nullptr, all.data(), static_cast<DWORD>(all.size()))) == 0) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || all.size() >= (1u << 24))
            return {};
        all.resize(all.size() * 2);
    }
    std::vector<WinPortEntry> ports;
    // Strings one after another, each ending in a zero, the last followed by another.
    for (const wchar_t* at = all.data(); at < all.data() + n && *at != L'\0'; at += std::wcslen(at) + 1) {
        const QString name = QString::fromWCharArray(at);
        if (ComNumber(name) > 0)
            ports.push_back({name, {}, {}});
    }
    return ports;
}

} // namespace

std::vector<WinPortEntry> presentWinPorts()
{
    std::vector<WinPortEntry> ports = MergePortSources(
        {setupApiPorts(PortsClass, 0), setupApiPorts(ComPortInterface, DIGCF_DEVICEINTERFACE), serialCommPorts(),
         dosDevicePorts()});
    for (WinPortEntry& p : ports)
        p.device = winPortDevice(p.name);
    return ports;
}

} // namespace rt

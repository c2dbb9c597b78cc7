// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/wine_station.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <stdexcept>
#include <winsock2.h>

namespace rt::test {

// Winsock is started before anything can fail, so that the destructor's WSACleanup always has a
// matching WSAStartup, even after the early return. A failure is kept in error_ rather than
// thrown, so callers check error() before calling ask.
Station::Station() : socket_(INVALID_SOCKET)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const char* where = std::getenv("RADIOTOOL_STATION");
    if (!where) {
        error_ = "RADIOTOOL_STATION is not set: run this test through tests/serial/wine_com_station.py";
        return;
    }
    const QStringList parts = QString::fromLatin1(where).split(QLatin1Char(':'));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(parts.value(1).toUShort()));
    address.sin_addr.s_addr = inet_addr(parts.value(0).toLatin1().constData());
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    socket_ = s;
    // With this receive limit, a recv that waits more than 20 s fails, and that ends the read loop
    // in ask.
    DWORD limitMs = 20000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limitMs), sizeof limitMs);
    // socket_ was set before this check, so the destructor closes the socket even when connect
    // fails.
    if (s == INVALID_SOCKET || ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        error_ = std::string("cannot reach the station at ") + where;
}

Station::~Station()
{
    if (socket_ != INVALID_SOCKET)
        closesocket(static_cast<SOCKET>(socket_));
    WSACleanup();
}

// Returns the text after the first three characters. For example, "ok 0a1b" gives "0a1b", while a
// bare "ok" gives an empty string.
std::string Station::ask(const std::string& request)
{
    const SOCKET s = static_cast<SOCKET>(socket_);
    const std::string line = request + "\n";
    if (::send(s, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size()))
        throw std::runtime_error("station: send failed");
    std::string answer;
    char c = 0;
    // Reading one byte per recv consumes nothing past the newline. The loop also stops when recv
    // fails, times out or the peer closes, leaving whatever was read.
    while (::recv(s, &c, 1, 0) == 1 && c != '\n')
        answer += c;
    if (answer.rfind("ok", 0) != 0)
        throw std::runtime_error("station: " + request + " -> " + answer);
    return answer.size() > 3 ? answer.substr(3) : std::string();
}

// Each space-separated "name=value" of the answer becomes an entry. The value is the text after
// the first '=' as an int, or 0 if it is not a number. A repeated name keeps its last value.
std::map<std::string, int> Station::attrs(int com)
{
    std::map<std::string, int> out;
    for (const QString& pair : QString::fromStdString(ask("attrs " + std::to_string(com))).split(QLatin1Char(' ')))
        out[pair.section(QLatin1Char('='), 0, 0).toStdString()] = pair.section(QLatin1Char('='), 1).toInt();
    return out;
}

// The bytes go as hex text, so {0x01, 0xAB} on COM3 becomes the request "send 3 01ab".
void Station::send(int com, const Bytes& bytes)
{
    ask("send " + std::to_string(com) + " " +
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())).toHex().toStdString());
}

// Asks the station for n bytes of COMcom within ms milliseconds. The hex answer is decoded back
// into bytes.
Bytes Station::receive(int com, std::size_t n, int ms)
{
    const QByteArray got = QByteArray::fromHex(
        QByteArray::fromStdString(ask("recv " + std::to_string(com) + " " + std::to_string(n) + " " + std::to_string(ms))));
    return Bytes(got.begin(), got.end());
}

} // namespace rt::test

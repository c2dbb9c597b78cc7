// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/session_log.h"

#include "terminal/hex_text.h"

#include <cstdlib>

namespace rt {

namespace {

QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default:
            if (c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029)
                out += QStringLiteral("\\x%1").arg(static_cast<int>(c), c > 0xFF ? 4 : 2, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    return out;
}

} // namespace

QString SessionLog::Timestamp(const QDateTime& at)
{
    const QDateTime local = at.toLocalTime();
    const int offset = local.offsetFromUtc() / 60;  // minutes
    const int size = std::abs(offset);
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
           + QStringLiteral("%1%2:%3")
                 .arg(QLatin1Char(offset < 0 ? '-' : '+'))
                 .arg(size / 60, 2, 10, QLatin1Char('0'))
                 .arg(size % 60, 2, 10, QLatin1Char('0'));
}

QString SessionLog::FormatLine(const QDateTime& at, Direction direction, QByteArrayView bytes, const QString& text,
                              qsizetype count)
{
    const QString hex =
        BytesToHexText(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
    const QString label = direction == Direction::Received ? QStringLiteral("RX")
                          : direction == Direction::Sent   ? QStringLiteral("TX")
                                                           : QStringLiteral("DROP");
    return QStringLiteral("%1 %2 %3 | %4 | %5")
        .arg(Timestamp(at), label)
        .arg(count < 0 ? bytes.size() : count)
        .arg(hex.trimmed(), escaped(text));
}

QString SessionLog::FormatPortLine(const QDateTime& at, PortEvent event, const QString& port, const QString& line)
{
    const char* what = "opened";
    switch (event) {
    case PortEvent::Opened: break;
    case PortEvent::Settings: what = "settings"; break;
    case PortEvent::Closed: what = "closed"; break;
    case PortEvent::Lost: what = "lost"; break;
    case PortEvent::Back: what = "back"; break;
    }
    return QStringLiteral("%1 PORT %2 | %3 | %4").arg(Timestamp(at), QLatin1String(what), port, line);
}

bool SessionLog::start(const QString& path, const QString& firstLine, QString* reason)
{
    if (file_.isOpen())
        file_.close();
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        if (reason)
            *reason = file_.errorString();
        return false;
    }
    return putLine(firstLine, reason);
}

void SessionLog::stop(const QString& lastLine)
{
    if (!file_.isOpen())
        return;
    putLine(lastLine, nullptr);
    file_.close();
}

bool SessionLog::write(const QDateTime& at, Direction direction, QByteArrayView bytes, const QString& text,
                       QString* reason, qsizetype count)
{
    if (!file_.isOpen())
        return false;
    return putLine(FormatLine(at, direction, bytes, text, count), reason);
}

bool SessionLog::writePort(const QDateTime& at, PortEvent event, const QString& port, const QString& line,
                           QString* reason)
{
    if (!file_.isOpen())
        return false;
    return putLine(FormatPortLine(at, event, port, line), reason);
}

bool SessionLog::putLine(const QString& line, QString* reason)
{
    const QByteArray data = line.toUtf8() + '\n';
    if (file_.write(data) == data.size() && file_.flush())
        return true;
    if (reason)
        *reason = file_.errorString();
    file_.close();
    return false;
}

} // namespace rt

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal's session log: every chunk received and sent (and sent bytes a stop purged from the port)
// and what happened to the port, one line each, in a file the user chose.
#include "serial/link_view.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QString>

namespace rt {

class SessionLog {
public:
    // Dropped: bytes the port had taken, so logged as sent, that a stop purged from its buffer before
    // they reached the line.
    enum class Direction { Received, Sent, Dropped };

    SessionLog() = default;
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    bool isOn() const { return file_.isOpen(); }
    QString path() const { return file_.fileName(); }

    // Creates or empties the file and writes `firstLine`. False, with the system's reason, when it cannot.
    bool start(const QString& path, const QString& firstLine, QString* reason);
    // Writes `lastLine` and closes the file.
    void stop(const QString& lastLine);
    // One chunk as one line, handed to the system at once, so a crash or an unplugged device loses
    // nothing written before. False when the line could not be written: the log is closed then.
    // `count`: see FormatLine.
    bool write(const QDateTime& at, Direction direction, QByteArrayView bytes, const QString& text, QString* reason,
               qsizetype count = -1);
    // One port event as one line, handed to the system at once as a chunk is.
    bool writePort(const QDateTime& at, PortEvent event, const QString& port, const QString& line, QString* reason);

    // "2026-12-17T17:45:03.123+08:00 RX 5 | 48 65 6C 6C 6F | Hello": the time, direction (RX received,
    // TX sent, DROP sent but purged), byte count, the bytes in hexadecimal, the text with \\, \r, \n,
    // \t and other control characters written as escapes, so every chunk stays on its line.
    // The count is `count` when given: a drop may be larger than the bytes known of it.
    static QString FormatLine(const QDateTime& at, Direction direction, QByteArrayView bytes, const QString& text,
                              qsizetype count = -1);
    // "2026-12-17T17:45:03.123+08:00 PORT opened | COM1 (ttyUSB0) | 9600-N-1": the time, what happened
    // (opened, settings, closed, lost), the port, its line settings.
    static QString FormatPortLine(const QDateTime& at, PortEvent event, const QString& port, const QString& line);
    // ISO 8601 in local time to the millisecond, with the offset from UTC: a log read elsewhere, or
    // across a change to or from summer time, still says when.
    static QString Timestamp(const QDateTime& at);

private:
    bool putLine(const QString& line, QString* reason);

    QFile file_;
};

} // namespace rt

#pragma once
// The terminal's session log: every chunk received and sent (and sent bytes a stop purged from the port),
// one line each, in a file the user chose.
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

    // "2025-03-04 10:11:12.345 RX 5 | 48 65 6C 6C 6F | Hello": local time to the millisecond, direction
    // (RX received, TX sent, DROP sent but purged), byte count, the bytes in hexadecimal, the text with
    // \\, \r, \n, \t and other control characters written as escapes, so every chunk stays on its line.
    // The count is `count` when given: a drop may be larger than the bytes known of it.
    static QString FormatLine(const QDateTime& at, Direction direction, QByteArrayView bytes, const QString& text,
                              qsizetype count = -1);
    static QString Timestamp(const QDateTime& at);

private:
    bool putLine(const QString& line, QString* reason);

    QFile file_;
};

} // namespace rt

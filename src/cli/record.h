// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The record of a radio programmed by `apply`: one JSON line, or one CSV row, a radio.
#include "radio/fields.h"
#include "radio/param_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace rt::cli {

enum class Result { Ok, NotFound, Busy, VerifyFailed, Partial, Refused, PortLost, Interrupted };
const char* ResultName(Result r);

// Where a write that did not end stood: write steps by name (air_rate, identity, channel, serial).
struct WriteSteps {
    QStringList written;
    QStringList notConfirmed;
    QStringList notWritten;
};

struct RadioRecord {
    QDateTime time;  // when the radio's work ended
    QString port;
    QString device;
    QString usbSerial;  // empty: not known
    std::optional<SerialChoice> foundAt;
    std::optional<RadioParameters> before;
    std::optional<RadioParameters> after;
    std::optional<bool> verified;  // nothing: not read back
    Result result = Result::NotFound;
    QStringList failedFields;
    double seconds = 0;
    QString message;    // the last message, as a user of the window would have seen it
    QString stoppedAt;  // interrupted: the step it stood at
    std::optional<WriteSteps> steps;
};

// The time as ISO 8601 with milliseconds and the offset from UTC.
QString RecordTime(const QDateTime& t);

// One line, ending with a newline.
QByteArray RecordJsonLine(const RadioRecord& r);
QByteArray CsvHeader();
QByteArray RecordCsvRow(const RadioRecord& r);

} // namespace rt::cli

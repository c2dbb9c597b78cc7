// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/record.h"

#include "cli/json_out.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace rt::cli {

namespace {

// A missing parameter set becomes the JSON literal null. Otherwise the result is one line of ready
// JSON with the version under "radio_version", and the record embeds it as it is.
QByteArray ParametersJson(const std::optional<RadioParameters>& p)
{
    if (!p)
        return "null";
    OrderedObject o;
    AddRadioParameters(o, *p, "radio_version");
    return o.line();
}

// This is a compact JSON array of strings, and an empty list gives [], so failed_fields and the
// step lists are always arrays and never null.
QByteArray ListJson(const QStringList& items)
{
    return QJsonDocument(QJsonArray::fromStringList(items)).toJson(QJsonDocument::Compact);
}

// A CSV field: quoted when it holds a separator, a quote or a line break (RFC 4180).
QByteArray CsvField(const QString& text)
{
    QByteArray f = text.toUtf8();
    // Each quote inside the field is doubled before the whole is wrapped, so a"b becomes "a""b".
    if (f.contains(',') || f.contains('"') || f.contains('\n') || f.contains('\r'))
        f = '"' + f.replace("\"", "\"\"") + '"';
    return f;
}

// Five cells in the header's order: identity, channel, air rate, serial rate and parity. Without
// parameters it gives five empty cells, so the row keeps its column count.
QStringList CsvParameters(const std::optional<RadioParameters>& p)
{
    if (!p)
        return {{}, {}, {}, {}, {}};
    QString air;
    // A code past the end of AirRates is written as "code N" rather than indexing out of range; an
    // absent code leaves the cell empty.
    if (p->airRateCode)
        air = *p->airRateCode < AirRates.size() ? QString::number(AirRates[*p->airRateCode])
                                                 : QStringLiteral("code %1").arg(*p->airRateCode);
    return {p->identity ? IdText(*p->identity) : QString(),
            p->channel ? QString::number(*p->channel) : QString(), air,
            p->serialRate ? QString::number(SerialRate(*p->serialRate)) : QString(),
            p->parity ? ParityName(*p->parity) : QString()};
}

// Two decimals, so 3.14159 becomes "3.14".
QString Seconds(double s) { return QString::number(s, 'f', 2); }

} // namespace

const char* ResultName(Result r)
{
    switch (r) {
    case Result::Ok: return "ok";
    case Result::NotFound: return "not_found";
    case Result::Busy: return "busy";
    case Result::VerifyFailed: return "verify_failed";
    case Result::Partial: return "partial";
    case Result::Refused: return "refused";
    case Result::PortLost: return "port_lost";
    case Result::Interrupted: return "interrupted";
    }
    // Reached only for a value outside the enumerators, since the switch names all eight.
    return "not_found";
}

QString RecordTime(const QDateTime& t)
{
    // An offset of its own, so that the text carries it ("+08:00", "Z" at UTC).
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// OrderedObject keeps the keys in this order. An empty usb_serial and an unset verified become
// null, while stopped_at and steps appear only when set.
QByteArray RecordJsonLine(const RadioRecord& r)
{
    OrderedObject o;
    o.add("time", RecordTime(r.time));
    o.add("port", r.port);
    o.add("device", r.device);
    o.add("usb_serial", r.usbSerial.isEmpty() ? QJsonValue() : QJsonValue(r.usbSerial));
    o.add("found_at", r.foundAt ? FoundAtJson(*r.foundAt) : QByteArray("null"));
    o.add("before", ParametersJson(r.before));
    o.add("after", ParametersJson(r.after));
    o.add("verified", r.verified ? QJsonValue(*r.verified) : QJsonValue());
    o.add("result", QLatin1String(ResultName(r.result)));
    o.add("failed_fields", ListJson(r.failedFields));
    // Written as a bare number with two decimals, not as a string.
    o.add("seconds", QByteArray::number(r.seconds, 'f', 2));
    o.add("message", r.message);
    if (!r.stoppedAt.isEmpty())
        o.add("stopped_at", r.stoppedAt);
    if (r.steps) {
        // The steps object is assembled by hand so that its three keys keep this order.
        o.add("steps", "{\"written\": " + ListJson(r.steps->written) + ", \"not_confirmed\": " +
                           ListJson(r.steps->notConfirmed) + ", \"not_written\": " + ListJson(r.steps->notWritten) +
                           "}");
    }
    return o.line() + '\n';
}

QByteArray CsvHeader()
{
    return "time,port,device,usb_serial,found_serial_rate,found_parity,result,verified,failed_fields,seconds,"
           "before_identity,before_channel,before_air_rate,before_serial_rate,before_parity,"
           "after_identity,after_channel,after_air_rate,after_serial_rate,after_parity,message\r\n";
}

QByteArray RecordCsvRow(const RadioRecord& r)
{
    // These are the ten leading columns of CsvHeader. Failed fields are joined with ';' so they
    // stay in one cell, and an unset verified leaves the cell empty.
    QStringList cells{RecordTime(r.time), r.port, r.device, r.usbSerial,
                      r.foundAt ? QString::number(SerialRate(r.foundAt->baudIdx)) : QString(),
                      r.foundAt ? ParityName(r.foundAt->parityIdx) : QString(),
                      QLatin1String(ResultName(r.result)),
                      r.verified ? QLatin1String(*r.verified ? "true" : "false") : QString(),
                      r.failedFields.join(QLatin1Char(';')), Seconds(r.seconds)};
    // Ten cells plus five before, five after and the message make 21, the count of names in
    // CsvHeader.
    cells << CsvParameters(r.before) << CsvParameters(r.after) << r.message;
    QByteArrayList fields;
    for (const QString& c : cells)
        fields << CsvField(c);
    // Rows end with CRLF, as the header does.
    return fields.join(',') + "\r\n";
}

} // namespace rt::cli

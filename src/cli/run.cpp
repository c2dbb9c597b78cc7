// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/run.h"

#include "cli/apply.h"
#include "cli/json_out.h"
#include "cli/session.h"
#include "core/language.h"
#include "core/terminate_signal.h"
#include "core/text_out.h"
#include "serial/link.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <algorithm>
#include <array>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace rt::cli {

namespace {

// Live lines redraw themselves with terminal escapes; a Windows console shows them only once asked
// to, so there the lines come one a radio as each ends.
bool LiveLines(std::FILE* err)
{
#ifdef Q_OS_WIN
    Q_UNUSED(err);
    return false;
#else
    // True only when standard error is a terminal; piped or redirected output gets plain lines.
    return ::isatty(::fileno(err)) == 1;
#endif
}

void Print(std::FILE* f, const QString& text)
{
    WriteText(f, text);
}

void PrintBytes(std::FILE* f, const QByteArray& bytes)
{
    WriteUtf8(f, bytes);
}

} // namespace

// The version goes under "version" here, not "radio_version" as in a record, and "verified"
// appears only after a write.
QByteArray RadioJson(const RadioReport& r)
{
    const RadioParameters& p = r.radio;
    OrderedObject o;
    o.add("port", r.port);
    o.add("device", r.device);
    o.add("found_at", FoundAtJson(r.foundAt));
    AddRadioParameters(o, p, "version");
    if (r.verified)
        o.add("verified", *r.verified);
    return o.text();
}

// One labelled line per field, with each label picked by the language. Absent values fall back to
// empty text or zero, so every line is always printed.
QString RadioText(const RadioReport& r, const Language& lang)
{
    const RadioParameters& p = r.radio;
    auto line = [&](const char* en, const char* zh, const QString& value) {
        return lang.pick(QString::fromUtf8(en), QString::fromUtf8(zh)) + value + QLatin1Char('\n');
    };
    const QString bps = QStringLiteral(" bit/s");
    auto parityText = [&](std::uint8_t idx) {
        // An index above 2 is clamped to the last name, so the array is never read past its end.
        static const char* const zh[] = {"无", "奇", "偶"};
        return lang.pick(ParityName(idx), QString::fromUtf8(zh[std::min<std::uint8_t>(idx, 2)]));
    };
    QString text;
    // The device is shown in parentheses only when it is known and differs from the port name,
    // e.g. "COM1 (/dev/ttyUSB0)".
    text += line("Port:         ", "端口:     ", r.device.isEmpty() || r.device == r.port
                                                   ? r.port
                                                   : r.port + QStringLiteral(" (") + r.device + QLatin1Char(')'));
    text += line("Found at:     ", "检测于:   ",
                 QString::number(SerialRate(r.foundAt.baudIdx)) + bps + QStringLiteral(", ") + parityText(r.foundAt.parityIdx));
    // The version prints as two zero-padded hex digits, so 5 gives "05".
    text += line("Model:        ", "型号:     ",
                 QStringLiteral("%1 (code %2, version 0x%3)")
                     .arg(p.model.value_or(QString()))
                     .arg(p.modelCode.value_or(0))
                     .arg(p.radioVersion.value_or(0), 2, 16, QLatin1Char('0')));
    text += line("Identity:     ", "ID码:     ", p.identity ? IdText(*p.identity) : QString());
    text += line("Channel:      ", "信道号:   ", QString::number(p.channel.value_or(0)));
    const std::uint8_t air = p.airRateCode.value_or(0);
    text += line("Air rate:     ", "空中速率: ",
                 air < AirRates.size() ? QString::number(AirRates[air]) + bps
                                       : lang.pick(QStringLiteral("code %1 (off the list)"), QStringLiteral("代码 %1(不在列表中)")).arg(air));
    // An absent serial rate falls back to index 1, the same index open() starts the search at.
    text += line("Serial rate:  ", "串口速率: ", QString::number(SerialRate(p.serialRate.value_or(1))) + bps);
    text += line("Parity:       ", "校验:     ", parityText(p.parity.value_or(0)));
    if (r.verified)
        text += line("Verified:     ", "已校验:   ",
                     *r.verified ? lang.pick(QStringLiteral("yes"), QStringLiteral("是"))
                                 : lang.pick(QStringLiteral("no"), QStringLiteral("否")));
    return text;
}

// apply and ports need no session of their own. Every other command opens the port, reads the
// radio, and then saves, writes or just prints.
int Run(const Request& request, const Places& places, const Language& lang, std::FILE* out, std::FILE* err)
{
    if (request.command == Command::Apply)
        return RunApply(request, places, lang, err, LiveLines(err));
    if (request.command == Command::Ports) {
        const CommandLineAnswer a = ListPorts(places, request.json, lang);
        PrintBytes(out, a.out.toUtf8());
        Print(err, a.err);
        // When the answer sets no status, the command counts as done.
        return a.status.value_or(Done);
    }

    // The file is made before the port is touched: a place that cannot take it costs nothing.
    QSaveFile file(request.file);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // later on leaves an existing file as it was. Commands other than Save never open it.
    if (request.command == Command::Save && !file.open(QIODevice::WriteOnly)) {
        Print(err, lang.pick(QStringLiteral("%1: cannot write %2: %3\n"), QStringLiteral("%1: 无法写入 %2: %3\n"))
                       .arg(ProgramName, request.file, file.errorString()));
        return BadUsage;
    }

    TargetOpener opener(TargetOf(request.port), places);
    Session session(opener, lang, err);
    // Declared after the session, so it is destroyed first and its callback never reaches a
    // destroyed session.
    TerminateSignal terminate([&session] { session.interrupt(); });

    // A port that will not open ends with NoPort; a radio that cannot be read ends with
    // RadioFailed.
    if (!session.open())
        return NoPort;
    const QString device = opener.device();
    if (!session.read())
        return RadioFailed;
    // verified stays empty here; only a write sets it.
    RadioReport report{request.port, device, session.foundAt(), session.radio(), std::nullopt};

    switch (request.command) {
    case Command::Read:
        break;
    case Command::Save: {
        file.write(WriteParameterFile(report.radio));
        // A failed commit returns RadioFailed rather than BadUsage, since the radio was already
        // reached.
        if (!file.commit()) {
            Print(err, lang.pick(QStringLiteral("%1: cannot write %2: %3\n"), QStringLiteral("%1: 无法写入 %2: %3\n"))
                           .arg(ProgramName, request.file, file.errorString()));
            return RadioFailed;
        }
        Print(err, lang.pick(QStringLiteral("Saved %1.\n"), QStringLiteral("已保存 %1。\n")).arg(request.file));
        return Done;
    }
    case Command::Write: {
        const bool wrote = session.write(request.values, request.verify);
        if (!wrote)
            return RadioFailed;
        // The report is refreshed from the session, which after an unverified write holds the
        // values sent.
        report.radio = session.radio();
        report.verified = session.verified();
        break;
    }
    // Both commands returned earlier; they are listed so the switch covers every enumerator.
    case Command::Ports:
    case Command::Apply:
        break;
    }
    if (request.json)
        PrintBytes(out, RadioJson(report));
    else
        Print(out, RadioText(report, lang));
    return Done;
}

} // namespace rt::cli

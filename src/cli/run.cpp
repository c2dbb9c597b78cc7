#include "cli/run.h"

#include "cli/apply.h"
#include "cli/json_out.h"
#include "cli/session.h"
#include "core/language.h"
#include "core/terminate_signal.h"
#include "serial/link.h"
#include "serial/port_names.h"
#include "serial/port_users.h"
#include "serial/posix_port.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <unistd.h>

namespace rt::cli {

namespace {

void Print(std::FILE* f, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), f);
    std::fflush(f);
}

void PrintBytes(std::FILE* f, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), f);
    std::fflush(f);
}

// Who holds the device's lock file, read without taking or judging it further than the window does
// when it opens: a living process other than this one.
std::optional<PortHolder> LockHolder(const Places& places, const QString& device)
{
    const QFileInfo lock(places.lockDir + QLatin1Char('/') + lockFileName(device));
    if (!lock.isFile() || lock.isSymLink())
        return std::nullopt;
    QFile f(lock.filePath());
    if (!f.open(QIODevice::ReadOnly))
        return PortHolder{};
    const QByteArray text = f.read(128);
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.constData()), static_cast<std::size_t>(text.size()));
    const std::optional<qint64> pid = lockFilePid(bytes);
    if (!pid || *pid == QCoreApplication::applicationPid())
        return std::nullopt;
    const QString procPid = places.procDir + QLatin1Char('/') + QString::number(*pid);
    if (!QFileInfo::exists(procPid))
        return std::nullopt;  // a dead process's lock: the window takes the port
    QFile comm(procPid + QStringLiteral("/comm"));
    QString program;
    if (comm.open(QIODevice::ReadOnly))
        program = QString::fromLocal8Bit(comm.read(256)).trimmed();
    return PortHolder{*pid, program};
}

} // namespace

CommandLineAnswer ListPorts(const Places& places, bool json, const Language& lang)
{
    const QStringList devices = listSerialDevices(places.devDir, places.sysTtyDir);
    if (devices.isEmpty())
        return {NoPort, json ? QStringLiteral("[]\n") : QString(),
                lang.pick(QStringLiteral("No serial device is present.\n"), QStringLiteral("没有串口设备。\n"))};
    QByteArrayList objects;
    QString text;
    for (int i = 0; i < devices.size(); ++i) {
        const QString& path = devices.at(i);
        // Beyond COM9 a port is reached by its path only.
        const QString name = i < 9 ? SerialLink::portName(i + 1) : path;
        const QString description = describeSerialDevice(path, places.sysTtyDir);
        const QString real = QFileInfo(path).canonicalFilePath();
        std::vector<PortHolder> holders = findHolders(places.procDir, path);
        if (const std::optional<PortHolder> locked = LockHolder(places, real.isEmpty() ? path : real)) {
            if (std::none_of(holders.begin(), holders.end(), [&](const PortHolder& h) { return h.pid == locked->pid; }))
                holders.insert(holders.begin(), *locked);
        }
        QJsonArray heldBy;
        QStringList heldText;
        for (const PortHolder& h : holders) {
            heldBy.append(QJsonObject{{QStringLiteral("pid"), h.pid == 0 ? QJsonValue() : QJsonValue(h.pid)},
                                      {QStringLiteral("program"), h.program.isEmpty() ? QJsonValue() : h.program}});
            if (h.pid == 0)
                heldText << lang.pick(QStringLiteral("another program"), QStringLiteral("其他程序"));
            else if (h.program.isEmpty())
                heldText << QStringLiteral("pid %1").arg(h.pid);
            else
                heldText << QStringLiteral("%1 (pid %2)").arg(h.program).arg(h.pid);
        }
        OrderedObject o;
        o.add("port", name);
        o.add("device", path);
        o.add("description", description);
        const QString usbSerial = usbSerialNumber(path, places.sysTtyDir);
        o.add("usb_serial", usbSerial.isEmpty() ? QJsonValue() : QJsonValue(usbSerial));
        o.add("holders", QJsonDocument(heldBy).toJson(QJsonDocument::Compact));
        objects << o.text().trimmed().replace("\n", "\n    ");
        text += name + QStringLiteral("  ") + path;
        if (!description.isEmpty())
            text += QStringLiteral("  ") + description;
        if (!usbSerial.isEmpty())
            text += lang.pick(QStringLiteral("  serial %1"), QStringLiteral("  序列号 %1")).arg(usbSerial);
        if (!heldText.isEmpty())
            text += lang.pick(QStringLiteral("  (in use by %1)"), QStringLiteral("  (正被 %1 占用)"))
                        .arg(heldText.join(QStringLiteral(", ")));
        text += QLatin1Char('\n');
    }
    if (!json)
        return {Done, text, {}};
    return {Done, QString::fromUtf8("[\n    " + objects.join(",\n    ") + "\n]\n"), {}};
}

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

QString RadioText(const RadioReport& r, const Language& lang)
{
    const RadioParameters& p = r.radio;
    auto line = [&](const char* en, const char* zh, const QString& value) {
        return lang.pick(QString::fromUtf8(en), QString::fromUtf8(zh)) + value + QLatin1Char('\n');
    };
    const QString bps = QStringLiteral(" bit/s");
    auto parityText = [&](std::uint8_t idx) {
        static const char* const zh[] = {"无", "奇", "偶"};
        return lang.pick(ParityName(idx), QString::fromUtf8(zh[std::min<std::uint8_t>(idx, 2)]));
    };
    QString text;
    text += line("Port:         ", "端口:     ", r.device.isEmpty() || r.device == r.port
                                                   ? r.port
                                                   : r.port + QStringLiteral(" (") + r.device + QLatin1Char(')'));
    text += line("Found at:     ", "检测于:   ",
                 QString::number(SerialRate(r.foundAt.baudIdx)) + bps + QStringLiteral(", ") + parityText(r.foundAt.parityIdx));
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
    text += line("Serial rate:  ", "串口速率: ", QString::number(SerialRate(p.serialRate.value_or(1))) + bps);
    text += line("Parity:       ", "校验:     ", parityText(p.parity.value_or(0)));
    if (r.verified)
        text += line("Verified:     ", "已校验:   ",
                     *r.verified ? lang.pick(QStringLiteral("yes"), QStringLiteral("是"))
                                 : lang.pick(QStringLiteral("no"), QStringLiteral("否")));
    return text;
}

int Run(const Request& request, const Places& places, const Language& lang, std::FILE* out, std::FILE* err)
{
    if (request.command == Command::Apply)
        return RunApply(request, places, lang, err, ::isatty(::fileno(err)) == 1);
    if (request.command == Command::Ports) {
        const CommandLineAnswer a = ListPorts(places, request.json, lang);
        PrintBytes(out, a.out.toUtf8());
        Print(err, a.err);
        return a.status.value_or(Done);
    }

    // The file is made before the port is touched: a place that cannot take it costs nothing.
    QSaveFile file(request.file);
    if (request.command == Command::Save && !file.open(QIODevice::WriteOnly)) {
        Print(err, lang.pick(QStringLiteral("%1: cannot write %2: %3\n"), QStringLiteral("%1: 无法写入 %2: %3\n"))
                       .arg(ProgramName, request.file, file.errorString()));
        return BadUsage;
    }

    PosixPortOpener system(places.devDir, places.sysTtyDir, places.lockDir, places.procDir);
    TargetOpener opener(system, TargetOf(request.port), places.devDir, places.sysTtyDir, places.lockDir, places.procDir);
    Session session(opener, lang, err);
    TerminateSignal terminate([&session] { session.interrupt(); });

    if (!session.open())
        return NoPort;
    const QString device = opener.device();
    if (!session.read())
        return RadioFailed;
    RadioReport report{request.port, device, session.foundAt(), session.radio(), std::nullopt};

    switch (request.command) {
    case Command::Read:
        break;
    case Command::Save: {
        file.write(WriteParameterFile(report.radio));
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
        report.radio = session.radio();
        report.verified = session.verified();
        break;
    }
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

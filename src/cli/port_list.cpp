// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/port_list.h"

#include "cli/json_out.h"
#include "cli/run.h"
#include "core/language.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace rt::cli {

CommandLineAnswer PortListAnswer(const std::vector<ListedPort>& ports, bool json, const Language& lang)
{
    // An empty list gives status 3, an empty JSON array as output when JSON is asked for, and the
    // message in the answer's last field.
    if (ports.empty())
        return {NoPort, json ? QStringLiteral("[]\n") : QString(),
                lang.pick(QStringLiteral("No serial device is present.\n"), QStringLiteral("没有串口设备。\n"))};
    QByteArrayList objects;
    QString text;
    for (const ListedPort& p : ports) {
        QJsonArray heldBy;
        QStringList heldText;
        for (const PortHolder& h : p.holders) {
            // A pid of 0 means the holder is unknown: null in JSON and "another program" in text;
            // an empty program name is likewise null.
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
        o.add("port", p.port);
        o.add("device", p.device);
        o.add("description", p.description);
        o.add("usb_serial", p.usbSerial.isEmpty() ? QJsonValue() : QJsonValue(p.usbSerial));
        // The holders array goes in as raw compact JSON text, not as a quoted string.
        o.add("holders", QJsonDocument(heldBy).toJson(QJsonDocument::Compact));
        // text() yields an object indented four spaces; trimming drops its final newline and each
        // inner line gains four more spaces, so the object nests inside the top-level array.
        objects << o.text().trimmed().replace("\n", "\n    ");
        text += p.port + QStringLiteral("  ") + p.device;
        if (!p.description.isEmpty())
            text += QStringLiteral("  ") + p.description;
        if (!p.usbSerial.isEmpty())
            text += lang.pick(QStringLiteral("  serial %1"), QStringLiteral("  序列号 %1")).arg(p.usbSerial);
        if (!heldText.isEmpty())
            text += lang.pick(QStringLiteral("  (in use by %1)"), QStringLiteral("  (正被 %1 占用)"))
                        .arg(heldText.join(QStringLiteral(", ")));
        text += QLatin1Char('\n');
    }
    // Text and JSON are both built for every port; only the one asked for is returned.
    if (!json)
        return {Done, text, {}};
    return {Done, QString::fromUtf8("[\n    " + objects.join(",\n    ") + "\n]\n"), {}};
}

CommandLineAnswer ListPorts(const Places& places, bool json, const Language& lang)
{
    return PortListAnswer(PresentPorts(places), json, lang);
}

} // namespace rt::cli

// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/port_adapters.h"

#include "core/language.h"
#include "serial/link.h"
#include "serial/serial_port.h"

namespace rt {

QStringList PresentAdapters(PortOpener& opener)
{
    QStringList keys;
    for (int n = 1; n <= ListedPorts; ++n)
        keys << opener.adapterKey(SerialLink::portName(n));
    return keys;
}

QString NowNamed(PortOpener& opener, int comNo)
{
    const QString name = SerialLink::portName(comNo);
    const QString described = opener.describe(name);
    const QString device = opener.deviceName(name);
    // describe says "ttyUSB1 - FT232R USB UART": in a sentence the kind goes in brackets.
    const QString dash = device + QStringLiteral(" - ");
    if (!device.isEmpty() && described.startsWith(dash) && described.size() > dash.size())
        return device + QStringLiteral(" (") + described.mid(dash.size()) + QLatin1Char(')');
    return described;
}

QString AdapterMovedNote(PortOpener& opener, const Language& lang, int comNo, const QString& chosen,
                         const QStringList& adapters)
{
    if (chosen.isEmpty() || comNo < 1 || comNo > adapters.size() || adapters.at(comNo - 1) == chosen)
        return {};
    const QString name = SerialLink::portName(comNo);
    const int movedTo = static_cast<int>(adapters.indexOf(chosen)) + 1;
    const QString now = adapters.at(comNo - 1).isEmpty() ? QString() : NowNamed(opener, comNo);
    if (now.isEmpty() && movedTo == 0)
        return {};
    const QString first = now.isEmpty()
                              ? lang.pick(QStringLiteral("%1 names no device now").arg(name),
                                          QStringLiteral("%1 现在没有设备").arg(name))
                              : lang.pick(QStringLiteral("%1 is now %2").arg(name, now),
                                          QStringLiteral("%1 现在是 %2").arg(name, now));
    const QString second = movedTo == 0
                               ? lang.pick(QStringLiteral("the adapter chosen before is not present"),
                                           QStringLiteral("之前选择的适配器未接入"))
                               : lang.pick(QStringLiteral("the adapter chosen before is now %1")
                                               .arg(SerialLink::portName(movedTo)),
                                           QStringLiteral("之前选择的适配器现在是 %1").arg(SerialLink::portName(movedTo)));
    return first + lang.pick(QStringLiteral("; "), QStringLiteral("；")) + second;
}

} // namespace rt

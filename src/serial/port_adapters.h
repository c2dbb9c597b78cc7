// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>

namespace rt {

class PortOpener;
struct Language;

// The port names the dialog lists: COM1 ... COM9.
inline constexpr int ListedPorts = 9;

// The adapter behind each of COM1 ... COM9 now (PortOpener::adapterKey), empty where none stands.
QStringList PresentAdapters(PortOpener& opener);

// What COMn names now as the user knows it: "ttyUSB1 (FT232R USB UART)", or what describe says where it
// does not take that form; empty when it names nothing.
QString NowNamed(PortOpener& opener, int comNo);

// When COMn, chosen while it named the adapter `chosen`, now names another one, says what it names and
// where the chosen one went: "COM1 is now ttyUSB1 (FT232R USB UART); the adapter chosen before is now
// COM2" (or "... is not present"). Empty when it names that adapter still, when nothing was chosen, and
// when COMn names nothing and the chosen adapter is not present either (the list shows that already).
// `adapters` is what PresentAdapters gives now.
QString AdapterMovedNote(PortOpener& opener, const Language& lang, int comNo, const QString& chosen,
                         const QStringList& adapters);

} // namespace rt

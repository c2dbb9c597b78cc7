// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace rt {

class PortOpener;

// The highest number Windows gives a COM port.
inline constexpr int HighestComNumber = 255;

// n of "COMn", n = 1 ... 255, spelled as the system spells its port names (no leading zero); 0 for
// anything else.
int ComNumber(const QString& name);

// Puts `names` in the order of their numbers (names without one last, as they were).
void SortByNumber(QStringList& names);
// Puts `name` into `names`, which are in number order, unless it is there already.
void InsertByNumber(QStringList& names, const QString& name);

// A port the system has under its own name (Windows), as the port dialog and `ports` show it.
struct WinPortEntry {
    QString name;         // "COM3"
    QString device;       // what the name stands for (\Device\Serial2); empty when the system does not say
    QString description;  // the system's name for the adapter ("USB-SERIAL CH340 (COM3)"); empty when none
};

// The ports that several sources know, in number order, each name once: what the first source that
// has it says, with what it leaves empty taken from the next. Names that are no COMn are left out.
std::vector<WinPortEntry> MergePortSources(const std::vector<std::vector<WinPortEntry>>& sources);

// What the port list shows beside a port of the system: its description without the name it ends
// with ("USB-SERIAL CH340 (COM3)" -> "USB-SERIAL CH340"), else its device.
QString ShownBeside(const WinPortEntry& entry);

// The names the probe tries, in its order: COM1 ... COM8 where the program names the ports, every
// port present (in number order) where the system does.
QStringList ProbeOrder(PortOpener& opener);
// Where an adapter that went away is looked for when it comes back: COM1 ... COM9, or every port present.
QStringList LookedAtNames(PortOpener& opener);

} // namespace rt

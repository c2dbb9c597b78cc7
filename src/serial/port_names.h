#pragma once
#include <QString>
#include <QStringList>

namespace rt {

// The serial devices present now under devDir, as paths in devDir, in the order COM1, COM2, ... take
// them: ttyUSB*, ttyACM*, ttyAMA*, then the ttyS* with a UART behind them (sysTtyDir/ttySn/type not 0),
// each group in numeric order. Links to character devices count like the devices.
QStringList listSerialDevices(const QString& devDir, const QString& sysTtyDir);

// The device that "COMn" (n = 1 ... 9) stands for in `devices`; empty for any other name or a missing entry.
QString deviceForPortName(const QString& name, const QStringList& devices);

} // namespace rt

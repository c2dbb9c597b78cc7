// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>

namespace rt {

// The serial devices present now under devDir, as paths in devDir, in the order COM1, COM2, ... take
// them. A device is what the kernel lists in sysTtyDir with a `device` link (ttyS* only with a UART
// behind it, sysTtyDir/ttySn/type not 0), and rfcomm* (Bluetooth serial ports, which have no such
// link); an entry of devDir that is a link to a character device and is named like a serial device
// counts like one, unless it leads to a device listed under its own name or to a tty the kernel
// knows as no serial device. Order: USB serial adapters (ttyUSB*, then other USB names such as
// ttyCH343USB* or ttyXRUSB*), ttyACM*, ttyAMA*, then the rest by name; numeric within each name.
QStringList listSerialDevices(const QString& devDir, const QString& sysTtyDir);

// The device that "COMn" (n = 1 ... 9) stands for in `devices`; empty for any other name or a missing entry.
QString deviceForPortName(const QString& name, const QStringList& devices);

// How the user knows the device at `path`: its name and what it is, from sysfs: the USB product (and
// interface) string, a UART's type, or the driver ("ttyUSB0 - FT232R USB UART", "ttyS0 - 16550A");
// a link that sysfs says nothing about shows where it leads ("ttyUSB0 -> /dev/pts/3").
QString describeSerialDevice(const QString& path, const QString& sysTtyDir);

// The serial number of the USB device behind the tty at `path` (through a link, where it leads), as
// sysfs has it; empty where there is none (not USB, or the adapter has no serial number).
QString usbSerialNumber(const QString& path, const QString& sysTtyDir);

// What tells the adapter at `path` from every other, across replugs and renumbering: its name in
// devDir/serial/by-id ("by-id:usb-FTDI_FT232R_A50285BI-if00-port0"), else its USB serial number
// ("usb-serial:A50285BI"), else the device it leads to ("device:/dev/ttyS0"). Empty for no path.
QString adapterIdentity(const QString& path, const QString& devDir, const QString& sysTtyDir);

} // namespace rt

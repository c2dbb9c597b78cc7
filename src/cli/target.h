// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "serial/link.h"

#include <QString>
#include <memory>

namespace rt::cli {

// Where a POSIX system keeps what the program looks at; tests put their own trees here.
struct Places {
    QString devDir = QStringLiteral("/dev");
    QString sysTtyDir = QStringLiteral("/sys/class/tty");
    QString lockDir = QStringLiteral("/run/lock");
    QString procDir = QStringLiteral("/proc");
};

// How the port to work on is reached: "COMn" as the window numbers the ports (on Windows the
// system's own names, COM1 ... COM255), or a device path (POSIX only).
struct PortTarget {
    QString given;   // as the user wrote it
    int comNo = 0;   // n of COMn; 0 for a path
    QString path;    // a path: the device
};
PortTarget TargetOf(const QString& port);

// Opens the one port the run works on, under the name the link asks for; every other name has no
// device, so the engine's look for a free port cannot wander to another one.
class TargetOpener : public PortOpener {
public:
    // `places`: where "COMn" is looked up and who holds a path (POSIX).
    TargetOpener(PortTarget target, const Places& places);
    ~TargetOpener() override;
    // The name the link opens the target by: its own COMn, or COM1 for a device path.
    QString linkName() const { return SerialLink::portName(target_.comNo >= 1 ? target_.comNo : 1); }
    OpenResult open(const QString& name) override;
    QString describe(const QString& name) override;
    QString deviceName(const QString& name) override;
    void useLanguage(const Language& lang) override
    {
        lang_ = &lang;
        system_->useLanguage(lang);
    }
    // The device behind the target now: for "COMn" the entry of the device folder the port list
    // names (on Windows what the system says the name stands for), for a path the device it leads to.
    QString device();
    // The USB serial number of the adapter behind the target, where the system says; else empty.
    QString usbSerial();
    // The port as the user knows it: "COM1 (ttyUSB0)", or the path given; on Windows "COM12".
    QString label();
    // Why the last open failed; None after one that worked.
    OpenProblem lastProblem() const { return lastProblem_; }

private:
    std::unique_ptr<PortOpener> system_;
    PortTarget target_;
    Places places_;
    const Language* lang_ = nullptr;
    OpenProblem lastProblem_ = OpenProblem::None;
};

} // namespace rt::cli

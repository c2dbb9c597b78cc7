#pragma once
#include "serial/link.h"

#include <QString>

namespace rt::cli {

// How the port to work on is reached: "COMn" as the window numbers the ports, or a device path.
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
    // devDir and sysTtyDir: where "COMn" is looked up; lockDir and procDir: who holds a path.
    TargetOpener(PortOpener& system, PortTarget target, QString devDir, QString sysTtyDir, QString lockDir,
                 QString procDir);
    QString linkName() const { return SerialLink::portName(target_.comNo > 0 ? target_.comNo : 1); }
    OpenResult open(const QString& name) override;
    QString describe(const QString& name) override;
    QString deviceName(const QString& name) override;
    // The device behind the target now: for "COMn" the entry of the device folder the port list
    // names, for a path the device it leads to.
    QString device();
    // The port as the user knows it: "COM1 (ttyUSB0)", or the path given.
    QString label();
    // Why the last open failed; None after one that worked.
    OpenProblem lastProblem() const { return lastProblem_; }

private:
    PortOpener& system_;
    PortTarget target_;
    QString devDir_;
    QString sysTtyDir_;
    QString lockDir_;
    QString procDir_;
    OpenProblem lastProblem_ = OpenProblem::None;
};

} // namespace rt::cli

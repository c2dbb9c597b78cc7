// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "serial/serial_port.h"
#include "sim/sim_port.h"
#include "sim/simulated_radio.h"

#include <QTimer>
#include <memory>

namespace rt {

class WallClock;

// The demo's ports: COM1 is a simulated radio waiting at 4800 bit/s with even parity, which the search
// reaches on its sixth try, and the line runs on the wall clock: bytes take their real wire time.
// Beyond the radio, an answering station returns whatever the terminal sends.
class DemoOpener : public PortOpener {
public:
    // `lineErrors`: the share of the bytes from the radio that arrive damaged, with a parity or
    // framing error (0: none).
    explicit DemoOpener(double lineErrors = 0);
    ~DemoOpener() override;

    OpenResult open(const QString& name) override;
    QString describe(const QString& name) override;
    bool simulated() const override { return true; }

    // The radio COM1 leads to, as it starts.
    static sim::RadioConfig DemoRadio();

private:
    sim::SimulatedRadio radio_;
    sim::SimOpener sims_;
    std::shared_ptr<sim::SimLine> line_;
    std::shared_ptr<WallClock> clock_;
    QTimer pump_;
};

} // namespace rt

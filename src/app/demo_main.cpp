// SPDX-License-Identifier: GPL-3.0-or-later
// radiotool-demo: the program with COM1 bound to a simulated radio, so every feature can be tried
// without hardware (see DemoOpener).
#include "app/command_line.h"
#include "app/demo_opener.h"
#include "app/run_program.h"

#include <cstdio>
#include <memory>

namespace {

// A share of bytes: a number from 0 to 1.
QString shareProblem(const QString& value)
{
    bool ok = false;
    const double share = value.toDouble(&ok);
    if (ok && share >= 0 && share <= 1)
        return {};
    return QStringLiteral("--line-errors takes a share of the bytes from 0 to 1, not '%1'.").arg(value);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList values;
    if (const auto status = rt::ReadWindowCommandLine(
            argc, argv, QStringLiteral("radiotool-demo"),
            QStringLiteral("radiotool with COM1 bound to a simulated radio (4800 bit/s, even parity) whose far\n"
                           "station answers what the terminal sends, to try every feature without hardware."),
            {{QStringLiteral("line-errors"), QStringLiteral("share"),
              QStringLiteral("Share of the bytes from the radio that arrive damaged, with a parity or framing "
                             "error, as on a bad cable (0 to 1, e.g. 0.01; 0 by default). The link monitor "
                             "(radio menu) shows them."),
              shareProblem}},
            &values))
        return *status;
    const double lineErrors = values.value(0).isEmpty() ? 0.0 : values.value(0).toDouble();
    std::fprintf(stderr, "radiotool-demo: COM1 is a simulated radio at 4800 bit/s, even parity; "
                         "its far station answers what the terminal sends.\n");
    if (lineErrors > 0)
        std::fprintf(stderr, "radiotool-demo: %g of the bytes from the radio arrive with a line error.\n", lineErrors);
    return rt::RunProgram(argc, argv, [lineErrors] { return std::make_unique<rt::DemoOpener>(lineErrors); });
}

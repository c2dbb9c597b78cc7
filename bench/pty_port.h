// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// COM1 on a pseudo-terminal for a benchmark: the POSIX backend opens the slave as the first serial
// device of a private device folder, and the bench plays the far end on the master (non-blocking).
#include "serial/posix_port.h"

#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <stdlib.h>
#include <unistd.h>

namespace bench {

struct PtyPort {
    int master = -1;
    QString slave;  // the slave's path
    QTemporaryDir dev, sys, lock;
    std::unique_ptr<rt::PosixPortOpener> opener;

    // False, with the reason printed, when the pseudo-terminal or the folder could not be made.
    bool make()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            std::perror("posix_openpt");
            return false;
        }
        slave = QString::fromLocal8Bit(ptsname(master));
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        if (!dev.isValid() || !sys.isValid() || !lock.isValid() ||
            symlink(slave.toLocal8Bit().constData(),
                    dev.filePath(QStringLiteral("ttyUSB0")).toLocal8Bit().constData()) != 0) {
            std::perror("device folder");
            return false;
        }
        opener = std::make_unique<rt::PosixPortOpener>(dev.path(), sys.path(), lock.path());
        return true;
    }
};

} // namespace bench

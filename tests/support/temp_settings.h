// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/settings.h"

#include <QTemporaryDir>

namespace rt::test {

// A settings file of the test's own, removed with it; the user's settings are never touched.
struct TempSettings {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("radiotool.ini"))};
};

} // namespace rt::test

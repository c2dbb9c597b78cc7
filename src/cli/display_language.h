// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QtGlobal>

namespace rt::cli {

#ifdef Q_OS_WIN
// True when the user's display language (the one Windows shows its own texts in) is Chinese.
bool UserInterfaceIsChinese();
#endif

} // namespace rt::cli

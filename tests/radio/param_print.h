// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "radio/param_file.h"

#include <ostream>

namespace rt {
// Failures show the parameters as the file that holds them.
inline void PrintTo(const RadioParameters& p, std::ostream* os) { *os << WriteParameterFile(p).toStdString(); }
} // namespace rt

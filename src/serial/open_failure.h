// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace rt {

struct Language;
struct OpenResult;

// Why an open failed, in the language of the run: the device, what stood in the way and, where the
// user can do something about it, what.
QString OpenFailureText(const OpenResult& result, const Language& lang);

} // namespace rt

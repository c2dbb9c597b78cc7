// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "cli/command.h"
#include "cli/run.h"

#include <cstdio>

namespace rt {
struct Language;
}

namespace rt::cli {

// `apply`: the parameter file on the radios of every port listed, all at once on the caller's event
// loop (one engine and one link per port, each with its own timers). A record a radio goes to the log
// and CSV files as it ends; progress goes to `err`, a live line a port when `live`. Returns the status.
int RunApply(const Request& request, const Places& places, const Language& lang, std::FILE* err, bool live);

} // namespace rt::cli

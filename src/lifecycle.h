// The two runs that follow the command line: the one-shot collection, which
// prints a single live snapshot, and the dashboard run (core, loopback server,
// window or browser, orderly shutdown). Usage errors leave them as UsageError.
#pragma once

#include "cli.h"

namespace corvane {

int run_collect_once();
int run_dashboard(const CommandLine& options);

}  // namespace corvane

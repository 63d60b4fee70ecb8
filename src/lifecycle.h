// The two runs that follow the command line: the one-shot collection, which
// prints a single live snapshot and touches neither history nor network, and
// the dashboard run (core, loopback server, browser, orderly shutdown on
// SIGINT or SIGTERM). Usage errors leave them as UsageError.
#pragma once

#include "cli.h"

namespace corvane {

int run_collect_once();
int run_dashboard(const CommandLine& options);

}  // namespace corvane

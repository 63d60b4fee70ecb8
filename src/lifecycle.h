// The two runs that follow the command line: the one-shot collection, which
// prints a single live snapshot and touches neither history nor network, and
// the dashboard run (core, loopback server, browser, orderly shutdown on
// SIGINT or SIGTERM). Usage errors leave them as UsageError.
#pragma once

#include <filesystem>
#include <string_view>

#include "cli.h"
#include "util/json.h"

namespace corvane {

// The import body for the file that --import-session names, from its bytes:
// a session document or a single snapshot (JSON: the bytes as text, which
// must be UTF-8) or a raw EDID file in any form the dashboard's import takes
// (hexadecimal, Base64, binary, UTF-16 text), passed on as Base64 with the
// display named as the page names it. Throws UsageError naming the problem.
Json session_file_import_body(std::string_view content, const std::filesystem::path& path);

class Collector;
class CaptureMonitor;

// One live snapshot as --collect-once prints it: the collector's displays,
// then a capture sample applied to them, normalised.
Json collect_once(Collector& collector, CaptureMonitor& capture);

// The two runs; each returns 0 when it ends well. A failure is thrown once
// what the run started has been closed: a UsageError for what the options
// can fix, any other exception for the rest (the entry reports both).
int run_collect_once();
int run_dashboard(const CommandLine& options);

}  // namespace corvane

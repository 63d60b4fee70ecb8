// The synthetic demo session: two EDID panels built in memory and six
// snapshots that exercise the analysis without touching this computer.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/encoding.h"
#include "util/json.h"

namespace corvane {

// One EDID 1.4 base block (128 bytes) for a synthetic panel. Throws
// std::invalid_argument when an input does not fit the byte layout.
Bytes make_edid(std::string_view manufacturer = "JXQ", std::uint32_t product = 1,
                std::uint64_t serial = 10247, std::string_view name = "Studio Panel",
                std::uint32_t width = 2560, std::uint32_t height = 1600);

// The demo session document: format, version, baseline_id "demo-0" and six
// raw snapshots, newly built on every call.
Json demo_session();

}  // namespace corvane

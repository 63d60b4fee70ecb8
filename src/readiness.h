// The "Vigilux" readiness assessment: an observed-concern score over five
// capture-related features, with coverage, sample age and standing limitations.
// Pure: reads only its arguments (and the clock when no time is given), never
// the operating system, and never changes its inputs. Also owns the validator
// of the three readiness settings.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "config.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace corvane {

struct Feature {
    std::string_view kind;
    std::string_view label;
};

// The five features, in the order of every per-feature list.
extern const std::array<Feature, 5> FEATURES;

// Observation kinds that count, and the feature each counts for. The five
// feature kinds count for themselves (the direct kinds); the six capture
// subtypes count only as indirect evidence.
struct SignalFeature {
    std::string_view kind;
    std::string_view feature;
    bool subtype;
};
extern const std::array<SignalFeature, 11> SIGNAL_FEATURES;

// The feature an observation kind counts for, or nullptr when it counts for none.
const SignalFeature* signal_feature(std::string_view kind) noexcept;

// DEFAULT_READINESS_CONFIG: threshold 35, stale seconds 180 and the default
// weights per feature ({"confirmed": n, "indicator": m}). Built on first use,
// so other modules may read it while building their own defaults.
const Json& default_readiness_config();

// The four standing lines that open every assessment's limitations.
extern const std::array<std::string_view, 4> LIMITATIONS;

// Lays the readiness keys of `values` over `previous` (its readiness keys
// only, validated themselves) or the defaults, and returns the complete
// readiness configuration of three members. Stops at the first failing member
// with a ValueError carrying its user-facing message. Changes neither argument.
Json validate_readiness_config(const Json& values, const Json* previous = nullptr);

struct ReadinessOptions {
    // The evidence mode ("demo", "live", "import" or "history"); absent or
    // empty means the snapshot's own `source`.
    std::optional<std::string> mode;
    bool monitoring = true;
    // The assessment clock: absent reads the current time; text must be an
    // ISO 8601 time with an offset; a UtcMicros value always carries one.
    std::optional<std::variant<std::string, UtcMicros>> now;
    // The gauge's settings.
    ReadinessSettings settings;
    // The interval of full collections: without a stale limit in `settings`
    // the age limit widens to three of them (only for 0 < poll_seconds <= 3600).
    double poll_seconds = 60.0;
};

// The readiness result for one snapshot. Throws ValueError "Assessment time
// must include a timezone" for an unusable `now`.
Json assess_readiness(const Json& snapshot, const ReadinessOptions& options = {});

}  // namespace corvane

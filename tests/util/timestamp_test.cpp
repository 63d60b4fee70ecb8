/*
 * Checks that timestamps in several ISO 8601 forms become one canonical text: UTC, three fraction
 * digits and the offset +00:00. normalize_timestamp takes the message to use when the timezone is
 * missing; other unusable input gets a fixed message. The last test feeds the output of now() back
 * through normalize_timestamp, which must leave it unchanged.
 */
#include "util/timestamp.h"

#include <regex>

#include <gtest/gtest.h>

#include "util/errors.h"

namespace corvane {
namespace {

constexpr const char* MISSING = "Snapshot timestamp must include a timezone";

TEST(Timestamp, ReadsTheAcceptedFormsCanonically) {
    // Expected values follow datetime.fromisoformat(...).astimezone(timezone.utc).
    const std::pair<const char*, const char*> cases[] = {
        {"2026-10-27T09:00:00Z", "2026-10-27T09:00:00.000+00:00"},
        {"2026-10-27T11:00:00.123456+02:00", "2026-10-27T09:00:00.123+00:00"},
        {"2026-10-27T09:00:00.9999999+00:00", "2026-10-27T09:00:00.999+00:00"},
        {"2026-10-27T09:00:00,5+00:00", "2026-10-27T09:00:00.500+00:00"},
        {"20261027T090000+0000", "2026-10-27T09:00:00.000+00:00"},
        {"20261027T0900-05", "2026-10-27T14:00:00.000+00:00"},
        {"2026-10-27T09+01:30", "2026-10-27T07:30:00.000+00:00"},
        {"2026-10-27 09:00:00+00:00", "2026-10-27T09:00:00.000+00:00"},
        {"2026-01-01T00:30:00+01:00", "2025-12-31T23:30:00.000+00:00"},
        {"2024-02-29T23:59:59.001-00:01", "2024-03-01T00:00:59.001+00:00"},
        {"0001-01-01T00:00:00+00:00", "0001-01-01T00:00:00.000+00:00"},
        {"9999-12-31T23:59:59.999999+00:00", "9999-12-31T23:59:59.999+00:00"},
    };
    // For example, 2024-02-29T23:59:59.001-00:01 lies one minute behind UTC, so a minute is added
    // and the date crosses the leap day into 2024-03-01. Extra fraction digits are cut: .9999999
    // gives .999 and never carries into the next second.
    for (const auto& [input, expected] : cases) EXPECT_EQ(normalize_timestamp(input, MISSING), expected) << input;
}

TEST(Timestamp, RefusesWithTheRightMessage) {
    // These can be read as dates and lack only the offset, so the caller's message is expected.
    for (const char* naive : {"2026-10-27T09:00:00", "2026-10-27", "20261027T0900"}) {
        try {
            normalize_timestamp(naive, MISSING);
            // ADD_FAILURE records the miss and goes on, where FAIL would leave the test before the
            // remaining inputs.
            ADD_FAILURE() << naive;
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), MISSING) << naive;
        }
    }
    // Two rows are well formed but leave the years 1 to 9999 once moved to UTC: 0001-01-01T00:30
    // at +01:00 falls in year 0, and 9999-12-31T23:30 at -01:00 falls in year 10000.
    for (const char* bad : {"", "yesterday", "2026-13-01T00:00:00Z", "2026-02-30T00:00:00Z",
                            "2026-10-27T24:00:00Z", "2026-10-27T09:00:00.Z", "2026-10-27T09:00:00+24:00",
                            "2026-10-27T09:00:00+00:00 ", "0001-01-01T00:30:00+01:00",
                            "9999-12-31T23:30:00-01:00", "2026-10-2709:00:00Z"}) {
        try {
            normalize_timestamp(bad, MISSING);
            ADD_FAILURE() << bad;
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), UNREADABLE_TIMESTAMP_MESSAGE) << bad;
        }
    }
}

TEST(Timestamp, NowIsCanonicalAndOrdersAsText) {
    const std::string a = now();
    EXPECT_TRUE(std::regex_match(a, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+00:00)"))) << a;
    EXPECT_EQ(normalize_timestamp(a, MISSING), a);
    // Fixed width and a single offset make text order the same as time order.
    EXPECT_LE(a, now());
    // Milliseconds are cut, not rounded.
    EXPECT_EQ(canonical_timestamp(999'999), "1970-01-01T00:00:00.999+00:00");
    // The argument counts microseconds from 1970, and the cut goes towards the past: -1 belongs to
    // the millisecond before the epoch, not to .000.
    EXPECT_EQ(canonical_timestamp(-1), "1969-12-31T23:59:59.999+00:00");
}

}  // namespace
}  // namespace corvane

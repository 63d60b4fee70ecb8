/*
 * Checks the generated EDID blocks and the demo session that uses them. The bytes from make_edid
 * are compared with fixed tables and then decoded by parse_edid, so builder and decoder have to
 * agree. The session tests follow six snapshots through a refresh drop, an added virtual display,
 * a damaged EDID, a mirror relation and a disconnect, reading some values raw and others after
 * normalize_snapshot. The external panel's bytes link the two halves, since the virtual display
 * must carry them unchanged.
 */
#include "demo.h"

#include <gtest/gtest.h>

#include "edid.h"
#include "models.h"
#include "util/json_text.h"

namespace corvane {
namespace {

// The built-in panel's bytes as tabulated for the demo fixtures.
constexpr const char* BUILT_IN_HEX =
    "00ffffffffffff002b11010007280000"
    "0c240104a53c22780a00000000000000"
    "00000000000001010101010101010101"
    "0101010101018d6800a0a04028603020"
    "350058542100001a000000fc00537475"
    "64696f2050616e656c0a000000ff0031"
    "303234370a20202020202020000000fd"
    "00184b1ea03c00000000000000000098";

// Several tests depend on these arguments: the byte table, the decoded identity and the virtual
// display's hex all change with them.
Bytes external_panel() { return make_edid("DEL", 41330, 718042, "DELL U2723QE", 3840, 2160); }

TEST(MakeEdid, DefaultsAreTheTabulatedBuiltInPanel) {
    const Bytes edid = make_edid();
    EXPECT_EQ(hex_encode(edid), BUILT_IN_HEX);
    unsigned sum = 0;
    // An EDID block is valid when its 128 bytes, the final checksum included, add up to a multiple
    // of 256.
    for (const auto b : edid) sum += b;
    EXPECT_EQ(sum % 256, 0u);
}

TEST(MakeEdid, ExternalPanelDiffersOnlyWhereTabulated) {
    const Bytes internal = make_edid();
    const Bytes external = external_panel();
    // Numbers are stored low byte first: product 41330 is 0xA172, giving 72 A1 at offsets 10 and
    // 11. The pixel clock counts units of 10 kHz, so 528 MHz is 52800, or 0xCE40, giving 40 CE at
    // 54 and 55.
    const std::vector<std::pair<std::size_t, std::uint8_t>> expected_changes = {
        {8, 0x10}, {9, 0xAC}, {10, 0x72}, {11, 0xA1}, {12, 0xDA}, {13, 0xF4}, {14, 0x0A}, {15, 0x00},
        {54, 0x40}, {55, 0xCE}, {58, 0xF0}, {59, 0x70}, {61, 0x80}, {127, 0x1A}};
    for (const auto& [offset, value] : expected_changes) EXPECT_EQ(external[offset], value) << offset;
    const std::string name = "DELL U2723QE\n";
    const std::string serial = "718042\n      ";
    // Text fields hold 13 bytes, ended by a newline and padded with spaces. They start five bytes
    // into their 18-byte descriptors, at 72 + 5 = 77 and 90 + 5 = 95.
    EXPECT_EQ(std::string(external.begin() + 77, external.begin() + 90), name);
    EXPECT_EQ(std::string(external.begin() + 95, external.begin() + 108), serial);
    for (std::size_t i = 0; i < 128; ++i) {
        // Offset 56 is absent although the width changes: 2560 is 0xA00 and 3840 is 0xF00, so
        // their low bytes are both zero.
        const bool listed = (i >= 8 && i <= 15) || i == 54 || i == 55 || i == 58 || i == 59 || i == 61 ||
                            (i >= 77 && i <= 89) || (i >= 95 && i <= 107) || i == 127;
        if (!listed) {
            EXPECT_EQ(external[i], internal[i]) << "offset " << i;
        }
    }
}

TEST(MakeEdid, PanelsDecodeCleanly) {
    const Json built_in = parse_edid(make_edid());
    const Json external = parse_edid(external_panel());
    for (const Json* tree : {&built_in, &external}) {
        EXPECT_EQ(tree->at("valid"), true);
        EXPECT_TRUE(tree->at("errors").empty());
        EXPECT_TRUE(tree->at("warnings").empty());
        const Json& caps = tree->at("capabilities");
        EXPECT_EQ(caps.at("edid_version"), "1.4");
        EXPECT_EQ(caps.at("bits_per_channel"), 8);
        EXPECT_EQ(caps.at("interface"), "DisplayPort");
        EXPECT_EQ(json_text(caps.at("range_limits")),
                  R"({"vertical_min_hz": 24, "vertical_max_hz": 75, "horizontal_min_khz": 30, )"
                  R"("horizontal_max_khz": 160, "max_pixel_clock_mhz": 600})");
        // The built-in panel's 267.65 MHz over 2720 by 1640 total pixels is about 60.0004 Hz, so
        // 60.0 is a rounded figure.
        EXPECT_EQ(json_text(caps.at("preferred_timing").at("refresh_hz")), "60.0");
        EXPECT_EQ(tree->at("identity").at("manufacture_week"), 12);
        EXPECT_EQ(tree->at("identity").at("manufacture_year"), 2026);
    }
    EXPECT_EQ(json_text(built_in.at("capabilities").at("preferred_timing").at("pixel_clock_mhz")), "267.65");
    const Json& id = external.at("identity");
    EXPECT_EQ(id.at("manufacturer"), "DEL");
    EXPECT_EQ(id.at("product_code"), 41330);
    EXPECT_EQ(id.at("serial"), 718042);
    EXPECT_EQ(id.at("name"), "DELL U2723QE");
    EXPECT_EQ(id.at("serial_text"), "718042");
    EXPECT_EQ(json_text(external.at("capabilities").at("preferred_timing").at("pixel_clock_mhz")), "528.0");
}

TEST(MakeEdid, DescriptorTextRules) {
    // Sixteen letters are cut to twelve, which leaves the thirteenth byte for the newline.
    const Bytes long_name = make_edid("JXQ", 1, 1, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(std::string(long_name.begin() + 77, long_name.begin() + 90), "ABCDEFGHIJKL\n");
    const Bytes short_name = make_edid("JXQ", 1, 1, "Hi");
    EXPECT_EQ(std::string(short_name.begin() + 77, short_name.begin() + 90), "Hi\n          ");
    EXPECT_THROW(make_edid("jxq"), std::invalid_argument);
    // 65536 needs 17 bits where the product field has 16, and the serial on the next line is one
    // past 32 bits.
    EXPECT_THROW(make_edid("JXQ", 65536), std::invalid_argument);
    EXPECT_THROW(make_edid("JXQ", 1, 4294967296ULL), std::invalid_argument);
    EXPECT_THROW(make_edid("JXQ", 1, 1, "Caf\xc3\xa9"), std::invalid_argument);
    EXPECT_THROW(make_edid("JXQ", 1, 1, "x", 4096, 100), std::invalid_argument);
    // Both sizes fit their 12-bit fields, but with blanking the clock is 4255 x 4135 x 60 Hz,
    // about 105567 units of 10 kHz.
    EXPECT_THROW(make_edid("JXQ", 1, 1, "x", 4095, 4095), std::invalid_argument);  // clock > 65535
}

TEST(DemoSession, SnapshotsNormaliseAndTellTheirStory) {
    const Json session = demo_session();
    EXPECT_EQ(session.at("format"), "corvane-session");
    EXPECT_EQ(session.at("version"), 1);
    EXPECT_EQ(session.at("baseline_id"), "demo-0");
    const Json& snapshots = session.at("snapshots");
    // ASSERT ends the test here on a wrong count, because the loop below indexes six entries.
    ASSERT_EQ(snapshots.size(), 6u);
    const char* times[] = {"09:00:00", "09:01:30", "09:03:00", "09:04:30", "09:06:00", "09:07:30"};
    const std::size_t display_counts[] = {2, 2, 3, 3, 3, 2};
    for (std::size_t i = 0; i < 6; ++i) {
        const Json normal = normalize_snapshot(snapshots[i]);
        EXPECT_EQ(normal.at("id"), "demo-" + std::to_string(i));
        EXPECT_EQ(snapshots[i].at("captured_at"), std::string("2026-10-27T") + times[i] + "+00:00");
        // Normalising adds milliseconds to the raw time, so the two forms are checked separately.
        EXPECT_EQ(normal.at("captured_at"), std::string("2026-10-27T") + times[i] + ".000+00:00");
        EXPECT_EQ(normal.at("observations").size(), 8u);
        EXPECT_EQ(normal.at("coverage").size(), 3u);
        EXPECT_EQ(normal.at("displays").size(), display_counts[i]);
        EXPECT_EQ(normal.at("source"), "demo");
    }
    // Returns a copy, or a null value for an unknown id. Calling at() on that null throws, so a
    // missing display fails the test.
    const auto display = [&](std::size_t i, const char* id) {
        for (const Json& d : snapshots[i].at("displays"))
            if (d.at("id") == id) return d;
        return Json();
    };
    EXPECT_EQ(display(0, "demo-dp1").at("settings").at("refresh_hz"), 60);
    EXPECT_EQ(display(1, "demo-dp1").at("settings").at("refresh_hz"), 30);
    EXPECT_EQ(display(5, "demo-dp1").at("settings").at("refresh_hz"), 30);
    EXPECT_EQ(display(2, "demo-virtual").at("connection"), "Virtual");
    EXPECT_EQ(display(2, "demo-virtual").at("edid_hex"), hex_encode(external_panel()));
    EXPECT_EQ(display(4, "demo-virtual").at("mirrors"), "demo-internal");
    EXPECT_EQ(display(4, "demo-virtual").at("bounds"), display(4, "demo-internal").at("bounds"));

    const Json damaged = parse_edid(std::string_view(display(3, "demo-dp1").at("edid_hex").get<std::string>()));
    EXPECT_EQ(damaged.at("valid"), false);
    // The damage turns the second L of DELL into M, one higher in ASCII, so the sum goes from 0 to
    // 1 modulo 256. The name is still decoded from the invalid block.
    EXPECT_EQ(damaged.at("errors"), Json::array({"Block 0 checksum is invalid (sum modulo 256 = 1)."}));
    EXPECT_EQ(damaged.at("identity").at("name"), "DELM U2723QE");

    const Json last = normalize_snapshot(snapshots[5]);
    const Json& dp1 = last.at("displays").at(1);
    EXPECT_EQ(dp1.at("status"), "disconnected");
    EXPECT_EQ(dp1.at("edid_provenance"), "cached");
    EXPECT_TRUE(dp1.at("bounds").is_null());
    for (const Json& row : last.at("observations")) {
        if (row.at("id").get<std::string>().starts_with("activity:")) {
            EXPECT_EQ(row.at("status"), "not_observed");
        }
    }
    // Index 7 is the last of the eight observations, so adding or reordering rows in the session
    // breaks this lookup.
    EXPECT_EQ(last.at("observations").at(7).at("evidence"), "No mirror relation in this synthetic topology.");
    EXPECT_EQ(normalize_snapshot(snapshots[4]).at("observations").at(7).at("evidence"),
              "Synthetic mirror relation: demo-virtual \u2192 demo-internal.");
}

TEST(DemoSession, FixtureRecordKeyOrder) {
    // Copied by value because the session is a temporary, and a reference into it would dangle
    // after this statement.
    const Json first = demo_session().at("snapshots").at(0).at("displays").at(0);
    std::vector<std::string> keys;
    for (const auto& item : first.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "connection", "status", "provenance", "source",
                                              "edid_hex", "primary", "virtual", "mirrors", "settings",
                                              "bounds", "metadata"}));
    EXPECT_EQ(json_text(first.at("settings")),
              R"({"width": 2560, "height": 1600, "refresh_hz": 60, "scale": 1, "rotation": 0})");
}

TEST(DemoSession, CallsAreEqualAndIndependent) {
    Json a = demo_session();
    const Json b = demo_session();
    EXPECT_EQ(json_text(a), json_text(b));
    // Writing to one session must not reach another already returned, nor one built later.
    a["snapshots"][0]["platform"] = "changed";
    EXPECT_EQ(b.at("snapshots").at(0).at("platform"), "demo");
    EXPECT_EQ(demo_session().at("snapshots").at(0).at("platform"), "demo");
}

}  // namespace
}  // namespace corvane

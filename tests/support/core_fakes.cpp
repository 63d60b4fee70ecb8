/*
 * Builds scripted collector data: live_display() makes single records, and live_raw() places them
 * in a snapshot("linux") base.
 */
#include "support/core_fakes.h"

#include "demo.h"
#include "util/encoding.h"

namespace corvane {

Json live_raw(const std::vector<Json>& displays, bool complete) {
    Json raw = snapshot("linux");
    set_member(raw, "display_inventory_complete", complete);
    Json list = Json::array();
    for (const Json& d : displays) list.push_back(d);
    set_member(raw, "displays", std::move(list));
    // FakeCollector::collect() dereferences this member to append its connection entry when
    // reports_watching is set, so it must exist.
    Json coverage = Json::array();
    coverage.push_back({{"feature", "Display inventory"}, {"status", "available"}, {"detail", "Fake collector."}});
    set_member(raw, "coverage", std::move(coverage));
    return raw;
}

Json live_display(const std::string& id, int refresh_hz, bool with_edid) {
    Json values = Json::object();
    values["name"] = "Panel " + id;
    values["status"] = "connected";
    values["connection"] = "DisplayPort";
    // Without an EDID the key is absent, not empty.
    if (with_edid) values["edid_hex"] = hex_encode(make_edid());
    values["settings"] = {{"width", 2560}, {"height", 1600}, {"refresh_hz", refresh_hz}};
    // The origin is fixed, so two displays built here have identical bounds.
    values["bounds"] = {{"x", 0}, {"y", 0}, {"width", 2560}, {"height", 1600}};
    return display(id, "Fake collector", values);
}

}  // namespace corvane

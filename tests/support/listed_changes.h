// The byte changes between two byte strings as a plain list of one
// {"offset", "before", "after"} object per differing offset, built without
// util/byte_changes: the form every written comparison must keep.
#pragma once

#include <algorithm>

#include "util/encoding.h"
#include "util/json.h"

namespace corvane::test {

inline Json listed_changes(const Bytes& before, const Bytes& after) {
    Json list = Json::array();
    for (std::size_t offset = 0; offset < std::max(before.size(), after.size()); ++offset) {
        if (offset < before.size() && offset < after.size() && before[offset] == after[offset]) continue;
        Json change = Json::object();
        change["offset"] = offset;
        change["before"] = offset < before.size() ? Json(before[offset]) : Json();
        change["after"] = offset < after.size() ? Json(after[offset]) : Json();
        list.push_back(std::move(change));
    }
    return list;
}

}  // namespace corvane::test

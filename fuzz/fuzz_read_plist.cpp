// Property lists from system tools, XML or binary: anything either refuses
// cleanly or reads into a tree no deeper than the limit.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/errors.h"
#include "util/plist.h"

namespace {

int depth_of(const corvane::PlistValue& value) {
    int deepest = 0;
    for (const corvane::PlistValue& item : value.items) {
        const int below = depth_of(item);
        if (below > deepest) deepest = below;
    }
    return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const corvane::PlistValue tree = corvane::read_plist(bytes);
        if (depth_of(tree) > corvane::MAX_PLIST_DEPTH + 2) std::abort();
    } catch (const corvane::ValueError&) {
    }
    return 0;
}

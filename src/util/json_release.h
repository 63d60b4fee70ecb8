// Freeing large trees quickly. Apart from util/json.h so that the many files
// that include that header need not see it.
#pragma once

#include "util/json.h"

namespace corvane {

// Frees a tree's nodes from the leaves up and leaves `value` null. The tree's
// own destructor moves every node onto a list of its own first, which for a
// tree of thousands of nodes costs about as much as building it; this walk
// recurses instead (at most MAX_JSON_DEPTH deep for trees from read_json).
void release_json(Json& value) noexcept;

}  // namespace corvane

// TEMPORARY stand-ins so that the entries link; the real runs replace this file.
#include "lifecycle.h"

#include <cstdio>

namespace corvane {

int run_collect_once() {
    std::fputs("not available yet\n", stderr);
    return 1;
}

int run_dashboard(const CommandLine&) {
    std::fputs("not available yet\n", stderr);
    return 1;
}

}  // namespace corvane

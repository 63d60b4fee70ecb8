#include "cli.h"

#include <cstdio>

namespace corvane {

int run_plain_entry(int, char**) {
    std::puts("not available yet");
    return 1;
}

int run_executable_entry(int argc, char** argv) { return run_plain_entry(argc, argv); }

}  // namespace corvane

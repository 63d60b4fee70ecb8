// The packaged executable's entry: rewrites the arguments (live mode in a
// desktop window by default) and runs the command line.
#include "cli.h"

int main(int argc, char** argv) { return corvane::run_executable_entry(argc, argv); }

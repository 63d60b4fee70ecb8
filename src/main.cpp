// The plain entry: runs the command line with the process arguments unchanged.
#include "cli.h"

int main(int argc, char** argv) { return corvane::run_plain_entry(argc, argv); }

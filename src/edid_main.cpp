// corvane-edid: the batch EDID decoder.
#include "edid_tool.h"

int main(int argc, char** argv) { return corvane::run_edid_tool_entry(argc, argv); }

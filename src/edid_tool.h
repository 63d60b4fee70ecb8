// corvane-edid: decodes EDID files in bulk. For every input it writes one JSON
// line with the file's name, the decoded tree of parse_edid and the full EDID
// report, or with the problem that kept it from being read; `--text` prints
// the report for people instead. It reads only the files it is given.
#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/encoding.h"

namespace corvane {

// Files are read up to this size; longer ones are refused without being
// read further (hexadecimal text of the largest EDID with blanks and line
// breaks is under 100 KiB).
inline constexpr std::size_t MAX_EDID_FILE_BYTES = 1u << 20;

inline constexpr std::string_view EMPTY_INPUT_MESSAGE = "The input is empty.";

// The bytes of an EDID file, detected strictly, as the dashboard's import
// detects them: bytes that begin with the EDID header are taken as they are;
// text (UTF-8 with or without a byte-order mark, UTF-16 with one, ended by
// NUL bytes or not, with blanks of any kind around it) is read as
// hexadecimal (byte pairs, white space between them) or as standard Base64
// (lines may be wrapped) that holds the EDID header; other text is refused;
// other bytes are taken only in whole 128-byte blocks (an EDID with a damaged
// header). Empty input is refused. The error names the input's problem, for
// people.
std::variant<Bytes, std::string> read_edid_content(std::string_view content);

struct EdidToolLimits {
    // How long a file that is not a regular file (a FIFO, a device) may take to end.
    std::chrono::milliseconds input_wait{10000};
};

// Runs the command with `args` (without the program name); `in` is what "-"
// reads (once). Returns the exit status: 0, 1 when any input could not be
// read, 2 for a usage error. `--text` escapes control characters, so file
// names and texts from the EDID cannot drive the terminal.
int edid_tool_main(const std::vector<std::string>& args, std::string_view prog, std::istream& in, std::ostream& out,
                   std::ostream& err, const EdidToolLimits& limits = {});
int run_edid_tool_entry(int argc, char** argv);

}  // namespace corvane

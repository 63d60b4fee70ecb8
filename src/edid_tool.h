// corvane-edid: decodes EDID files in bulk. For every input it writes one JSON
// line with the file's name, the decoded tree of parse_edid and the full EDID
// report, or with the problem that kept it from being read; `--text` prints
// the report for people instead. It reads only the files it is given.
#pragma once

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

// The bytes of an EDID file, detected like the dashboard's import: bytes that
// begin with the EDID header are taken as they are; text is read as
// hexadecimal (byte pairs, white space between them) or as standard Base64
// (lines may be wrapped); other text is refused; any other bytes are taken as
// they are. The error is a message for people.
std::variant<Bytes, std::string> read_edid_content(std::string_view content);

// Runs the command with `args` (without the program name); `in` is what "-"
// reads. Returns the exit status: 0, 1 when any input could not be read, 2
// for a usage error.
int edid_tool_main(const std::vector<std::string>& args, std::string_view prog, std::istream& in, std::ostream& out,
                   std::ostream& err);
int run_edid_tool_entry(int argc, char** argv);

}  // namespace corvane

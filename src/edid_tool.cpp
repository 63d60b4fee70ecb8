#include "edid_tool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "cli.h"  // VERSION only
#include "edid.h"
#include "edid_report.h"
#include "util/json_text.h"
#include "util/unicode.h"

namespace corvane {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

bool is_hex_or_blank(char c) {
    return is_blank(c) || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_printable_text(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!(is_blank(c) || (u >= 0x20 && u < 0x7F))) return false;
    }
    return true;
}

// Base64 as `base64` writes it: standard alphabet and padding, possibly
// wrapped into lines. The line breaks are dropped; anything else must be strict.
std::optional<Bytes> base64_lines(std::string_view text) {
    std::string joined;
    joined.reserve(text.size());
    for (const char c : text)
        if (c != '\n' && c != '\r') joined.push_back(c);
    return base64_decode_strict(joined);
}

constexpr const char* NOT_EDID_TEXT =
    "The file is text, but neither hexadecimal nor Base64 EDID data.";

struct Options {
    bool text = false;
    std::vector<std::string> files;
};

std::string usage(std::string_view prog) {
    return "usage: " + std::string(prog) + " [-h] [--version] [--text] FILE [FILE ...]\n";
}

std::string help(std::string_view prog) {
    return usage(prog) +
           "\n"
           "Decode raw EDID files: one JSON line per file with its name, the decoded\n"
           "EDID tree (\"edid\") and the full EDID report (\"report\").\n"
           "\n"
           "positional arguments:\n"
           "  FILE        an EDID as binary bytes, hexadecimal text or Base64 text;\n"
           "              - reads standard input\n"
           "\n"
           "options:\n"
           "  -h, --help  show this help message and exit\n"
           "  --version   show program's version number and exit\n"
           "  --text      print each report for people instead of JSON lines\n"
           "\n"
           "A file that cannot be read gives a line with \"error\" instead, and the\n"
           "exit status is 1 after all files were tried.\n";
}

using Read = std::variant<std::string, std::string>;  // the content, or a problem

Read problem(std::string message) { return Read(std::in_place_index<1>, std::move(message)); }

// Reads a whole file (or standard input) up to one byte past the file limit,
// in pieces, so that small files cost small buffers.
Read read_input(const std::string& name, std::istream& in) {
    std::string content;
    constexpr std::size_t PIECE = 64 * 1024;
    if (name == "-") {
        while (in && content.size() <= MAX_EDID_FILE_BYTES) {
            const std::size_t at = content.size();
            content.resize(at + PIECE);
            in.read(content.data() + at, static_cast<std::streamsize>(PIECE));
            content.resize(at + static_cast<std::size_t>(in.gcount()));
        }
        if (in.bad()) return problem("Standard input could not be read.");
    } else {
        std::error_code ec;
        if (std::filesystem::is_directory(name, ec)) return problem("Is a directory.");
        std::FILE* file = std::fopen(name.c_str(), "rb");
        if (file == nullptr) return problem(std::string("Cannot open the file: ") + std::strerror(errno) + ".");
        bool failed = false;
        int error = 0;
        while (content.size() <= MAX_EDID_FILE_BYTES) {
            const std::size_t at = content.size();
            content.resize(at + PIECE);
            const std::size_t got = std::fread(content.data() + at, 1, PIECE, file);
            content.resize(at + got);
            if (got < PIECE) {
                failed = std::ferror(file) != 0;
                error = errno;
                break;
            }
        }
        std::fclose(file);
        if (failed) return problem(std::string("Cannot read the file: ") + std::strerror(error) + ".");
    }
    if (content.size() > MAX_EDID_FILE_BYTES) return problem("The file is larger than 1 MiB, which no EDID file is.");
    return Read(std::in_place_index<0>, std::move(content));
}

}  // namespace

std::variant<Bytes, std::string> read_edid_content(std::string_view content) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
    const bool header = content.size() >= HEADER.size() && std::equal(HEADER.begin(), HEADER.end(), bytes);
    if (!header && is_valid_utf8(content)) {
        std::string_view text = content;
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        text = trim(text);
        // Nothing but blanks: no bytes, as an empty import has.
        if (text.empty()) return Bytes{};
        if (std::all_of(text.begin(), text.end(), is_hex_or_blank)) {
            auto decoded = hex_decode(text);
            if (!decoded) return "Invalid EDID encoding: the hexadecimal text has an odd digit or a blank inside a byte.";
            if (decoded->size() > MAX_EDID_BYTES) return "EDID exceeds 32 KiB";
            return std::move(*decoded);
        }
        if (auto decoded = base64_lines(text)) {
            if (decoded->size() > MAX_EDID_BYTES) return "EDID exceeds 32 KiB";
            return std::move(*decoded);
        }
        if (is_printable_text(content)) return NOT_EDID_TEXT;
    }
    if (content.size() > MAX_EDID_BYTES) return "EDID exceeds 32 KiB";
    return Bytes(bytes, bytes + content.size());
}

int edid_tool_main(const std::vector<std::string>& args, std::string_view prog, std::istream& in, std::ostream& out,
                   std::ostream& err) {
    Options options;
    bool only_files = false;
    std::vector<std::string> unknown;
    for (const std::string& arg : args) {
        if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
            options.files.push_back(arg);
        } else if (arg == "--") {
            only_files = true;
        } else if (arg == "-h" || arg == "--help") {
            out << help(prog) << std::flush;
            return 0;
        } else if (arg == "--version") {
            out << prog << ' ' << VERSION << '\n' << std::flush;
            return 0;
        } else if (arg == "--text") {
            options.text = true;
        } else {
            unknown.push_back(arg);
        }
    }
    std::string problem;
    if (options.files.empty())
        problem = "the following arguments are required: FILE";
    else if (!unknown.empty()) {
        problem = "unrecognized arguments:";
        for (const std::string& arg : unknown) problem += " " + arg;
    }
    if (!problem.empty()) {
        err << usage(prog) << prog << ": error: " << problem << '\n' << std::flush;
        return 2;
    }

    int status = 0;
    std::string line;
    for (const std::string& name : options.files) {
        line.clear();
        auto content = read_input(name, in);
        std::variant<Bytes, std::string> bytes = std::string();
        if (content.index() == 0)
            bytes = read_edid_content(std::get<0>(content));
        else
            bytes = std::move(std::get<1>(content));
        if (bytes.index() == 1) {
            status = 1;
            const std::string& message = std::get<1>(bytes);
            if (options.text) {
                line = "== " + name + " ==\nerror: " + message + "\n\n";
            } else {
                Json record = Json::object();
                append_member(record, "name", name);
                append_member(record, "error", message);
                append_json_text(line, record);
                line.push_back('\n');
            }
            out << line;
            continue;
        }
        const Bytes& edid = std::get<0>(bytes);
        if (options.text) {
            line = "== " + name + " ==\n" + edid_report_text(edid_report(edid)) + "\n";
        } else {
            Json record = Json::object();
            append_member(record, "name", name);
            append_member(record, "edid", parse_edid(edid));
            append_member(record, "report", edid_report(edid));
            append_json_text(line, record);
            line.push_back('\n');
        }
        out << line;
    }
    out << std::flush;
    return status;
}

int run_edid_tool_entry(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    // The file name only; not cli's program_name, which would link the whole dashboard in.
    const std::string prog =
        argc > 0 && argv[0] != nullptr ? std::filesystem::path(argv[0]).filename().string() : "corvane-edid";
    return edid_tool_main(args, prog, std::cin, std::cout, std::cerr);
}

}  // namespace corvane

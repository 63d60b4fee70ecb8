#include "edid_tool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "cli.h"  // VERSION only
#include "edid.h"
#include "edid_report.h"
#include "platform/files.h"
#include "platform/system.h"
#include "util/json.h"
#include "util/json_text.h"
#include "util/path_text.h"
#include "util/text.h"
#include "util/unicode.h"

namespace corvane {

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Blanks other than ASCII ones that editors and web pages put into copied
// text: no-break spaces, the byte-order mark, the wide and thin spaces.
bool is_unicode_blank(char32_t c) {
    return c == 0x00A0 || c == 0xFEFF || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// UTF-16 text after its byte-order mark, as UTF-8; nullopt when it is not
// UTF-16 (an odd byte count, a lone surrogate).
std::optional<std::string> utf16_to_utf8(std::string_view bytes, bool little_endian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size() / 2);
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(little_endian ? a | (b << 8) : (a << 8) | b);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return std::nullopt;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        append_utf8(out, c);
    }
    return out;
}

// Text as a person would see it: Unicode blanks become ASCII blanks. nullopt
// when `text` holds a control character other than ASCII white space (then
// it is no text file).
std::optional<std::string> plain_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(text, pos);
        if ((c < 0x20 && !is_ascii_space(static_cast<char>(c))) || c == 0x7F || (c >= 0x80 && c < 0xA0))
            return std::nullopt;
        if (is_unicode_blank(c))
            out.push_back(' ');
        else
            out.append(text, start, pos - start);
    }
    return out;
}

bool has_header(const Bytes& bytes) {
    return bytes.size() >= HEADER.size() && std::equal(HEADER.begin(), HEADER.end(), bytes.begin());
}

// What keeps hexadecimal-looking text from being read: the first character
// that is no hexadecimal digit, with its place (counted in characters, from 1).
std::optional<std::string> stray_in_hex(std::string_view text) {
    std::size_t digits = 0, others = 0;
    std::optional<std::pair<std::string, std::size_t>> first;
    std::size_t index = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(text, pos);
        ++index;
        if (c < 0x80 && is_ascii_space(static_cast<char>(c))) continue;
        if (c < 0x80 && is_hex_digit(static_cast<char>(c))) {
            ++digits;
            continue;
        }
        ++others;
        if (!first) first.emplace(std::string(text.substr(start, pos - start)), index);
    }
    // Nearly all hexadecimal digits: a typing or OCR slip (O for 0, l for 1), not another format.
    if (!first || digits < 16 || others * 20 > digits) return std::nullopt;
    return "The hexadecimal text has a character that is not a hexadecimal digit: '" + printable_text(first->first) +
           "' at character " + std::to_string(first->second) + ".";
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
           "  FILE        an EDID as binary bytes, hexadecimal text or Base64 text\n"
           "              (UTF-8, or UTF-16 with a byte-order mark); - reads\n"
           "              standard input\n"
           "\n"
           "options:\n"
           "  -h, --help  show this help message and exit\n"
           "  --version   show program's version number and exit\n"
           "  --text      print each report for people instead of JSON lines\n"
           "\n"
           "A file that cannot be read, or holds nothing, gives a line with \"error\"\n"
           "instead, and the exit status is 1 after all files were tried. FIFOs and\n"
           "devices must end within 10 seconds.\n";
}

using Read = std::variant<std::string, std::string>;  // the content, or a problem

Read problem(std::string message) { return Read(std::in_place_index<1>, std::move(message)); }

constexpr std::size_t PIECE = 64 * 1024;

Read too_large() { return problem("The file is larger than 1 MiB, which no EDID file is."); }

// Standard input, up to one byte past the file limit.
Read read_stdin(std::istream& in) {
    std::string content;
    while (in && content.size() <= MAX_EDID_FILE_BYTES) {
        const std::size_t at = content.size();
        content.resize(at + PIECE);
        in.read(content.data() + at, static_cast<std::streamsize>(PIECE));
        content.resize(at + static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) return problem("Standard input could not be read.");
    if (content.size() > MAX_EDID_FILE_BYTES) return too_large();
    return Read(std::in_place_index<0>, std::move(content));
}

// "10", "0.2".
std::string seconds_text(std::chrono::milliseconds wait) {
    std::string text = std::to_string(wait.count() / 1000);
    if (const auto part = wait.count() % 1000; part != 0) {
        std::string digits = std::to_string(1000 + part).substr(1);
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return text;
}

// A named file, up to one byte past the file limit. It is opened without
// waiting (a FIFO without a writer reads as empty), and a file that is not
// regular (a FIFO, a device) must end within `wait`, so that one stuck input
// never holds up the rest of the batch.
Read read_named(const std::string& name, std::chrono::milliseconds wait) {
    auto system_text = [](const std::system_error& error) { return std::strerror(error.code().value()); };
    std::optional<platform::ReadFile> file;
    platform::FileFacts facts;
    try {
        file.emplace(path_from_utf8(name));
        facts = file->facts();
        if (facts.kind == platform::FileKind::directory) return problem("Is a directory.");
    } catch (const std::system_error& error) {
        return problem(std::string("Cannot open the file: ") + system_text(error) + ".");
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::string content;
    // Reads land in `content` itself. A regular file's size is known: one
    // allocation, its bytes in one read and the end in one more, and no
    // buffer the size of a piece cleared for every file (a batch reads
    // thousands of them; a thread-local piece would be cleared at every
    // start, --version included). Other files grow a piece at a time.
    const bool sized = facts.kind == platform::FileKind::regular && facts.size >= 0;
    const std::size_t expected =
        sized ? std::min<std::size_t>(static_cast<std::size_t>(facts.size), MAX_EDID_FILE_BYTES) + 1 : 0;
    content.reserve(expected);
    while (content.size() <= MAX_EDID_FILE_BYTES) {
        const std::size_t at = content.size();
        const std::size_t want = at < expected ? expected - at : PIECE;
        content.resize(at + want);
        std::optional<std::size_t> got;
        try {
            got = file->read_some(content.data() + at, want);
        } catch (const std::system_error& error) {
            return problem(std::string("Cannot read the file: ") + system_text(error) + ".");
        }
        content.resize(at + got.value_or(0));
        if (got && *got > 0) continue;
        if (got) break;  // the end
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!file->wait_readable(left))
            return problem("The input did not end within " + seconds_text(wait) +
                           " seconds; only regular files are read without a time limit.");
    }
    if (content.size() > MAX_EDID_FILE_BYTES) return too_large();
    return Read(std::in_place_index<0>, std::move(content));
}

}  // namespace

std::variant<Bytes, std::string> read_edid_content(std::string_view content) {
    if (content.empty()) return std::string(EMPTY_INPUT_MESSAGE);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
    const bool header = content.size() >= HEADER.size() && std::equal(HEADER.begin(), HEADER.end(), bytes);
    if (header) {
        if (content.size() > MAX_EDID_BYTES) return "EDID exceeds 32 KiB";
        return Bytes(bytes, bytes + content.size());
    }

    // Text in the encodings editors and shells write: UTF-8 with or without
    // a byte-order mark, UTF-16 with one (PowerShell's default), and text
    // that a C program ended with NUL bytes.
    std::optional<std::string> decoded;
    std::string_view text = content;
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        decoded = utf16_to_utf8(text.substr(2), text[0] == '\xFF');
        if (!decoded) return "The file begins with a UTF-16 byte-order mark but is not valid UTF-16 text.";
        text = *decoded;
    } else if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    // (A file of nothing but NUL bytes stays binary: a blank memory dump.)
    if (text.find_first_not_of('\0') != std::string_view::npos)
        while (text.back() == '\0') text.remove_suffix(1);
    std::optional<std::string> plain = is_valid_utf8(text) ? plain_text(text) : std::nullopt;
    if (!plain) {
        if (decoded) return "The UTF-16 text holds control characters; it is not hexadecimal or Base64 EDID text.";
        // Bytes that are no text: an EDID whose header is damaged still comes in whole blocks.
        if (content.size() % 128 != 0)
            return "The file is binary data that neither begins with the EDID header nor holds whole 128-byte "
                   "blocks.";
        if (content.size() > MAX_EDID_BYTES) return "EDID exceeds 32 KiB";
        return Bytes(bytes, bytes + content.size());
    }

    const std::string_view body = trim(*plain);
    if (body.empty()) return "The file holds only white space.";
    if (std::all_of(body.begin(), body.end(), [](char c) { return is_ascii_space(c) || is_hex_digit(c); })) {
        auto hex = hex_decode(body);
        if (!hex) return "Invalid EDID encoding: the hexadecimal text has an odd digit or a blank inside a byte.";
        if (hex->size() > MAX_EDID_BYTES) return "EDID exceeds 32 KiB";
        return std::move(*hex);
    }
    // Base64 may be wrapped into lines; it counts only when it holds an EDID,
    // so that hexadecimal text with a slip is not read as Base64 by chance.
    std::string packed;
    packed.reserve(body.size());
    for (const char c : body)
        if (!is_ascii_space(c)) packed.push_back(c);
    if (auto base64 = base64_decode_strict(packed)) {
        if (has_header(*base64)) {
            if (base64->size() > MAX_EDID_BYTES) return "EDID exceeds 32 KiB";
            return std::move(*base64);
        }
        if (auto stray = stray_in_hex(body)) return std::move(*stray);
        return "The text reads as Base64, but what it holds does not begin with the EDID header.";
    }
    if (auto stray = stray_in_hex(body)) return std::move(*stray);
    return NOT_EDID_TEXT;
}

namespace {

// Reads the arguments into `options`; an exit status when the command ends
// here (help, version, a usage error).
std::optional<int> read_arguments(const std::vector<std::string>& args, std::string_view prog, Options& options,
                                  std::ostream& out, std::ostream& err) {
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
    std::string wrong;
    if (options.files.empty())
        wrong = "the following arguments are required: FILE";
    else if (!unknown.empty()) {
        wrong = "unrecognized arguments:";
        for (const std::string& arg : unknown) wrong += " " + arg;
    }
    if (wrong.empty()) return std::nullopt;
    err << usage(prog) << prog << ": error: " << wrong << '\n' << std::flush;
    return 2;
}

// The EDID bytes of one input ("-" is standard input, read once), or the
// problem that kept them from being read.
std::variant<Bytes, std::string> read_input(const std::string& name, std::istream& in, bool& stdin_used,
                                            const EdidToolLimits& limits) {
    Read content = problem("");
    if (name != "-") {
        content = read_named(name, limits.input_wait);
    } else if (stdin_used) {
        content = problem("Standard input was read already; name \"-\" once.");
    } else {
        stdin_used = true;
        content = read_stdin(in);
    }
    if (content.index() == 0) return read_edid_content(std::get<0>(content));
    return std::move(std::get<1>(content));
}

void append_failure(std::string& line, const std::string& name, const std::string& message, bool text) {
    if (text) {
        line += "== " + printable_text(name) + " ==\nerror: " + printable_text(message) + "\n\n";
        return;
    }
    Json record = Json::object();
    append_member(record, "name", sanitize_utf8(name));
    append_member(record, "error", message);
    append_json_text(line, record);
    line.push_back('\n');
}

// The record {"name", "edid", "report"} as one JSON line. Its text is written
// piece by piece, the decoded EDID and the report straight from the bytes, so
// no tree is built, written and freed per file.
void append_record(std::string& line, const std::string& name, const Bytes& edid) {
    line += "{\"name\": ";
    append_json_text(line, Json(sanitize_utf8(name)));
    line += ", \"edid\": ";
    // Reused from file to file: decoding allocates nothing once it has grown.
    thread_local DecodedEdid decoded;
    decode_edid(edid.data(), edid.size(), decoded);
    append_edid_json(line, decoded);
    line += ", \"report\": ";
    append_edid_report_json(line, edid.data(), edid.size());
    line += "}\n";
}

}  // namespace

int edid_tool_main(const std::vector<std::string>& args, std::string_view prog, std::istream& in, std::ostream& out,
                   std::ostream& err, const EdidToolLimits& limits) {
    Options options;
    if (const auto status = read_arguments(args, prog, options, out, err)) return *status;

    int status = 0;
    std::string line;
    bool stdin_used = false;
    for (const std::string& name : options.files) {
        line.clear();
        const std::variant<Bytes, std::string> bytes = read_input(name, in, stdin_used, limits);
        if (bytes.index() == 1) {
            status = 1;
            append_failure(line, name, std::get<1>(bytes), options.text);
        } else if (options.text) {
            line = "== " + printable_text(name) + " ==\n" + edid_report_text(edid_report(std::get<0>(bytes))) + "\n";
        } else {
            append_record(line, name, std::get<0>(bytes));
        }
        out << line;
    }
    out << std::flush;
    return status;
}

int run_edid_tool_entry(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    platform::use_utf8_console();
    platform::binary_standard_input();
    const std::vector<std::string> all = platform::process_arguments(argc, argv);
    const std::vector<std::string> args(all.begin() + std::min<std::size_t>(all.size(), 1), all.end());
    // The file name only; not cli's program_name, which would link the whole dashboard in.
    const std::string prog = all.empty() ? "corvane-edid" : utf8_from_path(path_from_utf8(all.front()).filename());
    return edid_tool_main(args, prog, std::cin, std::cout, std::cerr);
}

}  // namespace corvane

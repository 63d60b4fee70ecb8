/*
 * Turns the argument list into either a filled CommandLine or finished text with an exit status,
 * then starts the chosen run. The entry functions near the end fetch the process arguments and
 * pass them to main_entry, which calls parse_command_line and goes on to a run only if options
 * came back. Parser first classifies every argument, then takes the options from left to right;
 * help, version and errors leave it as a thrown ParseExit. One table, OPTIONS, drives parsing,
 * usage and help, and its rows are referred to by index throughout. The remaining functions work
 * out the home and default data directories from an environment passed in by the caller.
 */
#include "cli.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <utf8proc.h>

#include "lifecycle.h"
#include "platform/system.h"
#include "util/json.h"
#include "util/path_text.h"
#include "util/unicode.h"
#include "util/value_text.h"

// Users know this command line from the Python tool it grew out of, so it keeps
// argparse's behaviour to the letter: the order in which arguments are classified,
// taken and checked, the message texts, and the layout of help and usage
// including their wrapping. Comments name the argparse step a piece mirrors.

namespace corvane {

namespace {

// ---------------------------------------------------------------------------
// Character classes, as Python's str methods and `re` see them.

bool ascii_space(char32_t c) { return c == U' ' || (c >= U'\t' && c <= U'\r'); }

utf8proc_category_t category(char32_t c) { return utf8proc_category(static_cast<utf8proc_int32_t>(c)); }

// Value of a decimal digit (Unicode category Nd), -1 for anything else. Decimal
// digits are encoded in runs of ten that start at zero, so the offset from the
// start of the run gives the value.
int decimal_value(char32_t c) {
    // ASCII digits are answered without a table lookup; this also serves the common case in
    // python_int and the wrapping code.
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c < 0x80 || category(c) != UTF8PROC_CATEGORY_ND) return -1;
    // Several runs of ten may lie side by side, so the walk back can pass the zero of the digit's
    // own run; the remainder by ten corrects for that. U+1D7D9, a mathematical digit one, walks
    // back to U+1D7CE, an offset of 11, which gives 1.
    char32_t start = c;
    while (start > 0 && category(start - 1) == UTF8PROC_CATEGORY_ND) --start;
    return static_cast<int>((c - start) % 10);
}

// `\w` of Python's re on str patterns.
bool word_char(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
    // All letter and number categories count, including letter-like numerals and fractions (NL,
    // NO). Combining marks do not, so they end a word in the wrapping code.
    switch (category(c)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
            return true;
        default:
            return false;
    }
}

std::u32string decode(std::string_view text) {
    std::u32string out;
    std::size_t pos = 0;
    while (pos < text.size()) out.push_back(next_code_point(text, pos));
    return out;
}

std::string encode(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) append_utf8(out, c);
    return out;
}

// Widths are counted in code points, as Python's len() does, not in bytes: the dash in DESCRIPTION
// counts as one. The result is signed because callers subtract it from widths that may be smaller.
long long length(std::string_view text) { return static_cast<long long>(code_point_length(text)); }

// ---------------------------------------------------------------------------
// Python's int() on a text: surrounding white space, one sign, single
// underscores between digits, any Unicode decimal digits, at most 4300 digits.
// Values beyond the range of long long saturate: they only ever meet range
// checks, which they fail either way.

constexpr int MAX_INT_DIGITS = 4300;

// Works in two passes: the text is first reduced to ASCII, then scanned as white space, sign,
// digits and white space, with nothing allowed after that. " -1_000 " gives -1000, while "1 2",
// "1__0", "_1", "1_" and "" give nullopt. Callers must tell nullopt (not a number) from a number
// that is merely out of range.
std::optional<long long> python_int(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    // Like CPython: non-ASCII spaces become ' ', non-ASCII digits their ASCII
    // digit, anything else non-ASCII ends the number.
    std::string ascii;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = next_code_point(text, pos);
        if (c < 0x7F) {
            ascii.push_back(static_cast<char>(c));
        } else if (is_unicode_space(c)) {
            ascii.push_back(' ');
        } else if (const int d = decimal_value(c); d >= 0) {
            ascii.push_back(static_cast<char>('0' + d));
        } else {
            return std::nullopt;
        }
    }
    std::size_t i = 0;
    while (i < ascii.size() && ascii_space(static_cast<unsigned char>(ascii[i]))) ++i;
    bool negative = false;
    // The index moves past the sign only when there is one, so "+-5" stops at the second sign with
    // no digits read and is rejected below.
    if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) negative = ascii[i++] == '-';
    // An underscore may only stand between digits. The loop below rejects doubled ones and the
    // check after it a trailing one, but a leading one has no previous character to compare with,
    // so it is caught here.
    if (i < ascii.size() && ascii[i] == '_') return std::nullopt;
    long long magnitude = 0;
    int digits = 0;
    char prev = 0;
    for (; i < ascii.size() && ((ascii[i] >= '0' && ascii[i] <= '9') || ascii[i] == '_'); ++i) {
        const char c = ascii[i];
        if (c == '_') {
            if (prev == '_') return std::nullopt;
        } else {
            // Leading zeros count towards MAX_INT_DIGITS too, since the limit is on digits written
            // and not on the size of the value.
            ++digits;
            const int d = c - '0';
            // The comparison is made before multiplying, so the product cannot overflow. From
            // 922337203685477580 a digit 7 still fits and gives exactly LLONG_MAX, while a digit 8
            // saturates. Once saturated, the value stays there, because LLONG_MAX is above the
            // bound for every digit.
            magnitude = magnitude > (LLONG_MAX - d) / 10 ? LLONG_MAX : magnitude * 10 + d;
        }
        prev = c;
    }
    if (prev == '_' || digits == 0 || digits > MAX_INT_DIGITS) return std::nullopt;
    while (i < ascii.size() && ascii_space(static_cast<unsigned char>(ascii[i]))) ++i;
    if (i != ascii.size()) return std::nullopt;
    // The magnitude is at most LLONG_MAX, so negating it cannot overflow.
    return negative ? -magnitude : magnitude;
}

// argparse's negative-number pattern '^-\d+$|^-\d*\.\d+$' ('$' also matches
// before a final line break).
bool looks_like_negative_number(std::string_view arg) {
    // Invalid UTF-8 is turned away before decode; such an argument is then judged by the remaining
    // rules of parse_optional.
    if (arg.empty() || arg[0] != '-' || !is_valid_utf8(arg)) return false;
    const std::u32string body = decode(arg.substr(1));
    auto digits = [](std::u32string_view s) {
        // An empty text passes, which is what lets "-.5" through with no digits before the dot.
        // The caller therefore checks separately that the whole body and the part after the dot
        // are not empty, so "-" and "-5." fail.
        return std::all_of(s.begin(), s.end(), [](char32_t c) { return decimal_value(c) >= 0; });
    };
    auto matches = [&](std::u32string_view s) {
        if (s.empty()) return false;
        if (digits(s)) return true;
        const auto dot = s.find(U'.');
        return dot != std::u32string_view::npos && dot + 1 < s.size() && digits(s.substr(0, dot)) &&
               digits(s.substr(dot + 1));
    };
    const std::u32string_view view = body;
    return matches(view) || (!view.empty() && view.back() == U'\n' && matches(view.substr(0, view.size() - 1)));
}

// ---------------------------------------------------------------------------
// The option table, in help and usage order.

enum class Kind { help, version, flag, text, integer };
// Names the CommandLine member an option fills; none is for help and version, which end parsing
// and store nothing.
enum class Field { none, demo, live, desktop, no_browser, data_dir, port, poll_seconds, import_session, collect_once };

// One row of the option table. The metavar is read only for kinds that take a value, so flags
// leave it empty.
struct Option {
    std::string_view short_name;  // empty when the option has none
    std::string_view long_name;
    Kind kind;
    Field field;
    std::string_view metavar;
    std::string_view help;
};

constexpr std::string_view DESCRIPTION = "Corvane \u2014 local display metadata research dashboard";

// Row order matters in several places: it fixes the order of usage and help, the order of
// candidates in the ambiguity message, and the indices that EXCLUSIVE_FIRST and EXCLUSIVE_LAST
// refer to. Adding a value option also needs a branch in Parser::take, and adding a flag needs a
// case in Parser::set_flag.
constexpr Option OPTIONS[] = {
    {"-h", "--help", Kind::help, Field::none, "", "show this help message and exit"},
    {"", "--version", Kind::version, Field::none, "", "show program's version number and exit"},
    {"", "--demo", Kind::flag, Field::demo, "", "Use synthetic six-step replay (default)"},
    {"", "--live", Kind::flag, Field::live, "", "Collect metadata from this computer"},
    {"", "--desktop", Kind::flag, Field::desktop, "",
     "Show the dashboard in a native window hosting a web view (requires the optional desktop component)"},
    {"", "--no-browser", Kind::flag, Field::no_browser, "", "Only print the local dashboard URL"},
    {"", "--data-dir", Kind::text, Field::data_dir, "DATA_DIR", "Override the private local history directory"},
    {"", "--port", Kind::integer, Field::port, "PORT", "Loopback port (default: random available port)"},
    {"", "--poll-seconds", Kind::integer, Field::poll_seconds, "POLL_SECONDS",
     "Fallback polling interval, 10\u20133600 seconds"},
    {"", "--import-session", Kind::text, Field::import_session, "IMPORT_SESSION",
     "Open an exported session instead of live collection"},
    {"", "--collect-once", Kind::flag, Field::collect_once, "", "Print one live snapshot and exit"},
};
constexpr std::size_t OPTION_COUNT = std::size(OPTIONS);

// --demo and --live: at most one of them.
constexpr std::size_t EXCLUSIVE_FIRST = 2;
// These bounds are row numbers in OPTIONS, so inserting or moving a row above --live means
// changing them. The group must stay contiguous, because usage_parts joins its members by
// appending to the previous part.
constexpr std::size_t EXCLUSIVE_LAST = 3;
bool exclusive(std::size_t index) { return index >= EXCLUSIVE_FIRST && index <= EXCLUSIVE_LAST; }

struct OptionString {
    std::string_view text;
    std::size_t option;
};

// Every option string in the order argparse registers them (short before long).
const std::vector<OptionString>& option_strings() {
    // Built once on first use. The views refer to string literals in OPTIONS, so they stay valid
    // for the whole run.
    static const std::vector<OptionString> strings = [] {
        std::vector<OptionString> out;
        for (std::size_t i = 0; i < OPTION_COUNT; ++i) {
            if (!OPTIONS[i].short_name.empty()) out.push_back({OPTIONS[i].short_name, i});
            out.push_back({OPTIONS[i].long_name, i});
        }
        return out;
    }();
    return strings;
}

std::optional<std::size_t> exact_option(std::string_view text) {
    for (const auto& s : option_strings())
        if (s.text == text) return s.option;
    return std::nullopt;
}

bool takes_value(const Option& o) { return o.kind == Kind::text || o.kind == Kind::integer; }

// "-h/--help", as argparse names an argument in messages.
std::string message_name(const Option& o) {
    std::string out;
    if (!o.short_name.empty()) (out += o.short_name) += '/';
    return out += o.long_name;
}

// "-h, --help" or "--port PORT", the entry label in the help.
std::string invocation(const Option& o) {
    std::string out;
    // The metavar would be repeated after each name, so an option with both a short and a long
    // name and a value reads "-x VALUE, --long VALUE".
    auto add = [&](std::string_view name) {
        if (!out.empty()) out += ", ";
        out += name;
        if (takes_value(o)) (out += ' ') += o.metavar;
    };
    if (!o.short_name.empty()) add(o.short_name);
    add(o.long_name);
    return out;
}

// The usage summary split into its wrappable parts: "[-h]", ..., "[--demo | --live]", ...
const std::vector<std::string>& usage_parts() {
    static const std::vector<std::string> parts = [] {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < OPTION_COUNT; ++i) {
            const Option& o = OPTIONS[i];
            std::string part(o.short_name.empty() ? o.long_name : o.short_name);
            if (takes_value(o)) (part += ' ') += o.metavar;
            // The exclusive group becomes a single part, opened at its first row, extended by the
            // following ones and closed at the last. That keeps usage_section from breaking a line
            // inside the brackets.
            if (i == EXCLUSIVE_FIRST) {
                out.push_back("[" + part);
            } else if (exclusive(i)) {
                out.back() += " | " + part;
                if (i == EXCLUSIVE_LAST) out.back() += "]";
            } else {
                out.push_back("[" + part + "]");
            }
        }
        return out;
    }();
    return parts;
}

// ---------------------------------------------------------------------------
// Python's textwrap.wrap (break_long_words and break_on_hyphens on, no indents).

bool decimal(char32_t c) { return decimal_value(c) >= 0; }
// A word character that is not a decimal digit, so the underscore counts as a letter here. This is
// why a hyphen next to digits, as in "ab-12", is no place to split.
bool letter(char32_t c) { return word_char(c) && !decimal(c); }
bool word_punct(char32_t c) { return word_char(c) || std::u32string_view(U"!\"'&.,?").find(c) != std::u32string_view::npos; }
bool blank(std::u32string_view chunk) { return std::all_of(chunk.begin(), chunk.end(), is_unicode_space); }

// TextWrapper.wordsep_re: runs of white space, words, and hyphenated words
// split after their hyphens ("six-step" -> "six-", "step").
std::vector<std::u32string> split_chunks(const std::u32string& t) {
    const long long n = static_cast<long long>(t.size());
    // Positions outside the text read as 0, which is neither a hyphen, a space nor a word
    // character. The look-behind and look-ahead below rely on this instead of checking bounds at
    // each use.
    auto at = [&](long long i) -> char32_t { return i >= 0 && i < n ? t[static_cast<std::size_t>(i)] : 0; };
    auto letter_at = [&](long long i) { return i >= 0 && i < n && letter(at(i)); };
    auto dashes_then_word = [&](long long i) {  // (?=-{2,}\w)
        long long j = i;
        while (at(j) == U'-') ++j;
        return j - i >= 2 && j < n && word_char(at(j));
    };
    std::vector<std::u32string> chunks;
    long long pos = 0;
    while (pos < n) {
        long long end = -1;
        if (ascii_space(at(pos))) {
            // White space is taken as a chunk of its own, so wrap can remove it at a line's edge
            // without touching a word.
            end = pos;
            while (end < n && ascii_space(at(end))) ++end;
        } else if (pos > 0 && word_punct(at(pos - 1)) && dashes_then_word(pos)) {
            // Dashes between two words form their own chunk, letting a line break on either side
            // of them. The previous character has to be a word or punctuation character, so
            // leading dashes as in "--demo" stay with their word.
            end = pos;
            while (at(end) == U'-') ++end;
        } else {
            // The shortest run of non-space characters that ends at a hyphen
            // between letters, at the end of the word, or before an em-dash.
            for (long long e = pos + 1; end < 0; ++e) {
                // Two letters, or a letter, a hyphen and a letter, must come before the hyphen,
                // and the same mirrored after it. In "six-step" the hyphen at e = 3 has "ix"
                // before and "st" after, so the chunk is "six-". In "x-y-zz" the first hyphen
                // fails with only one letter before it, while the second passes through "x-y",
                // giving "x-y-" and "zz".
                const bool hyphen_after_letters = at(e) == U'-' &&
                                                  ((letter_at(e - 2) && letter_at(e - 1)) ||
                                                   (letter_at(e - 3) && at(e - 2) == U'-' && letter_at(e - 1))) &&
                                                  letter_at(e + 1) &&
                                                  (letter_at(e + 2) || (at(e + 2) == U'-' && letter_at(e + 3)));
                if (hyphen_after_letters) {
                    end = e + 1;
                } else if (e == n || ascii_space(at(e))) {
                    // Reaching the end of the text always stops the search, and e starts one past
                    // pos, so each chunk holds at least one character and the outer loop moves
                    // forward.
                    end = e;
                } else if (word_punct(at(e - 1)) && dashes_then_word(e)) {
                    end = e;
                }
            }
        }
        chunks.push_back(t.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(end - pos)));
        pos = end;
    }
    return chunks;
}

// Fills lines greedily with chunks, measuring in code points, and returns them without line
// breaks. Text that is empty or all white space gives no lines at all. Both callers keep the width
// at 11 or more even for very narrow terminals.
std::vector<std::string> wrap(std::string_view text, long long width) {
    // argparse first turns every run of ASCII white space into one blank and strips the ends.
    std::u32string normalized;
    for (const char32_t c : decode(text)) {
        if (ascii_space(c)) {
            if (normalized.empty() || normalized.back() != U' ') normalized.push_back(U' ');
        } else {
            normalized.push_back(c);
        }
    }
    while (!normalized.empty() && is_unicode_space(normalized.back())) normalized.pop_back();
    const auto first = std::find_if_not(normalized.begin(), normalized.end(), is_unicode_space);
    normalized.erase(normalized.begin(), first);

    std::vector<std::u32string> chunks = split_chunks(normalized);
    // The chunks are reversed so that the next one is at the back, where it can be taken with
    // pop_back.
    std::reverse(chunks.begin(), chunks.end());
    std::vector<std::string> lines;
    auto total = [](const std::vector<std::u32string>& parts) {
        long long sum = 0;
        for (const auto& p : parts) sum += static_cast<long long>(p.size());
        return sum;
    };
    while (!chunks.empty()) {
        std::vector<std::u32string> line;
        long long line_length = 0;
        // A blank that caused the previous break must not indent the next line. The first line is
        // exempt, though the stripping above already leaves it no leading blank.
        if (blank(chunks.back()) && !lines.empty()) chunks.pop_back();
        while (!chunks.empty()) {
            const auto size = static_cast<long long>(chunks.back().size());
            // At width 11, "Loopback port" yields "Loopback" (8) and the blank (9); "port" would
            // make 13, so it waits for the next line.
            if (line_length + size > width) break;
            line.push_back(std::move(chunks.back()));
            chunks.pop_back();
            line_length += size;
        }
        if (!chunks.empty() && static_cast<long long>(chunks.back().size()) > width) {
            // A word longer than a whole line: cut it, after its last fitting hyphen if it has one.
            std::u32string& chunk = chunks.back();
            // This is the room left on the current line, so an overlong word begins on the line
            // already started. It can be 0 when that line is exactly full; an empty piece is then
            // added and dropped again below as blank, and the next, empty line makes the progress.
            const long long space_left = width < 1 ? 1 : width - line_length;
            long long end = space_left;
            if (static_cast<long long>(chunk.size()) > space_left) {
                const std::u32string_view head = std::u32string_view(chunk).substr(0, static_cast<std::size_t>(space_left));
                const auto hyphen = head.rfind(U'-');
                // The hyphen must follow something other than hyphens, otherwise the cut would
                // leave a line of bare dashes. For width 5 and the word "ab-1234", the head is
                // "ab-12", the hyphen is at 2, and the cut after it gives "ab-" and then "1234".
                if (hyphen != std::u32string_view::npos && hyphen > 0 &&
                    head.substr(0, hyphen).find_first_not_of(U'-') != std::u32string_view::npos) {
                    end = static_cast<long long>(hyphen) + 1;
                }
            }
            line.push_back(chunk.substr(0, static_cast<std::size_t>(end)));
            chunk.erase(0, static_cast<std::size_t>(end));
            line_length = total(line);
        }
        // Removes the blank that fitted at the end of the line but has no word after it.
        if (!line.empty() && blank(line.back())) line.pop_back();
        if (!line.empty()) {
            std::u32string joined;
            for (const auto& part : line) joined += part;
            lines.push_back(encode(joined));
        }
    }
    return lines;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// ---------------------------------------------------------------------------
// HelpFormatter: the usage summary and the help, for a given width.

constexpr int MAX_COLUMNS = 1'000'000;  // wider than any text this program prints

// Two columns are kept free at the right, as argparse does, so 80 columns give 78. A single column
// gives -1; the code using this width has to cope with negative values.
long long text_width(int columns) { return static_cast<long long>(std::clamp(columns, 1, MAX_COLUMNS)) - 2; }

// A negative count gives an empty string, so padding computed from a label that is too long does
// no harm.
std::string spaces(long long count) { return std::string(static_cast<std::size_t>(std::max(count, 0LL)), ' '); }

// _format_usage: "usage: {prog} {options}" and two line breaks, wrapped to the width.
std::string usage_section(std::string_view prog, long long width) {
    constexpr std::string_view prefix = "usage: ";
    const long long prefix_length = static_cast<long long>(prefix.size());
    const std::vector<std::string>& parts = usage_parts();
    const std::string options = join(parts, " ");
    std::string usage = prog.empty() ? options : std::string(prog) + " " + options;
    if (prefix_length + length(usage) > width) {
        auto lines_of = [&](const std::vector<std::string>& items, const std::string& indent, bool after_prefix) {
            std::vector<std::string> lines;
            std::vector<std::string> line;
            const long long indent_length = static_cast<long long>(indent.size());
            // Starts one below the real column because each item is counted with a blank before
            // it, and the first item on a line has none. The first line after "usage: " starts at
            // 6 even though its indent is wider.
            long long line_length = (after_prefix ? prefix_length : indent_length) - 1;
            for (const auto& item : items) {
                const long long item_length = length(item);
                // An item wider than the whole line is still placed, alone on its line; without
                // the check for an empty line, an empty one would be written before it.
                if (line_length + 1 + item_length > width && !line.empty()) {
                    lines.push_back(indent + join(line, " "));
                    line.clear();
                    line_length = indent_length - 1;
                }
                line.push_back(item);
                line_length += item_length + 1;
            }
            if (!line.empty()) lines.push_back(indent + join(line, " "));
            // The caller puts "usage: " in front of the first line, so the indent added there like
            // everywhere else has to go.
            if (after_prefix && !lines.empty()) lines[0].erase(0, indent.size());
            return lines;
        };
        std::vector<std::string> lines;
        const long long prog_length = length(prog);
        // The prefix and name may take up to three quarters of the width, written in whole numbers
        // to avoid fractions. At width 78 that means 4 * (7 + n) <= 234, so names of up to 51
        // characters keep the options beside them.
        if (4 * (prefix_length + prog_length) <= 3 * width) {
            // A short program name: the options follow it and align under it.
            std::vector<std::string> items{std::string(prog)};
            items.insert(items.end(), parts.begin(), parts.end());
            lines = lines_of(items, spaces(prefix_length + prog_length + 1), true);
        } else {
            // A long one stands on its own line.
            lines = lines_of(parts, spaces(prefix_length), false);
            lines.insert(lines.begin(), std::string(prog));
        }
        usage = join(lines, "\n");
    }
    return std::string(prefix) + usage + "\n\n";
}

// HelpFormatter.format_help's last step: at most one blank line in a row, no
// line breaks at either end, one at the end.
std::string finish(std::string text) {
    // Two line breaks in a row make one blank line, so the third and later ones are dropped. The
    // callers can therefore add breaks around their sections freely and leave the spacing to this
    // step.
    std::string out;
    std::size_t newlines = 0;
    for (const char c : text) {
        newlines = c == '\n' ? newlines + 1 : 0;
        if (newlines <= 2) out.push_back(c);
    }
    const auto first = out.find_first_not_of('\n');
    // Text with nothing but line breaks, or none at all, has no first character to cut at.
    if (first == std::string::npos) return "\n";
    const auto last = out.find_last_not_of('\n');
    return out.substr(first, last - first + 1) + "\n";
}

// Lays out labels on the left and wrapped help texts in a shared column on the right. The longest
// label decides the column, but it is capped at 24, and on narrow widths it shrinks to as little
// as 4.
std::string options_section(long long width) {
    const long long indent = 2;
    long long longest = 0;
    for (const Option& o : OPTIONS) longest = std::max(longest, length(invocation(o)) + indent);
    // At width 78 this is 24. The longest label, "--import-session IMPORT_SESSION", is 31 wide and
    // would ask for 35, so the help column is 24, the help texts get 54 and labels get 24 - 2 - 2
    // = 20. At width 20 the column falls to 4 and no label fits beside its help.
    const long long max_help_position = std::min(24LL, std::max(width - 20, 4LL));
    const long long help_position = std::min(longest + 2, max_help_position);
    const long long help_width = std::max(width - help_position, 11LL);
    const long long label_width = help_position - indent - 2;
    std::string items;
    for (const Option& o : OPTIONS) {
        const std::string label = invocation(o);
        long long first_indent = 0;
        items += spaces(indent);
        // "--data-dir DATA_DIR" is 19 wide, fits in 20 and shares its line with the help.
        // "--poll-seconds POLL_SECONDS" is 27, so its help starts on the next line.
        if (length(label) <= label_width) {
            // Label, padding and the two blanks end exactly at the help column, which is why the
            // first help line then needs no indent of its own.
            items += label + spaces(label_width - length(label)) + "  ";
        } else {
            items += label + "\n";
            first_indent = help_position;
        }
        const std::vector<std::string> lines = wrap(o.help, help_width);
        for (std::size_t i = 0; i < lines.size(); ++i)
            items += spaces(i == 0 ? first_indent : help_position) + lines[i] + "\n";
    }
    return "\noptions:\n" + items + "\n";
}

// ---------------------------------------------------------------------------
// The parser: argparse's _parse_known_args for this option table.

// Ends parsing: a usage error (status 2) or help/--version (status 0).
struct ParseExit {
    // Decides where the text goes in parse_command_line: 0 sends it to out unchanged, anything
    // else puts it under the usage as an error.
    int status;
    std::string text;  // the error message, or what goes to standard output
};

ParseExit usage_failure(std::string message) { return {2, std::move(message)}; }
ParseExit argument_failure(const Option& o, std::string_view message) {
    return usage_failure("argument " + message_name(o) + ": " + std::string(message));
}

// What classification found out about one option argument. An absent explicit_arg differs from an
// empty one: "--port" looks to the next argument for its value, while "--port=" has the empty text
// as its value.
struct OptionMatch {
    std::optional<std::size_t> option;  // absent: looks like an option but is none of ours
    std::string option_string;
    std::optional<std::string> explicit_arg;  // the text after '=' (or after "-h")
};

// Parses one argument list and is meant for a single run() call, since its members collect state
// along the way. It keeps a reference to the arguments and a view of the program name, so both
// must outlive it.
class Parser {
public:
    Parser(const std::vector<std::string>& args, std::string_view prog, int columns)
        : args_(args), prog_(prog), columns_(columns) {}

    // Walks from option to option and gathers what lies between them as extras, since no
    // positional arguments exist. For "--port 80 x --demo", the first option returns 2, "x"
    // becomes an extra, and --demo is taken next. Extras are reported only after all options were
    // taken, so "x --help" still prints the help.
    CommandLine run() {
        classify();
        std::size_t start = 0;
        for (std::size_t k = 0; k < option_indices_.size(); ++k) {
            const std::size_t next = option_indices_[k];
            if (next < start) continue;  // already consumed as a value
            extras_.insert(extras_.end(), args_.begin() + static_cast<std::ptrdiff_t>(start),
                           args_.begin() + static_cast<std::ptrdiff_t>(next));
            start = consume_optional(next);
        }
        extras_.insert(extras_.end(), args_.begin() + static_cast<std::ptrdiff_t>(start), args_.end());
        if (!extras_.empty()) throw usage_failure("unrecognized arguments: " + join(extras_, " "));
        return result_;
    }

private:
    // _parse_optional: is this argument an option (ours or not) or a value?
    std::optional<OptionMatch> parse_optional(const std::string& arg) const {
        // The order of the tests below matters: exact names come before abbreviations, and known
        // options before the exceptions that turn a dashed text into a value.
        if (arg.empty() || arg[0] != '-') return std::nullopt;
        if (const auto exact = exact_option(arg)) return OptionMatch{exact, arg, std::nullopt};
        // A lone "-" is a value. Returning here also guarantees prefix_matches a second character
        // to look at.
        if (arg.size() == 1) return std::nullopt;
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            if (const auto exact = exact_option(std::string_view(arg).substr(0, eq)))
                return OptionMatch{exact, arg.substr(0, eq), arg.substr(eq + 1)};
        }
        std::vector<OptionMatch> matches = prefix_matches(arg);
        // "--de" fits both --demo and --desktop and is refused, while "--no" fits only
        // --no-browser and is accepted as that option.
        if (matches.size() > 1) {
            std::vector<std::string> names;
            for (const auto& m : matches) names.push_back(m.option_string);
            throw usage_failure("ambiguous option: " + arg + " could match " + join(names, ", "));
        }
        if (matches.size() == 1) return matches.front();
        // Lets "--port -5" reach the range check: "-5" becomes the value of --port, and the user
        // is told about the allowed range and not about an unknown option.
        if (looks_like_negative_number(arg)) return std::nullopt;
        // A dashed text with a blank in it is taken for a value, for example a directory called
        // "-my dir".
        if (arg.find(' ') != std::string::npos) return std::nullopt;
        // Still counted as an option, so it cannot serve as the value of the option before it;
        // consume_optional moves it to the extras.
        return OptionMatch{std::nullopt, arg, std::nullopt};
    }

    // _get_option_tuples: "--" options by unique prefix (before any '='), "-h"
    // with text glued to it.
    static std::vector<OptionMatch> prefix_matches(const std::string& arg) {
        std::vector<OptionMatch> out;
        if (arg[1] == '-') {
            const auto eq = arg.find('=');
            // With no '=' the position is npos and the prefix is the whole argument.
            const std::string_view prefix = std::string_view(arg).substr(0, eq);
            std::optional<std::string> explicit_arg;
            if (eq != std::string::npos) explicit_arg = arg.substr(eq + 1);
            for (const auto& s : option_strings())
                if (s.text.starts_with(prefix)) out.push_back({s.option, std::string(s.text), explicit_arg});
        } else {
            // For "-hx" this finds "-h" and passes on "x" as explicit argument; consume_optional
            // then decides whether it is another flag.
            const std::string_view short_prefix = std::string_view(arg).substr(0, 2);
            for (const auto& s : option_strings()) {
                if (s.text == short_prefix) {
                    out.push_back({s.option, std::string(s.text), arg.substr(2)});
                } else if (s.text.starts_with(arg)) {
                    out.push_back({s.option, std::string(s.text), std::nullopt});
                }
            }
        }
        return out;
    }

    // Every argument is classified before any is taken, so an ambiguous
    // abbreviation is reported even after --help; everything after "--" is a value.
    void classify() {
        for (std::size_t i = 0; i < args_.size(); ++i) {
            if (args_[i] == "--") {
                // The pattern keeps one character per argument, also after the separator, because
                // consume_optional looks up the argument at index + 1 by the same position.
                pattern_.push_back('-');
                pattern_.append(args_.size() - i - 1, 'A');
                break;
            }
            if (auto match = parse_optional(args_[i])) {
                option_indices_.push_back(i);
                matches_.emplace(i, std::move(*match));
                pattern_.push_back('O');
            } else {
                pattern_.push_back('A');
            }
        }
    }

    // An option found within one argument, held back until the whole argument has been understood.
    // Because of this, "-hx" reports the stray "x" and does not print the help.
    struct Step {
        std::size_t option;
        std::optional<std::string> value;
    };

    // consume_optional: returns the index after the option and its value.
    std::size_t consume_optional(std::size_t index) {
        // Only indices recorded by classify come in here, so the entry exists.
        const OptionMatch& match = matches_.at(index);
        // Only the option itself is set aside. In "--foo 3" the "3" is picked up afterwards by run
        // as an extra of its own.
        if (!match.option) {
            extras_.push_back(args_[index]);
            return index + 1;
        }
        std::size_t option = *match.option;
        std::string option_string = match.option_string;
        std::optional<std::string> explicit_arg = match.explicit_arg;
        std::vector<Step> steps;
        std::size_t stop = index + 1;
        while (true) {
            const Option& o = OPTIONS[option];
            if (explicit_arg) {
                // Applies only to single-dash flags with text left over. "--demo=1" fails this
                // test by its second dash and ends in the error below, as does "-h=" by its empty
                // text.
                if (!takes_value(o) && option_string[1] != '-' && !explicit_arg->empty()) {
                    // "-hh": more single-dash flags glued to the first.
                    steps.push_back({option, std::nullopt});
                    const std::string next = std::string("-") + (*explicit_arg)[0];
                    if (const auto found = exact_option(next)) {
                        option = *found;
                        option_string = next;
                        // Once the last glued letter is used, the explicit argument must become
                        // absent, not empty. An empty one would end in the error branch on the
                        // next pass, so "-hh" would fail.
                        if (explicit_arg->size() > 1) {
                            explicit_arg = explicit_arg->substr(1);
                        } else {
                            explicit_arg.reset();
                        }
                    } else {
                        throw argument_failure(o, "ignored explicit argument " + repr_text(Json(*explicit_arg)));
                    }
                } else if (takes_value(o)) {
                    // A value given as "--opt=--" is kept as it is; argparse would turn it into an empty list.
                    steps.push_back({option, explicit_arg});
                    stop = index + 1;
                    break;
                } else {
                    throw argument_failure(o, "ignored explicit argument " + repr_text(Json(*explicit_arg)));
                }
            } else {
                // A value is taken only from an argument classified as 'A'. "--port --demo" and
                // "--port --" therefore both end in "expected one argument", as does --port at the
                // very end.
                if (!takes_value(o)) {
                    steps.push_back({option, std::nullopt});
                    stop = index + 1;
                } else if (index + 1 < pattern_.size() && pattern_[index + 1] == 'A') {
                    steps.push_back({option, args_[index + 1]});
                    stop = index + 2;
                } else {
                    throw argument_failure(o, "expected one argument");
                }
                break;
            }
        }
        for (const Step& step : steps) take(step.option, step.value);
        return stop;
    }

    // take_action: conversion and the exclusive-group check happen as each
    // option is met, so the first problem in argument order is the one reported.
    void take(std::size_t index, const std::optional<std::string>& value) {
        const Option& o = OPTIONS[index];
        // Marked before the group check, which skips the option's own index, so "--demo --demo" is
        // accepted. For "--live --demo" the error names --demo as the offender and --live as the
        // one already present.
        seen_[index] = true;
        if (exclusive(index)) {
            for (std::size_t other = EXCLUSIVE_FIRST; other <= EXCLUSIVE_LAST; ++other)
                if (other != index && seen_[other])
                    throw argument_failure(o, "not allowed with argument " + message_name(OPTIONS[other]));
        }
        switch (o.kind) {
            case Kind::help:
                // Thrown at once, so later options are neither converted nor checked: "--help
                // --port x" prints the help, while "--port x --help" reports the bad number.
                throw ParseExit{0, help_text(prog_, columns_)};
            case Kind::version:
                throw ParseExit{0, std::string(VERSION) + "\n"};
            case Kind::flag:
                set_flag(o.field);
                return;
            // The value is present for text and integer options, because consume_optional either
            // attaches one or throws. A repeated option overwrites the earlier value.
            case Kind::text:
                (o.field == Field::data_dir ? result_.data_dir : result_.import_session) = path_from_utf8(*value);
                return;
            case Kind::integer: {
                const auto number = python_int(*value);
                // Only the form of the number is judged here; ranges wait for check, after all
                // arguments were parsed.
                if (!number) throw argument_failure(o, "invalid int value: " + repr_text(Json(*value)));
                if (o.field == Field::port) {
                    result_.port = *number;
                } else {
                    result_.poll_seconds = *number;
                }
                return;
            }
        }
    }

    void set_flag(Field field) {
        switch (field) {
            case Field::demo: result_.demo = true; break;
            case Field::live: result_.live = true; break;
            case Field::desktop: result_.desktop = true; break;
            case Field::no_browser: result_.no_browser = true; break;
            case Field::collect_once: result_.collect_once = true; break;
            default: break;
        }
    }

    const std::vector<std::string>& args_;
    std::string_view prog_;
    int columns_;
    std::string pattern_;  // per argument: 'O' option, 'A' value, '-' the "--" separator
    // In ascending order, since classify goes from left to right; run depends on that.
    std::vector<std::size_t> option_indices_;
    std::map<std::size_t, OptionMatch> matches_;
    std::vector<std::string> extras_;
    bool seen_[OPTION_COUNT] = {};
    CommandLine result_;
};

// The checks after parsing, in order; the first failing one is reported.
std::optional<std::string> check(const CommandLine& options) {
    // A number too large for long long arrives here saturated and fails this test like any other
    // value out of range.
    if (options.port < 0 || options.port > 65535) return "port must be between 0 and 65535";
    // Without --poll-seconds there is nothing to check. Both limits, 10 and 3600, are allowed.
    if (options.poll_seconds && (*options.poll_seconds < 10 || *options.poll_seconds > 3600))
        return "poll-seconds must be between 10 and 3600";
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Paths for the default data directory, joined as pathlib joins them.

std::string join_path(std::string base, std::string_view tail, char separator) {
    if (base.empty()) return std::string(tail);
    const char last = base.back();
    // A slash counts as a separator on each system. On Windows a base ending in a colon gets none
    // either, since "C:" joined with "x" is "C:x", a path relative to that drive's current
    // directory.
    if (last != '/' && last != separator && !(separator == '\\' && last == ':')) base += separator;
    return base += tail;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string usage_text(std::string_view prog, int columns) {
    return finish("\n" + usage_section(prog, text_width(columns)) + "\n");
}

std::string help_text(std::string_view prog, int columns) {
    const long long width = text_width(columns);
    std::string body = usage_section(prog, width);
    // The width may be as low as -1 here, so the description gets at least 11 columns to wrap in.
    body += join(wrap(DESCRIPTION, std::max(width, 11LL)), "\n") + "\n\n";
    body += options_section(width);
    return finish("\n" + body + "\n");
}

std::string usage_error_text(std::string_view prog, int columns, std::string_view message) {
    std::string out = usage_text(prog, columns);
    ((out += prog) += ": error: ") += message;
    return out += "\n";
}

// Sets options only when parsing and the later checks both succeed; otherwise they stay empty and
// the status and one of the two texts say what happened. Failures from check are thrown as
// ParseExit too, so they get the same usage and error layout as those from Parser.
ParseResult parse_command_line(const std::vector<std::string>& args, std::string_view prog, int columns) {
    ParseResult result;
    try {
        CommandLine options = Parser(args, prog, columns).run();
        if (const auto problem = check(options)) throw usage_failure(*problem);
        result.options = std::move(options);
    } catch (const ParseExit& exit) {
        result.exit_status = exit.status;
        if (exit.status == 0) {
            result.out = exit.text;
        } else {
            result.err = usage_error_text(prog, columns, exit.text);
        }
    }
    return result;
}

int columns_from_environment(std::optional<std::string_view> columns_value) {
    // shutil.get_terminal_size: a positive integer in COLUMNS, else the fallback of 80.
    const auto value = columns_value ? python_int(*columns_value) : std::nullopt;
    // "0", "-5" and "abc" all fall back to 80.
    if (!value || *value <= 0) return 80;
    // The cap makes the conversion to int fit even for a saturated value.
    return static_cast<int>(std::min<long long>(*value, MAX_COLUMNS));
}

int terminal_columns() {
    const char* value = std::getenv("COLUMNS");
    return columns_from_environment(value ? std::optional<std::string_view>(value) : std::nullopt);
}

// Adds defaults for the packaged executable by comparing whole arguments with the listed
// spellings. No arguments become "--desktop --live", "--demo" becomes "--desktop --demo", and
// "--no-browser" becomes "--live --no-browser". The additions go to the front because anything
// after a "--" would be read as a value.
std::vector<std::string> apply_executable_rules(std::vector<std::string> args) {
    auto contains = [&](std::initializer_list<std::string_view> names) {
        return std::any_of(args.begin(), args.end(), [&](const std::string& arg) {
            return std::find(names.begin(), names.end(), arg) != names.end();
        });
    };
    // Determined before the list is changed. These arguments ask for output in the terminal, so
    // none of them should bring up the native window.
    const bool diagnostic = contains({"--help", "-h", "--version", "--collect-once", "--no-browser"});
    if (!contains({"--live", "--demo", "--import-session", "--collect-once"})) args.insert(args.begin(), "--live");
    if (!diagnostic && !contains({"--desktop"})) args.insert(args.begin(), "--desktop");
    return args;
}

std::string program_name(const char* argv0) {
    if (argv0 == nullptr) return "corvane";
    return utf8_from_path(path_from_utf8(argv0).filename());
}

Runs default_runs() { return {run_collect_once, run_dashboard}; }

// Prints what parsing produced, then runs the command if there are options, and returns the
// process exit status. The streams and the runs are passed in, which lets run_windowed capture the
// error text.
int main_entry(const std::vector<std::string>& args, std::string_view prog, const Runs& runs, std::ostream& out,
               std::ostream& err) {
    const ParseResult parsed = parse_command_line(args, prog, terminal_columns());
    out << parsed.out << std::flush;
    err << parsed.err << std::flush;
    if (!parsed.options) return parsed.exit_status;
    try {
        // Collecting once wins over the dashboard, whatever other options were given with it.
        if (parsed.options->collect_once) return runs.collect_once();
        return runs.dashboard(*parsed.options);
    } catch (const UsageError& e) {
        // A usage problem that a run finds only later looks the same to the user as one found
        // while parsing, with the same status 2.
        err << usage_error_text(prog, terminal_columns(), e.message()) << std::flush;
        return 2;
    } catch (const std::exception& e) {
        // Last resort for a failure a run did not report itself.
        err << e.what() << '\n' << std::flush;
        return 1;
    }
}

int main_entry(const std::vector<std::string>& args, std::string_view prog) {
    return main_entry(args, prog, default_runs(), std::cout, std::cerr);
}

int run_plain_entry(int argc, char** argv) {
    // Comes before any text is written, since help and usage contain characters outside ASCII.
    platform::use_utf8_console();
    const std::vector<std::string> all = platform::process_arguments(argc, argv);
    // Skips the program name. With an empty list the minimum is 0, so the range is empty and does
    // not begin past the end.
    const std::vector<std::string> args(all.begin() + std::min<std::size_t>(all.size(), 1), all.end());
    return main_entry(args, program_name(all.empty() ? nullptr : all.front().c_str()));
}

// With a visible error stream it runs as usual. Otherwise the error text is collected and shown in
// one box after the run has returned, so nothing appears while it is still going. Standard output
// is written directly in both cases.
int run_windowed(const std::vector<std::string>& args, std::string_view prog, const Runs& runs, std::ostream& out,
                 std::ostream& err, bool error_seen, const ErrorBox& show) {
    if (error_seen) return main_entry(args, prog, runs, out, err);
    std::ostringstream kept;
    const int status = main_entry(args, prog, runs, out, kept);
    const std::string text = kept.str();
    // If the box could not be shown, the text goes to the error stream after all, so that it is
    // not lost.
    if (!text.empty() && !show(ERROR_BOX_TITLE, text)) err << text << std::flush;
    return status;
}

int run_executable_entry(int argc, char** argv) {
    platform::use_utf8_console();
    const std::vector<std::string> all = platform::process_arguments(argc, argv);
    std::vector<std::string> args(all.begin() + std::min<std::size_t>(all.size(), 1), all.end());
    return run_windowed(apply_executable_rules(std::move(args)),
                        program_name(all.empty() ? nullptr : all.front().c_str()), default_runs(), std::cout, std::cerr,
                        platform::standard_error_seen(), [](const std::string& title, const std::string& text) {
                            return platform::show_error_box(title, text);
                        });
}

PlatformEnvironment process_environment() {
    PlatformEnvironment env;
    env.system = platform::system_name();  // as Python's platform.system() names it
    // Passed as functions, so a variable or the account's home is looked up only when the path
    // rules below ask for it.
    env.variable = [](const std::string& name) { return platform::environment_variable(name); };
    env.account_home = [] { return platform::account_home(); };
    return env;
}

// Follows the order in which Python finds the home directory and throws std::runtime_error when no
// source gives one. A missing lookup function counts as a variable that is not set.
std::string home_directory(const PlatformEnvironment& env) {
    auto variable = [&](const char* name) { return env.variable ? env.variable(name) : std::nullopt; };
    if (env.system == "Windows") {
        // An empty variable counts as unset: it would make the home, and so the
        // history, a directory relative to wherever the program was started.
        const auto profile = variable("USERPROFILE");
        if (profile && !profile->empty()) return *profile;
        const auto home_path = variable("HOMEPATH");
        if (!home_path || home_path->empty()) throw std::runtime_error("Could not determine home directory.");
        const std::string drive = variable("HOMEDRIVE").value_or("");
        if (drive.empty() || home_path->front() == '\\' || home_path->front() == '/') return drive + *home_path;
        return join_path(drive, *home_path, '\\');
    }
    std::optional<std::string> home = variable("HOME");
    // Only an unset HOME leads to the account database. A HOME that is set but empty is kept and
    // ends up as "/" below.
    if (!home && env.account_home) home = env.account_home();
    if (!home) throw std::runtime_error("Could not determine home directory.");
    // posixpath.expanduser drops trailing slashes, and an empty result means the root.
    while (!home->empty() && home->back() == '/') home->pop_back();
    return home->empty() ? "/" : *home;
}

// Picks the per-user data location customary on each system and adds the program's own directory.
// It only builds the path and creates nothing.
std::filesystem::path default_data_dir(const PlatformEnvironment& env) {
    auto variable = [&](const char* name) { return env.variable ? env.variable(name) : std::nullopt; };
    if (env.system == "Darwin")
        return path_from_utf8(join_path(home_directory(env), "Library/Application Support/Corvane", '/'));
    if (env.system == "Windows") {
        const auto local = variable("LOCALAPPDATA");
        // The home directory is looked up only if LOCALAPPDATA is unset or empty, so a set one
        // works even where no home can be found.
        return path_from_utf8(join_path(local && !local->empty() ? *local : home_directory(env), "Corvane", '\\'));
    }
    // A relative XDG_DATA_HOME is ignored, as the history would otherwise move with the current
    // directory. Without a usable one, a home of "/home/u" gives "/home/u/.local/share/corvane".
    const auto xdg = variable("XDG_DATA_HOME");
    const std::string base =
        xdg && !xdg->empty() && xdg->front() == '/' ? *xdg : join_path(home_directory(env), ".local/share", '/');
    return path_from_utf8(join_path(base, "corvane", '/'));
}

std::filesystem::path default_data_dir() { return default_data_dir(process_environment()); }

}  // namespace corvane

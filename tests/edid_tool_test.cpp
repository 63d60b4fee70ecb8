// corvane-edid: one JSON line per input with the decoded tree the import
// shows and the report, every input form the import accepts, problems as
// lines and a non-zero exit at the end, and the usage channel.
#include "edid_tool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "demo.h"
#include "edid.h"
#include "edid_report.h"
#include "models.h"
#include "support/edid_corpus.h"
#include "support/paths.h"
#include "util/json_text.h"
#include "platform/child.h"

namespace corvane {
namespace {

// Holds what one call of the tool returned and wrote. The two streams are kept apart so a test can
// tell a usage message from the JSON lines.
struct ToolRun {
    int status = 0;
    std::string out, err;
};

// Calls edid_tool_main inside the test process, so no program is started and the default limits
// apply. The program name is passed separately, so args holds only what follows it; input is what
// the tool reads for "-".
ToolRun run_tool(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    ToolRun run;
    run.status = edid_tool_main(args, "corvane-edid", in, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Parses each line as its own JSON value. The tool writes one line per input in argument order, so
// element i belongs to args[i], and the size checks in the tests guard that pairing.
std::vector<Json> lines(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(read_json(line));
    return out;
}

// Binary mode keeps CRLF, NUL and high bytes as given. The temporary stream closes at the end of
// the statement, so the file is complete on return. This name hides the POSIX write in here, which
// is why the pipe below needs ::write.
void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The decoded tree the import shows for these bytes: a raw EDID row
// normalised with the imported flag, as the import builds it.
Json imported_tree(const Bytes& bytes) {
    // Hexadecimal digits need no JSON escaping, so they can be spliced straight into the literal.
    const Json row = read_json(R"({"id": "r", "captured_at": "2024-01-01T00:00:00.000+00:00", "platform": "import",
        "source": "import", "displays": [{"id": "imported-profile", "name": "Imported EDID", "edid_hex": ")" +
                               hex_encode(bytes) + R"(", "status": "unknown", "provenance": "imported",
        "source": "EDID file"}]})");
    return normalize_snapshot(row, true).at("displays").at(0).at("edid");
}

TEST(EdidTool, EveryInputFormGivesTheSameLine) {
    test::TempDir dir;
    const Bytes edid = make_edid("DEL", 41330, 718042, "DELL U2723QE");
    const std::string binary(edid.begin(), edid.end());
    std::string spaced;
    const std::string hex = hex_encode(edid);
    // Each step takes one byte as two digits. i % 32 == 30 holds at the sixteenth byte of a row (i
    // = 30, 62, ...), so rows of 16 bytes end in CRLF and the other bytes are followed by a blank.
    for (std::size_t i = 0; i < hex.size(); i += 2) spaced += hex.substr(i, 2) + (i % 32 == 30 ? "\r\n" : " ");
    std::string upper = hex;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string base64 = base64_encode(edid);
    // The step is 77 because each inserted newline shifts the rest by one. For 128 bytes, Base64
    // has 172 characters: breaks go in at 76 and 153, leaving rows of 76, 76 and 20.
    for (std::size_t i = 76; i < base64.size(); i += 77) base64.insert(i, "\n");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"binary.bin", binary}, {"spaced.txt", "\xEF\xBB\xBF" + spaced}, {"upper.hex", upper + "\n"},
        {"wrapped.b64", base64 + "\n"}};
    std::vector<std::string> args;
    for (const auto& [name, content] : files) {
        write(dir.path() / name, content);
        args.push_back((dir.path() / name).string());
    }
    // A pipe, which is no regular file, so it is read a piece at a time; its
    // writer is closed already, so the end comes after the text.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Nobody is reading yet, so the text must fit the pipe's buffer or this call would block. The
    // few hundred characters of one spaced EDID do.
    ASSERT_EQ(::write(ends[1], spaced.data(), spaced.size()), static_cast<ssize_t>(spaced.size()));
    ::close(ends[1]);
    // The path names a descriptor of this very process, which works because the tool runs in it.
    // The read end must therefore stay open until run_tool returns.
    args.push_back("/dev/fd/" + std::to_string(ends[0]));
    args.push_back("-");
    const ToolRun run = run_tool(args, hex);
    ::close(ends[0]);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<Json> out = lines(run.out);
    ASSERT_EQ(out.size(), args.size());
    // The expected values come from the import's normaliser and from edid_report, both given the
    // original bytes, so all six inputs must agree with them and not merely with each other.
    const Json tree = imported_tree(edid);
    const Json report = edid_report(edid);
    for (std::size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(args[i]);
        EXPECT_EQ(out[i].at("name"), args[i]);
        EXPECT_EQ(json_text(out[i].at("edid")), json_text(tree));
        EXPECT_EQ(json_text(out[i].at("report")), json_text(report));
    }
}

TEST(EdidTool, ProblemsAreLinesAndTheExitComesAtTheEnd) {
    test::TempDir dir;
    write(dir.path() / "good.hex", hex_encode(make_edid()));
    write(dir.path() / "notes.txt", "This is a note, not an EDID.\n");
    write(dir.path() / "odd.hex", "00ff f");
    // Two digits make a byte, so this text decodes to one byte more than MAX_EDID_BYTES. The file
    // itself stays under the file limit, so the error expected is the one about the decoded size.
    write(dir.path() / "big.hex", std::string(2 * (MAX_EDID_BYTES + 1), 'a'));
    // One byte over the file limit, so the size is refused before the content matters.
    write(dir.path() / "huge.bin", std::string(MAX_EDID_FILE_BYTES + 1, '\x01'));
    write(dir.path() / "empty.hex", "");
    write(dir.path() / "noise.bin", std::string("\x01\x02\xff\xfe", 4));
    struct Case {
        std::string file;
        std::string error;  // empty: decoded
    };
    // The good file comes first and the failures follow, so the run must carry on past each one.
    // "missing.hex" is not written above, and "." names the temporary directory itself.
    const std::vector<Case> cases = {
        {"good.hex", ""},
        {"missing.hex", "Cannot open the file: No such file or directory."},
        {"notes.txt", "The file is text, but neither hexadecimal nor Base64 EDID data."},
        {"odd.hex", "Invalid EDID encoding: the hexadecimal text has an odd digit or a blank inside a byte."},
        {"big.hex", "EDID exceeds 32 KiB"},
        {"huge.bin", "The file is larger than 1 MiB, which no EDID file is."},
        {".", "Is a directory."},
        {"empty.hex", "The input is empty."},
        {"noise.bin",
         "The file is binary data that neither begins with the EDID header nor holds whole 128-byte blocks."},
    };
    std::vector<std::string> args;
    for (const Case& c : cases) args.push_back((dir.path() / c.file).string());
    const ToolRun run = run_tool(args);
    // One failed input is enough for status 1, even though good.hex decodes.
    EXPECT_EQ(run.status, 1);
    const std::vector<Json> out = lines(run.out);
    ASSERT_EQ(out.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].file);
        EXPECT_EQ(out[i].at("name"), args[i]);
        if (cases[i].error.empty()) {
            EXPECT_FALSE(has_member(out[i], "error"));
            EXPECT_TRUE(has_member(out[i], "report"));
        } else {
            // Comparing the whole object also proves that a failed input carries no "edid" or
            // "report" member.
            EXPECT_EQ(out[i], Json({{"name", args[i]}, {"error", cases[i].error}}));
        }
    }
}

// Puts the byte-order mark first, then widens each character to two bytes with a zero high byte:
// "0" becomes 30 00 in little-endian order and 00 30 in big-endian. That is right for ASCII only.
std::string utf16(std::string_view ascii, bool little_endian) {
    std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : ascii) {
        out.push_back(little_endian ? c : '\0');
        out.push_back(little_endian ? '\0' : c);
    }
    return out;
}

// Each input is read in exactly one way, or refused with what is wrong with
// it; nothing falls back to another reading by chance.
TEST(EdidTool, StrictDetection) {
    const Bytes edid = make_edid();
    const std::string hex = hex_encode(edid);
    std::string typo = hex;
    // Index 36 is the first digit of byte 18. The error message counts characters from one, hence
    // the 37 it is expected to name.
    typo[36] = 'O';  // a letter O for a zero, as OCR or a person types it
    const std::string binary(edid.begin(), edid.end());
    std::string spaced_base64 = base64_encode(edid);
    spaced_base64.insert(40, " \r\n ");
    // A whole block without the EDID header is accepted as raw bytes, while the Base64 case below
    // holds a whole block of sevens and is refused for lacking that header.
    const Bytes blank(128, 0);
    struct Case {
        const char* label;
        std::string content;
        std::string error;  // empty: decodes to `bytes`
        Bytes bytes;
    };
    // Contents with NUL bytes are built as std::string with a length, since a plain literal would
    // stop at the first NUL. NULs at the end of hexadecimal text are dropped, but one inside makes
    // the content binary. Blanks count in reported positions: in the spaced case the seventh byte
    // starts at index 18, so its second digit, the O, is character 20.
    const std::vector<Case> cases = {
        {"binary", binary, "", edid},
        {"hexadecimal", hex, "", edid},
        {"hexadecimal after a UTF-8 byte-order mark", "\xEF\xBB\xBF" + hex + "\r\n", "", edid},
        {"UTF-16 little-endian (PowerShell)", utf16(hex + "\r\n", true), "", edid},
        {"UTF-16 big-endian", utf16(hex, false), "", edid},
        {"hexadecimal ended by NUL bytes", hex + std::string(2, '\0'), "", edid},
        {"no-break spaces around and inside", "\xC2\xA0" + hex.substr(0, 20) + "\xC2\xA0" + hex.substr(20) + "\xE2\x80\xAF",
         "", edid},
        {"Base64 wrapped with blanks", spaced_base64, "", edid},
        {"whole blocks of bytes without the header", std::string(128, '\0'), "", blank},
        {"hexadecimal with a letter O", typo, "The hexadecimal text has a character that is not a hexadecimal digit: "
                                              "'O' at character 37.", {}},
        {"hexadecimal with a letter O, spaced", "00 ff ff ff ff ff fO 00 " + hex.substr(16),
         "The hexadecimal text has a character that is not a hexadecimal digit: 'O' at character 20.", {}},
        {"Base64 that holds no EDID", base64_encode(Bytes(128, 7)),
         "The text reads as Base64, but what it holds does not begin with the EDID header.", {}},
        {"UTF-16 with an odd byte count", utf16(hex, true) + "0",
         "The file begins with a UTF-16 byte-order mark but is not valid UTF-16 text.", {}},
        {"UTF-16 with control characters", utf16("00ff\x01", true),
         "The UTF-16 text holds control characters; it is not hexadecimal or Base64 EDID text.", {}},
        {"empty", "", "The input is empty.", {}},
        {"blanks only", " \r\n\t\xC2\xA0", "The file holds only white space.", {}},
        {"prose", "This is a note.", "The file is text, but neither hexadecimal nor Base64 EDID data.", {}},
        {"hexadecimal then a NUL inside", hex.substr(0, 10) + std::string(1, '\0') + hex.substr(10),
         "The file is binary data that neither begins with the EDID header nor holds whole 128-byte blocks.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The result is a variant: index 0 holds the decoded bytes, index 1 the error message.
        const auto got = read_edid_content(c.content);
        if (c.error.empty()) {
            // The message after << is evaluated only if the assertion fails, when index 1 is the
            // one held. The assertion also leaves the test before std::get<0> could throw.
            ASSERT_EQ(got.index(), 0u) << std::get<1>(got);
            EXPECT_EQ(std::get<0>(got), c.bytes);
        } else {
            ASSERT_EQ(got.index(), 1u);
            EXPECT_EQ(std::get<1>(got), c.error);
        }
    }
}

// Inputs that hold nothing, that were named twice, or that never end are
// error lines, and none of them holds up the batch.
TEST(EdidTool, EmptyRepeatedAndEndlessInputs) {
    test::TempDir dir;
    // A plain blocking open for reading would wait here until a writer appeared. The tool is
    // expected to report empty input instead.
    const std::filesystem::path idle = dir.path() / "idle.fifo";      // no writer at all
    const std::filesystem::path silent = dir.path() / "silent.fifo";  // a writer that never writes
    ASSERT_EQ(::mkfifo(idle.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(silent.c_str(), 0600), 0);
    // Opening for reading and writing succeeds at once on Linux, whereas a non-blocking write-only
    // open fails while there is no reader. Holding this descriptor through the run keeps the
    // reader from ever seeing the end.
    const int writer = ::open(silent.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    write(dir.path() / "blank.txt", "  \n");
    const std::vector<std::string> args = {"/dev/null", idle.string(), silent.string(), (dir.path() / "blank.txt").string(),
                                           "-", "-"};
    std::istringstream in(hex_encode(make_edid()));
    std::ostringstream out, err;
    EdidToolLimits limits;
    // A short wait keeps the test quick, and it shows up in the expected message as 0.2 seconds.
    // The call below goes to edid_tool_main directly because run_tool takes no limits.
    limits.input_wait = std::chrono::milliseconds(200);
    const int status = edid_tool_main(args, "corvane-edid", in, out, err, limits);
    ::close(writer);
    EXPECT_EQ(status, 1);
    const std::vector<Json> got = lines(out.str());
    ASSERT_EQ(got.size(), args.size());
    // Same order as args. The empty string marks the first "-", which must decode; the second
    // finds standard input already used.
    const std::vector<std::string> errors = {
        "The input is empty.",
        "The input is empty.",
        "The input did not end within 0.2 seconds; only regular files are read without a time limit.",
        "The file holds only white space.",
        "",
        "Standard input was read already; name \"-\" once.",
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        SCOPED_TRACE(args[i]);
        if (errors[i].empty())
            EXPECT_TRUE(has_member(got[i], "report"));
        else
            EXPECT_EQ(got[i], Json({{"name", args[i]}, {"error", errors[i]}}));
    }
    // Standard input with nothing in it is empty input too.
    const ToolRun empty = run_tool({"-"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(lines(empty.out).at(0).at("error"), "The input is empty.");
}

// --text shows control characters from the EDID or a file name as escapes,
// so a crafted display name cannot clear or recolour the terminal.
TEST(EdidTool, TextEscapesControlCharacters) {
    test::TempDir dir;
    Bytes edid = make_edid();
    bool named = false;
    // Visits the four 18-byte descriptors at 54, 72, 90 and 108. Two leading zero bytes mark a
    // display descriptor rather than a timing, and 0xFC in its fourth byte marks the display name,
    // whose 13 text bytes start at offset 5.
    for (std::size_t o = 54; o <= 108 && !named; o += 18) {
        if (edid[o] != 0 || edid[o + 1] != 0 || edid[o + 3] != 0xFC) continue;
        // Twelve bytes: clear the screen, turn red, an X, a lone 0x9B and a backslash. The loop
        // fills the thirteenth with a blank.
        const std::string crafted = "\x1b[2J\x1b[31mX\x9b\\";
        for (std::size_t i = 0; i < 13; ++i)
            edid[o + 5 + i] = i < crafted.size() ? static_cast<std::uint8_t>(crafted[i]) : 0x20;
        named = true;
    }
    ASSERT_TRUE(named);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 127; ++i) sum += edid[i];
    // Changing the name broke the block's checksum, so it is set again to make all 128 bytes sum
    // to a multiple of 256. A sum of 1000 leaves 232 and gives 24; the outer remainder turns 256
    // into 0 when the sum already fits.
    edid[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    const std::filesystem::path file = dir.path() / "panel\x1b]0;title\a.bin";
    write(file, std::string(edid.begin(), edid.end()));
    const ToolRun run = run_tool({"--text", file.string(), (dir.path() / "gone\x1b[8m").string()});
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.out.find('\a'), std::string::npos);
    EXPECT_NE(run.out.find("panel\\x1b]0;title\\x07.bin ==\n"), std::string::npos) << run.out;
    // The lone 0x9B is shown as U+FFFD. The backslash is doubled, so a name that really contains
    // the text \x1b cannot be mistaken for an escaped control character.
    EXPECT_NE(run.out.find("Display name: \\x1b[2J\\x1b[31mX\xEF\xBF\xBD\\\\"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("gone\\x1b[8m ==\nerror: Cannot open the file"), std::string::npos) << run.out;
    // The JSON lines carry the same texts as JSON escapes.
    const ToolRun json = run_tool({file.string()});
    EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
    // Reading the line back yields the exact file name, so the JSON escapes lose nothing.
    EXPECT_EQ(lines(json.out).at(0).at("name"), file.string());
}

TEST(EdidTool, UsageChannel) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out_start, err;
    };
    const std::string usage = "usage: corvane-edid [-h] [--version] [--text] FILE [FILE ...]\n";
    // Unknown options are reported together, in order and without the file name between them. Help
    // wins over a file named before it and returns 0.
    const std::vector<Case> cases = {
        {{}, 2, "", usage + "corvane-edid: error: the following arguments are required: FILE\n"},
        {{"--json", "x", "-q"}, 2, "", usage + "corvane-edid: error: unrecognized arguments: --json -q\n"},
        {{"x", "--help"}, 0, usage + "\nDecode raw EDID files", ""},
        {{"--version"}, 0, "corvane-edid 0.1.0", ""},
    };
    for (const Case& c : cases) {
        const ToolRun run = run_tool(c.args);
        EXPECT_EQ(run.status, c.status);
        // Only the start of the standard output is compared, while the error text must match in
        // full.
        EXPECT_EQ(run.out.substr(0, c.out_start.size()), c.out_start);
        EXPECT_EQ(run.err, c.err);
    }
    // "--" ends the options: a file may begin with "-".
    const ToolRun run = run_tool({"--", "--text"});
    // "--text" is taken as a file name here, so the output is still a JSON line rather than text.
    EXPECT_EQ(lines(run.out).at(0).at("error"), "Cannot open the file: No such file or directory.");
}

TEST(EdidTool, TextForPeople) {
    test::TempDir dir;
    write(dir.path() / "panel.hex", hex_encode(make_edid()));
    const std::string file = (dir.path() / "panel.hex").string();
    const ToolRun run = run_tool({"--text", file, (dir.path() / "missing").string()});
    EXPECT_EQ(run.status, 1);
    // rfind with position 0 can match only at the start, so this is a "begins with" check. The
    // report body comes from edid_report_text, and the test itself fixes only the heading around
    // it.
    EXPECT_EQ(run.out.rfind("== " + file + " ==\n" + edid_report_text(edid_report(make_edid())), 0), 0u) << run.out;
    EXPECT_NE(run.out.find("missing ==\nerror: Cannot open the file"), std::string::npos);
}

// The installed program over the whole corpus, as a researcher runs it.
TEST(EdidTool, WholeCorpusAsOneProcess) {
    const auto files = test::edid_corpus_files();
    // Without files the tool would stop with its usage error, so an empty corpus is caught here
    // first.
    ASSERT_FALSE(files.empty());
    // The program path takes the first place in args, so output line i is matched with files[i]
    // and not with args[i].
    std::vector<std::string> args = {(test::binary_dir() / "corvane-edid").string()};
    for (const auto& path : files) args.push_back(path.string());
    platform::ChildOptions options;
    // The limit covers the one process that handles all the files, not each file.
    options.timeout_seconds = 120;
    const platform::ChildResult result = platform::run_child(args, options);
    EXPECT_EQ(result.status, 0) << result.error;
    const std::vector<Json> out = lines(result.output);
    ASSERT_EQ(out.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        // Corpus files are hexadecimal text, decoded here independently of the tool's own input
        // detection.
        const auto bytes = hex_decode(test::read_file_text(files[i]));
        ASSERT_TRUE(bytes);
        EXPECT_EQ(out[i].at("name"), files[i].string());
        EXPECT_EQ(json_text(out[i].at("edid")), json_text(imported_tree(*bytes)));
        EXPECT_EQ(out[i].at("report").at("byte_length"), bytes->size());
    }
}

}  // namespace
}  // namespace corvane

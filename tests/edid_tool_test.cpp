// corvane-edid: one JSON line per input with the decoded tree the import
// shows and the report, every input form the import accepts, problems as
// lines and a non-zero exit at the end, and the usage channel.
#include "edid_tool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "demo.h"
#include "edid.h"
#include "edid_report.h"
#include "models.h"
#include "support/edid_corpus.h"
#include "support/paths.h"
#include "util/json_text.h"
#include "util/process.h"

namespace corvane {
namespace {

struct ToolRun {
    int status = 0;
    std::string out, err;
};

ToolRun run_tool(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    ToolRun run;
    run.status = edid_tool_main(args, "corvane-edid", in, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

std::vector<Json> lines(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(read_json(line));
    return out;
}

void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The decoded tree the import shows for these bytes: a raw EDID row
// normalised with the imported flag, as the import builds it.
Json imported_tree(const Bytes& bytes) {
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
    for (std::size_t i = 0; i < hex.size(); i += 2) spaced += hex.substr(i, 2) + (i % 32 == 30 ? "\r\n" : " ");
    std::string upper = hex;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string base64 = base64_encode(edid);
    for (std::size_t i = 76; i < base64.size(); i += 77) base64.insert(i, "\n");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"binary.bin", binary}, {"spaced.txt", "\xEF\xBB\xBF" + spaced}, {"upper.hex", upper + "\n"},
        {"wrapped.b64", base64 + "\n"}};
    std::vector<std::string> args;
    for (const auto& [name, content] : files) {
        write(dir.path() / name, content);
        args.push_back((dir.path() / name).string());
    }
    args.push_back("-");
    const ToolRun run = run_tool(args, hex);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<Json> out = lines(run.out);
    ASSERT_EQ(out.size(), args.size());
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
    write(dir.path() / "big.hex", std::string(2 * (MAX_EDID_BYTES + 1), 'a'));
    write(dir.path() / "huge.bin", std::string(MAX_EDID_FILE_BYTES + 1, '\x01'));
    write(dir.path() / "empty.hex", "");
    write(dir.path() / "noise.bin", std::string("\x01\x02\xff\xfe", 4));
    struct Case {
        std::string file;
        std::string error;  // empty: decoded
    };
    const std::vector<Case> cases = {
        {"good.hex", ""},
        {"missing.hex", "Cannot open the file: No such file or directory."},
        {"notes.txt", "The file is text, but neither hexadecimal nor Base64 EDID data."},
        {"odd.hex", "Invalid EDID encoding: the hexadecimal text has an odd digit or a blank inside a byte."},
        {"big.hex", "EDID exceeds 32 KiB"},
        {"huge.bin", "The file is larger than 1 MiB, which no EDID file is."},
        {".", "Is a directory."},
        // Like an empty import: decoded, with the decoder's errors in the tree.
        {"empty.hex", ""},
        {"noise.bin", ""},
    };
    std::vector<std::string> args;
    for (const Case& c : cases) args.push_back((dir.path() / c.file).string());
    const ToolRun run = run_tool(args);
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
            EXPECT_EQ(out[i], Json({{"name", args[i]}, {"error", cases[i].error}}));
        }
    }
    EXPECT_EQ(out[7].at("edid").at("errors"), Json::array({"No EDID bytes are available."}));
    EXPECT_EQ(out[8].at("edid").at("byte_length"), 4);
}

TEST(EdidTool, UsageChannel) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out_start, err;
    };
    const std::string usage = "usage: corvane-edid [-h] [--version] [--text] FILE [FILE ...]\n";
    const std::vector<Case> cases = {
        {{}, 2, "", usage + "corvane-edid: error: the following arguments are required: FILE\n"},
        {{"--json", "x", "-q"}, 2, "", usage + "corvane-edid: error: unrecognized arguments: --json -q\n"},
        {{"x", "--help"}, 0, usage + "\nDecode raw EDID files", ""},
        {{"--version"}, 0, "corvane-edid 0.1.0", ""},
    };
    for (const Case& c : cases) {
        const ToolRun run = run_tool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out.substr(0, c.out_start.size()), c.out_start);
        EXPECT_EQ(run.err, c.err);
    }
    // "--" ends the options: a file may begin with "-".
    const ToolRun run = run_tool({"--", "--text"});
    EXPECT_EQ(lines(run.out).at(0).at("error"), "Cannot open the file: No such file or directory.");
}

TEST(EdidTool, TextForPeople) {
    test::TempDir dir;
    write(dir.path() / "panel.hex", hex_encode(make_edid()));
    const std::string file = (dir.path() / "panel.hex").string();
    const ToolRun run = run_tool({"--text", file, (dir.path() / "missing").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.rfind("== " + file + " ==\n" + edid_report_text(edid_report(make_edid())), 0), 0u) << run.out;
    EXPECT_NE(run.out.find("missing ==\nerror: Cannot open the file"), std::string::npos);
}

// The installed program over the whole corpus, as a researcher runs it.
TEST(EdidTool, WholeCorpusAsOneProcess) {
    const auto files = test::edid_corpus_files();
    ASSERT_FALSE(files.empty());
    std::vector<std::string> args = {(test::binary_dir() / "corvane-edid").string()};
    for (const auto& path : files) args.push_back(path.string());
    ChildOptions options;
    options.timeout_seconds = 120;
    const ChildResult result = run_child(args, options);
    EXPECT_EQ(result.status, 0) << result.error;
    const std::vector<Json> out = lines(result.output);
    ASSERT_EQ(out.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        const auto bytes = hex_decode(test::read_file_text(files[i]));
        ASSERT_TRUE(bytes);
        EXPECT_EQ(out[i].at("name"), files[i].string());
        EXPECT_EQ(json_text(out[i].at("edid")), json_text(imported_tree(*bytes)));
        EXPECT_EQ(out[i].at("report").at("byte_length"), bytes->size());
    }
}

}  // namespace
}  // namespace corvane

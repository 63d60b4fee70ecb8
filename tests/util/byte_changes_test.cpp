// The compact list of byte changes: what it holds, and that every writer of
// text writes it exactly as the list of objects it stands for.
#include "util/byte_changes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/listed_changes.h"
#include "support/paths.h"
#include "util/encoding.h"
#include "util/errors.h"
#include "util/json_text.h"

namespace corvane {
namespace {

// Both tests that compare whole texts loop over this list, so a format added here is covered by
// each. The last entry is built from its fields instead of taken from a named constant.
constexpr JsonFormat FORMATS[] = {JSON_DEFAULT, JSON_COMPACT, JSON_SORTED, JSON_COMPACT_SORTED, JSON_INDENTED,
                                  JsonFormat{true, false, 4}};

// One pair of inputs with its expected result in two forms: the records as read back and the text
// as written. In a record, std::nullopt marks the side whose input has already ended at that
// offset, and it is written as null.
struct ChangeCase {
    const char* name;
    Bytes before;
    Bytes after;
    std::vector<ByteChange> changes;
    const char* text;  // JSON_DEFAULT
};

// Offsets run to the end of the longer input, and equal bytes leave no record. In "some bytes",
// offsets 1 and 3 match and are skipped; in "shorter", offset 0 changes from 0 to 1, while offsets
// 1 and 2 have a value before and none after.
const ChangeCase CASES[] = {
    {"both empty", {}, {}, {}, "[]"},
    {"equal", {0, 255, 16}, {0, 255, 16}, {}, "[]"},
    {"some bytes",
     {0, 255, 16, 32},
     {1, 255, 17, 32},
     {{0, 0, 1}, {2, 16, 17}},
     R"([{"offset": 0, "before": 0, "after": 1}, {"offset": 2, "before": 16, "after": 17}])"},
    {"longer", {0, 255}, {0, 255, 16}, {{2, std::nullopt, 16}}, R"([{"offset": 2, "before": null, "after": 16}])"},
    {"shorter",
     {0, 255, 16},
     {1},
     {{0, 0, 1}, {1, 255, std::nullopt}, {2, 16, std::nullopt}},
     R"([{"offset": 0, "before": 0, "after": 1}, {"offset": 1, "before": 255, "after": null}, )"
     R"({"offset": 2, "before": 16, "after": null}])"},
    {"from nothing",
     {},
     {10, 11},
     {{0, std::nullopt, 10}, {1, std::nullopt, 11}},
     R"([{"offset": 0, "before": null, "after": 10}, {"offset": 1, "before": null, "after": 11}])"},
    {"to nothing", {10}, {}, {{0, 10, std::nullopt}}, R"([{"offset": 0, "before": 10, "after": null}])"},
};

TEST(ByteChanges, HoldEveryDifferingOffsetInOrder) {
    for (const ChangeCase& c : CASES) {
        SCOPED_TRACE(c.name);
        const Json node = byte_changes(c.before, c.after);
        // An ASSERT, because the ByteChanges constructor throws ValueError on a node of another
        // kind.
        ASSERT_TRUE(is_byte_changes(node));
        const ByteChanges changes(node);
        EXPECT_EQ(changes.size(), c.changes.size());
        EXPECT_EQ(changes.empty(), c.changes.empty());
        // The count taken straight from the two inputs must agree with the size of the list built
        // from them.
        EXPECT_EQ(count_byte_changes(c.before, c.after), c.changes.size());
        // Iterating and indexing are separate ways into the records, so both are compared with the
        // expected list.
        EXPECT_EQ(std::vector<ByteChange>(changes.begin(), changes.end()), c.changes);
        for (std::size_t i = 0; i < c.changes.size(); ++i) EXPECT_EQ(changes[i], c.changes[i]);
    }
}

TEST(ByteChanges, WriteAsTheListOfObjectsInEveryFormat) {
    for (const ChangeCase& c : CASES) {
        SCOPED_TRACE(c.name);
        // Nested below a list and an object, so that indentation and sorting
        // reach the node's own objects from a depth other than the top.
        Json compact = Json::object();
        // "z" goes in ahead of "bytes", against alphabetical order, so a sorted format has
        // something to reorder. Both trees are filled in the same order, as the unsorted formats
        // depend on it.
        compact["z"] = 1;
        compact["bytes"] = Json::array({byte_changes(c.before, c.after)});
        Json listed = Json::object();
        listed["z"] = 1;
        listed["bytes"] = Json::array({test::listed_changes(c.before, c.after)});
        // Checks against a literal. The comparisons below set one result of json_text() against
        // another, so a mistake common to both would pass them.
        EXPECT_EQ(json_text(compact.at("bytes")[0]), c.text);
        for (const JsonFormat& format : FORMATS) {
            const std::string expected = json_text(listed, format);
            EXPECT_EQ(json_text(compact, format), expected);
            EXPECT_EQ(json_text_length(compact, format), expected.size());
            // The exact length fits and one byte less does not, which pins the limit as inclusive.
            EXPECT_TRUE(json_text_fits(compact, expected.size(), format));
            EXPECT_FALSE(json_text_fits(compact, expected.size() - 1, format));
        }
    }
}

TEST(ByteChanges, ALargeListWritesAsItsObjectsToo) {
    Bytes before(4096), after(4100);
    // The values wrap at 256. Offsets divisible by 3 are equal in both inputs, and so is a case
    // such as 128, where 128 * 7 = 896 wraps to 128. Offset 1 changes from 7 to 1. The last four
    // offsets, 4096 to 4099, exist only in the second input.
    for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < after.size(); ++i) after[i] = static_cast<std::uint8_t>(i % 3 == 0 ? i * 7 : i);
    const Json node = byte_changes(before, after);
    const Json listed = test::listed_changes(before, after);
    EXPECT_EQ(ByteChanges(node).size(), listed.size());
    for (const JsonFormat& format : FORMATS) EXPECT_EQ(json_text(node, format), json_text(listed, format));
    // Offsets beyond 16 bits keep every digit.
    const Json far = byte_changes(Bytes(70000, 1), Bytes{});
    // The last of 70000 removed bytes is at 69999. Cut to 16 bits, that offset would read 4463.
    EXPECT_EQ(ByteChanges(far).back(), (ByteChange{69999, 1, std::nullopt}));
}

TEST(ByteChanges, OnlyTheirOwnNodeReadsAsByteChanges) {
    const Json list = Json::array();
    EXPECT_THROW(ByteChanges{list}, ValueError);
    EXPECT_FALSE(is_byte_changes(list));
    // Seven bytes are the length of one whole record, as the dump of a single change further down
    // shows, so it can only be the subtype that rules this value out.
    const Json other = Json::binary({1, 2, 3, 4, 5, 6, 7}, 7);
    EXPECT_FALSE(is_byte_changes(other));
    EXPECT_THROW(ByteChanges{other}, ValueError);
    EXPECT_FALSE(is_byte_changes(Json::binary({1, 2, 3}, BYTE_CHANGES_SUBTYPE)));  // not whole records
    // Any other binary value writes as null, as it always did.
    EXPECT_EQ(json_text(Json::array({other})), "[null]");
    EXPECT_EQ(json_text_length(Json::array({other})), 6u);
}

TEST(ByteChanges, EqualListsAreEqualTrees) {
    // What is compared is the changes, not the inputs they came from: both sides hold the one
    // record of 2 becoming 9 at offset 1, though the inputs differ in length and in their other
    // bytes.
    EXPECT_TRUE(json_equal(byte_changes(Bytes{1, 2, 3}, Bytes{1, 9, 3}), byte_changes(Bytes{7, 2}, Bytes{7, 9})));
    EXPECT_FALSE(json_equal(byte_changes(Bytes{1, 2}, Bytes{1, 9}), byte_changes(Bytes{1, 2}, Bytes{1, 8})));
    // A removed 1 and an added 1 share offset and value; which side is missing tells them apart.
    EXPECT_FALSE(json_equal(byte_changes(Bytes{1}, Bytes{}), byte_changes(Bytes{}, Bytes{1})));
}

// The tree library's own writer knows nothing of the node: it would write
// binary data, not the list. So no text the program writes may come from it.
TEST(ByteChanges, TheLibraryWriterWouldWriteSomethingElse) {
    const Json node = byte_changes(Bytes{1}, Bytes{2});
    // This literal also pins the stored form, so a change to the record layout or the subtype
    // shows up here.
    EXPECT_EQ(node.dump(), R"({"bytes":[0,0,0,0,1,2,3],"subtype":188})");
    EXPECT_EQ(json_text(node, JSON_COMPACT), R"([{"offset":0,"before":1,"after":2}])");
}

TEST(ByteChanges, NoProgramCodeWritesWithTheLibraryWriter) {
    // Matches a member call of dump through a dot or an arrow, with spaces allowed around the
    // name, and the library's free to_string. It is tried on one line at a time as plain text, so
    // a mention in a comment counts too.
    const std::regex library_writer(R"((\.|->)\s*dump\s*\(|nlohmann::to_string\s*\()");
    // Every hit is collected with its path and line number before the check, so one failing run
    // lists them all.
    std::string found;
    const std::filesystem::path src = test::source_dir() / "src";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            if (std::regex_search(line, library_writer))
                found += entry.path().generic_string() + ":" + std::to_string(number) + ": " + line + "\n";
    }
    EXPECT_EQ(found, "");
    // The pattern itself catches the forms it is meant to.
    EXPECT_TRUE(std::regex_search("body = view.dump();", library_writer));
    EXPECT_TRUE(std::regex_search("out = row->dump(2);", library_writer));
    EXPECT_FALSE(std::regex_search("json_text(view, JSON_COMPACT);", library_writer));
}

}  // namespace
}  // namespace corvane

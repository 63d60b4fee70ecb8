/*
 * Holds two JSON readers against each other: read_json() and json_detail::read_general_json() must
 * give the same tree or fail with the same message. Each text goes through
 * expect_same_as_read_json(), which runs both readers by way of outcome() and compares the trees
 * with same_tree(). The texts are hand-picked edge cases first, then written demo snapshots and
 * damaged copies of them.
 */
#include "util/json.h"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "demo.h"
#include "models.h"
#include "util/errors.h"
#include "util/json_text.h"

namespace corvane {
namespace {

// Same tree: same kinds (unsigned, integer, real), same values, same member order.
bool same_tree(const Json& a, const Json& b) {
    // Checked first because the library's == treats a signed 1, an unsigned 1 and 1.0 as equal,
    // which would hide a reader that picked another number kind.
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        auto x = a.begin();
        auto y = b.begin();
        // Both objects are walked in step, so the same members in another order count as a
        // difference. The size check above keeps y from running past its end.
        for (; x != a.end(); ++x, ++y)
            if (x.key() != y.key() || !same_tree(x.value(), y.value())) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_tree(a[i], b[i])) return false;
        return true;
    }
    if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;  // tells -0.0 from 0.0
    }
    return a == b;
}

// The outcome of a reader: the tree's text and kinds, or the error message.
std::string outcome(Json (*reader)(std::string_view), std::string_view text, Json* tree) {
    // Only ValueError becomes an outcome; any other exception leaves the helper and fails the
    // test. Since the message is part of the result, both readers must also word their errors
    // alike.
    try {
        *tree = reader(text);
        return "ok";
    } catch (const ValueError& e) {
        return std::string("ValueError: ") + e.what();
    }
}

void expect_same_as_read_json(std::string_view text) {
    Json fast, reference;
    const std::string fast_outcome = outcome(read_json, text, &fast);
    const std::string reference_outcome = outcome(json_detail::read_general_json, text, &reference);
    EXPECT_EQ(fast_outcome, reference_outcome) << text;
    // A tree is assigned only when its reader returns, so after an error there is nothing to
    // compare.
    if (fast_outcome == "ok" && reference_outcome == "ok") {
        EXPECT_TRUE(same_tree(fast, reference)) << text;
    }
}

TEST(ReadJsonPlainPath, AgreesWithReadJson) {
    const char* cases[] = {
        // plain values and number kinds
        "0", "-0", "1", "-1", "60", "60.0", "-0.0", "1e3", "1E-3", "2.5e+10", "59.94", "0.1",
        "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
        "18446744073709551615", "18446744073709551616", "1e400", "-1e400", "1e-400", "5e-324",
        "true", "false", "null", "\"\"", " \t\r\n[ ] ", "{}", "[{}, [], [[]]]",
        R"({"a": 1, "b": [true, false, null], "c": {"d": "e"}})",
        R"({"z": 1, "a": 2, "m": 3})",
        // strings and escapes
        R"("\"\\\/\b\f\n\r\t")", R"("\u0000x")", R"("\u00e9\u4e2d\ud83d\ude00")", R"("\u00E9")",
        "\"\xc3\xa9\"", "\"\xff\"", R"("\ud83d")", R"("\ude00")", R"("\ud83dx")", R"("\ud83d\u0041")",
        R"("\x")", R"("\u12")", R"("\u12g4")", "\"a\x01\"", "\"abc",
        // repeated keys, big objects, deep nesting
        R"({"a": 1, "a": 2, "b": 3})", R"({"a": {"x": 1}, "b": 2, "a": [3]})",
        // bad syntax
        "", " ", "[1,]", "[1 2]", "{\"a\" 1}", "{\"a\": 1,}", "{,}", "{1: 2}", "01", "-", "1.", ".5", "1e",
        "+1", "tru", "nul", "[1]x", "\"a\" \"b\"", "NaN", "Infinity", "[", "{", "\xEF\xBB\xBF{}", "[1] ",
    };
    for (const char* text : cases) expect_same_as_read_json(text);

    std::string big = "{";
    // 40 members share 35 keys: k0 to k34 come first, then k0 to k4 again with the values 35 to
    // 39. This tests repeated keys in an object far larger than those above.
    for (int i = 0; i < 40; ++i) big += (i ? ",\"k" : "\"k") + std::to_string(i % 35) + "\":" + std::to_string(i);
    expect_same_as_read_json(big + "}");
    // The depths lie just below, at and just above 64 and 512, where a reader off by one level
    // would part from the other.
    for (int depth : {63, 64, 65, 200, 511, 512, 513}) {
        expect_same_as_read_json(std::string(static_cast<std::size_t>(depth), '[') +
                                 std::string(static_cast<std::size_t>(depth), ']'));
    }
}

TEST(ReadJsonPlainPath, AgreesOnWrittenSnapshotsAndTheirMutations) {
    const Json session = demo_session();
    // The fixed seed makes every run try the same mutations, so a failure can be repeated.
    std::mt19937 random(20261027);
    for (const Json& raw : session.at("snapshots")) {
        const Json snapshot = normalize_snapshot(raw);
        for (const JsonFormat& format : {JSON_DEFAULT, JSON_COMPACT, JSON_INDENTED}) {
            const std::string text = json_text(snapshot, format);
            expect_same_as_read_json(text);
            Json plain;
            // Agreement alone does not tell which path read the text, so the plain reader is also
            // asked directly.
            EXPECT_TRUE(json_detail::read_plain_json(text, plain)) << "stored texts take the plain path";
            // Single-byte changes reach the error paths of both readers.
            for (int i = 0; i < 200; ++i) {
                std::string mutated = text;
                const std::size_t at = random() % mutated.size();
                const char replacements[] = "{}[],:\"\\0123456789.eE-+ tfnu\x01\xc3";
                // The - 1 leaves out the literal's closing NUL. Besides JSON's own characters, the
                // set has a control byte and a lone UTF-8 lead byte. The pick may equal the old
                // byte, which leaves the text valid.
                mutated[at] = replacements[random() % (sizeof replacements - 1)];
                expect_same_as_read_json(mutated);
            }
        }
    }
}

}  // namespace
}  // namespace corvane

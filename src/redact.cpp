#include "redact.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "edid.h"
#include "edid_bytes.h"

namespace corvane {

namespace {

using edid_bytes::BLOCK;
using edid_bytes::DESCRIPTOR_SLOTS;
using edid_bytes::le32;

unsigned byte_sum(const std::uint8_t* p, std::size_t size) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum += p[i];
    return sum & 0xFF;
}

// Sets `check` so that bytes [p, p + size) (which include it) sum to `target` again.
void restore_sum(std::uint8_t* p, std::size_t size, std::uint8_t* check, unsigned target) {
    const unsigned now = byte_sum(p, size);
    *check = static_cast<std::uint8_t>((*check + target - now) & 0xFF);
}

void zero_serial(std::uint8_t* p, RedactedEdid& out) {
    const std::uint32_t serial = le32(p);
    if (serial != 0 && serial != REDACTED_SERIAL_NUMBER) out.serial_numbers.push_back(serial);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>((REDACTED_SERIAL_NUMBER >> (8 * i)) & 0xFF);
}

// Text of `size` bytes: the fixed text, then `terminator` (if any), then blanks.
void fixed_text(std::uint8_t* p, std::size_t size, bool line_feed) {
    const std::size_t length = std::strlen(REDACTED_SERIAL_TEXT);
    for (std::size_t i = 0; i < size; ++i) {
        if (i < length)
            p[i] = static_cast<std::uint8_t>(REDACTED_SERIAL_TEXT[i]);
        else if (i == length && line_feed)
            p[i] = 0x0A;
        else
            p[i] = 0x20;
    }
}

void remember_text(std::string text, RedactedEdid& out) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    if (!text.empty() && text != REDACTED_SERIAL_TEXT) out.serial_texts.push_back(std::move(text));
}

void redact_displayid(std::uint8_t* b, RedactedEdid& out) {
    const std::size_t length = b[2];
    if (5 + length > 126) return;  // a section that does not fit is left as it is
    const unsigned section_sum = byte_sum(b + 1, 5 + length);
    std::size_t pos = 5;
    const std::size_t end = 5 + length;
    while (pos + 3 <= end) {
        const unsigned tag = b[pos];
        const std::size_t size = b[pos + 2];
        if (pos + 3 + size > end) break;
        std::uint8_t* p = b + pos + 3;
        if ((tag == 0x00 || tag == 0x20) && size >= 9) zero_serial(p + 5, out);
        if ((tag == 0x12 || tag == 0x28) && size >= 22) zero_serial(p + 18, out);
        if (tag == 0x0A && size > 0) {
            remember_text(std::string(reinterpret_cast<const char*>(p), size), out);
            fixed_text(p, size, false);
        }
        pos += 3 + size;
    }
    restore_sum(b + 1, 5 + length, b + 5 + length, section_sum);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool is_word_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// What the second pass replaces in texts.
struct Needles {
    // Case-insensitive substrings and what replaces them, longest first.
    std::vector<std::pair<std::string, std::string>> texts;
    // Decimal numbers replaced where they stand as a whole word.
    std::set<std::string> numbers;

    std::string apply(std::string text) const {
        for (const auto& [needle, replacement] : texts) {
            if (needle.empty() || text.size() < needle.size()) continue;
            std::string low = lowered(text);
            std::size_t pos = 0;
            std::string result;
            std::size_t copied = 0;
            while ((pos = low.find(needle, pos)) != std::string::npos) {
                result.append(text, copied, pos - copied);
                result += replacement;
                pos += needle.size();
                copied = pos;
            }
            if (copied != 0) {
                result.append(text, copied, std::string::npos);
                text = std::move(result);
            }
        }
        if (numbers.empty()) return text;
        std::string result;
        std::size_t i = 0;
        while (i < text.size()) {
            if (!is_word_char(text[i])) {
                result.push_back(text[i++]);
                continue;
            }
            std::size_t j = i;
            while (j < text.size() && is_word_char(text[j])) ++j;
            const std::string word = text.substr(i, j - i);
            result += numbers.count(word) ? std::string(REDACTED_SERIAL_TEXT) : word;
            i = j;
        }
        return result;
    }
};

// A serial text worth searching for elsewhere: long enough not to hit
// ordinary words, and not a placeholder of zeros.
bool searchable(std::string_view text) {
    return text.size() >= 4 && text.find_first_not_of('0') != std::string_view::npos;
}

struct Aliases {
    std::map<std::string, std::string> instances;  // lower-case instance id -> alias
    std::map<std::string, std::string> serial_texts;
    std::map<std::string, std::string> profiles;  // display id -> alias id

    std::string alias(std::map<std::string, std::string>& table, const std::string& key, const char* prefix) {
        auto [it, added] = table.emplace(key, std::string());
        if (added) it->second = prefix + std::to_string(table.size());
        return it->second;
    }
};

constexpr std::string_view WINDOWS_PREFIX = "windows:";
constexpr std::string_view PROFILE_PREFIX = "macos:profile:";

// The instance part of a Windows display id "windows:display\VENDOR\INSTANCE".
std::optional<std::string> windows_instance(std::string_view id) {
    if (id.substr(0, WINDOWS_PREFIX.size()) != WINDOWS_PREFIX) return std::nullopt;
    const std::string key = lowered(id.substr(WINDOWS_PREFIX.size()));
    if (key.rfind("display\\", 0) != 0) return std::nullopt;
    const std::size_t second = key.find('\\', 8);
    if (second == std::string::npos || second + 1 >= key.size()) return std::nullopt;
    return key.substr(second + 1);
}

std::optional<std::string> redact_hex(const Json& value, std::set<std::uint32_t>& numbers,
                                      std::set<std::string>& texts) {
    if (!value.is_string()) return std::nullopt;
    auto bytes = hex_decode(value.get_ref<const std::string&>());
    if (!bytes) return std::nullopt;
    RedactedEdid redacted = redact_edid(*bytes);
    numbers.insert(redacted.serial_numbers.begin(), redacted.serial_numbers.end());
    texts.insert(redacted.serial_texts.begin(), redacted.serial_texts.end());
    return hex_encode(redacted.bytes);
}

void replace_strings(Json& value, const Needles& needles, bool skip_hex) {
    if (value.is_string()) {
        value = needles.apply(value.get<std::string>());
    } else if (value.is_array()) {
        for (Json& item : value) replace_strings(item, needles, skip_hex);
    } else if (value.is_object()) {
        for (auto& [key, member] : value.get_ref<Json::object_t&>()) {
            if (skip_hex && (key == "edid_hex" || key == "cached_edid_hex" || key == "edid")) continue;
            replace_strings(member, needles, false);
        }
    }
}

template <typename F>
void for_each_display(Json& document, F&& f) {
    Json* snapshots = find_member(document, "snapshots");
    if (snapshots == nullptr || !snapshots->is_array()) return;
    for (Json& snapshot : *snapshots) {
        Json* displays = find_member(snapshot, "displays");
        if (displays == nullptr || !displays->is_array()) continue;
        for (Json& display : *displays)
            if (display.is_object()) f(snapshot, display);
    }
}

// A base block: bytes 12 to 15 and the serial-number descriptors.
void redact_base(std::uint8_t* block, RedactedEdid& out) {
    zero_serial(block + 12, out);
    for (const std::size_t slot : DESCRIPTOR_SLOTS) {
        std::uint8_t* d = block + slot;
        if (d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 0xFF) continue;
        remember_text(edid_bytes::descriptor_text(d), out);
        fixed_text(d + 5, 13, true);
    }
}

}  // namespace

RedactedEdid redact_edid(const Bytes& edid) {
    RedactedEdid out{edid, {}, {}};
    Bytes& b = out.bytes;
    const std::size_t blocks = std::min(b.size() / BLOCK, MAX_EDID_BYTES / BLOCK);
    for (std::size_t i = 0; i < blocks; ++i) {
        std::uint8_t* block = b.data() + i * BLOCK;
        // Some EDIDs repeat the base block as an extension; the copy carries the serials too.
        const bool base = i == 0 || std::equal(HEADER.begin(), HEADER.end(), block);
        if (!base && block[0] != 0x70) continue;
        const unsigned sum = byte_sum(block, BLOCK);
        if (base)
            redact_base(block, out);
        else
            redact_displayid(block, out);
        restore_sum(block, BLOCK, block + 127, sum);
    }
    return out;
}

Json redact_session(const Json& document) {
    Json out = document;
    if (!out.is_object()) return out;
    std::set<std::uint32_t> numbers;
    std::set<std::string> edid_texts;
    Aliases aliases;
    std::vector<std::string> instance_order;

    // First pass: the EDIDs themselves, and every identifier to replace.
    for_each_display(out, [&](Json&, Json& display) {
        if (const Json* hex = find_member(display, "edid_hex"))
            if (auto redacted = redact_hex(*hex, numbers, edid_texts)) set_member(display, "edid_hex", *redacted);
        Json* metadata = find_member(display, "metadata");
        if (metadata != nullptr && metadata->is_object()) {
            if (const Json* cached = find_member(*metadata, "cached_edid_hex"))
                if (auto redacted = redact_hex(*cached, numbers, edid_texts))
                    set_member(*metadata, "cached_edid_hex", *redacted);
            if (const auto serial_text = get_text(*metadata, "serial_text"))
                aliases.alias(aliases.serial_texts, std::string(*serial_text), "serial-");
        }
        const auto id = get_text(display, "id");
        if (!id) return;
        if (auto instance = windows_instance(*id)) aliases.alias(aliases.instances, *instance, "instance-");
        if (id->substr(0, PROFILE_PREFIX.size()) == PROFILE_PREFIX && !aliases.profiles.count(std::string(*id))) {
            // Sixteen hexadecimal digits like the digest prefix they replace.
            char digits[17];
            std::snprintf(digits, sizeof digits, "%016zx", aliases.profiles.size() + 1);
            aliases.profiles.emplace(std::string(*id), std::string(PROFILE_PREFIX) + digits);
        }
    });

    Needles needles;
    for (const auto& [instance, alias] : aliases.instances) needles.texts.emplace_back(instance, alias);
    for (const auto& [text, alias] : aliases.serial_texts)
        if (searchable(text)) needles.texts.emplace_back(lowered(text), alias);
    for (const std::string& text : edid_texts)
        if (searchable(text)) needles.texts.emplace_back(lowered(text), REDACTED_SERIAL_TEXT);
    std::stable_sort(needles.texts.begin(), needles.texts.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const std::uint32_t number : numbers)
        if (number >= 1000) needles.numbers.insert(std::to_string(number));

    // Second pass: identifiers in the records, then the decoded trees afresh.
    std::set<Json*> snapshots_done;
    for_each_display(out, [&](Json& snapshot, Json& display) {
        for (const char* key : {"id", "mirrors"}) {
            const auto text = get_text(display, key);
            if (!text) continue;
            const auto profile = aliases.profiles.find(std::string(*text));
            if (profile != aliases.profiles.end()) set_member(display, key, profile->second);
        }
        Json* metadata = find_member(display, "metadata");
        if (metadata != nullptr && metadata->is_object()) {
            if (const auto serial_text = get_text(*metadata, "serial_text"))
                set_member(*metadata, "serial_text", aliases.serial_texts.at(std::string(*serial_text)));
            for (auto& [key, value] : metadata->get_ref<Json::object_t&>()) {
                if (!value.is_number_integer() && !value.is_number_unsigned()) continue;
                const bool serial_key = key == "serial" || key == "serial_number";
                const auto number = value.get<std::int64_t>();
                const bool known = number > 0 && number <= 0xFFFFFFFFll &&
                                   numbers.count(static_cast<std::uint32_t>(number)) != 0;
                if (serial_key || known) value = REDACTED_SERIAL_NUMBER;
            }
        }
        replace_strings(display, needles, true);
        if (Json* tree = find_member(display, "edid"); tree != nullptr && !tree->is_null()) {
            const Json* hex = find_member(display, "edid_hex");
            *tree = hex != nullptr && hex->is_string() ? parse_edid(*hex) : Json(nullptr);
        }
        if (snapshots_done.insert(&snapshot).second)
            if (Json* errors = find_member(snapshot, "errors")) replace_strings(*errors, needles, false);
    });

    Json redaction = Json::object();
    append_member(redaction, "redacted", true);
    append_member(redaction, "edid_serial_number", REDACTED_SERIAL_NUMBER);
    append_member(redaction, "edid_serial_text", REDACTED_SERIAL_TEXT);
    append_member(redaction, "note",
                  "EDID serial numbers and serial-number texts are replaced by fixed values, with block checksums "
                  "adjusted so that validity is unchanged; Windows instance ids, macOS serial texts and macOS "
                  "profile ids are replaced by aliases that are the same throughout this file.");

    Json result = Json::object();
    bool placed = false;
    for (auto& [key, value] : out.get_ref<Json::object_t&>()) {
        if (key == "redaction") continue;
        if (key == "snapshots" && !placed) {
            append_member(result, "redaction", redaction);
            placed = true;
        }
        append_member(result, key, std::move(value));
        if (key == "omitted_snapshot_count" && !placed) {
            append_member(result, "redaction", redaction);
            placed = true;
        }
    }
    if (!placed) append_member(result, "redaction", std::move(redaction));
    return result;
}

}  // namespace corvane

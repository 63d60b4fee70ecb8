#include "redact.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "edid.h"
#include "edid_bytes.h"
#include "util/text.h"

namespace corvane {

namespace {

using edid_bytes::BLOCK;
using edid_bytes::DESCRIPTOR;
using edid_bytes::DESCRIPTOR_SLOTS;
using edid_bytes::le32;

constexpr std::size_t CHECKSUM = BLOCK - 1;
constexpr std::size_t CONTAINER_ID_BYTES = 16;
// Texts and numbers shorter than this carry too little to identify a unit,
// and as words they would hit ordinary text.
constexpr std::size_t SEARCHABLE_TEXT = 4;
constexpr std::uint32_t SEARCHABLE_NUMBER = 1000;

unsigned byte_sum(const std::uint8_t* p, std::size_t size) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum += p[i];
    return sum & 0xFF;
}

bool is_word_char(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The text without leading and trailing characters other than letters and
// digits: what a whole-token search looks for.
std::string_view word_core(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && !is_word_char(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && !is_word_char(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

bool searchable_text(std::string_view text) {
    const std::string_view core = word_core(text);
    return core.size() >= SEARCHABLE_TEXT && core.find_first_not_of('0') != std::string_view::npos;
}

// Every identifier to replace, each text form of it a lower-case needle that
// maps to its alias; searched as whole tokens.
class Replacer {
public:
    void add(std::string_view form, const std::string& alias) {
        const std::string needle = ascii_lower(word_core(form));
        if (needle.empty() || index_.count(needle)) return;
        index_.emplace(needle, needles_.size());
        needles_.push_back({needle, alias});
        const std::string first = needle.substr(0, first_word_end(needle, 0));
        auto& list = by_first_word_[first];
        list.push_back(needles_.size() - 1);
        // Longest first, so that a longer identifier wins over one it starts with.
        std::stable_sort(list.begin(), list.end(),
                         [&](std::size_t a, std::size_t b) { return needles_[a].text.size() > needles_[b].text.size(); });
    }

    bool empty() const { return needles_.empty(); }

    // Replaces every whole-token occurrence; true when something changed.
    bool apply(std::string& text) const {
        if (needles_.empty()) return false;
        std::string result;
        std::size_t copied = 0;
        scan(text, [&](std::size_t at, const Needle& needle) {
            result.append(text, copied, at - copied);
            result += needle.alias;
            copied = at + needle.text.size();
            return true;
        });
        if (copied == 0) return false;
        result.append(text, copied, std::string::npos);
        text = std::move(result);
        return true;
    }

    bool finds(std::string_view text) const {
        bool found = false;
        scan(text, [&](std::size_t, const Needle&) {
            found = true;
            return false;
        });
        return found;
    }

private:
    struct Needle {
        std::string text;
        std::string alias;
    };

    static std::size_t first_word_end(std::string_view text, std::size_t at) {
        while (at < text.size() && is_word_char(static_cast<unsigned char>(text[at]))) ++at;
        return at;
    }

    // Calls on_match(position, needle) for each whole-token match, left to
    // right without overlaps, while it returns true.
    template <typename F>
    void scan(std::string_view text, F&& on_match) const {
        std::string word;
        std::size_t i = 0;
        while (i < text.size()) {
            if (!is_word_char(static_cast<unsigned char>(text[i]))) {
                ++i;
                continue;
            }
            const std::size_t end = first_word_end(text, i);
            word.assign(text.substr(i, end - i));
            std::transform(word.begin(), word.end(), word.begin(), [](char c) { return ascii_lower(c); });
            const auto candidates = by_first_word_.find(word);
            bool matched = false;
            if (candidates != by_first_word_.end()) {
                for (const std::size_t index : candidates->second) {
                    const Needle& needle = needles_[index];
                    const std::size_t stop = i + needle.text.size();
                    if (stop > text.size()) continue;
                    if (stop < text.size() && is_word_char(static_cast<unsigned char>(text[stop]))) continue;
                    bool equal = true;
                    for (std::size_t k = word.size(); k < needle.text.size() && equal; ++k)
                        equal = ascii_lower(text[i + k]) == needle.text[k];
                    if (!equal) continue;
                    if (!on_match(i, needle)) return;
                    i = stop;
                    matched = true;
                    break;
                }
            }
            if (!matched) i = end;
        }
    }

    std::vector<Needle> needles_;
    std::unordered_map<std::string, std::size_t> index_;
    std::unordered_map<std::string, std::vector<std::size_t>> by_first_word_;
};

// A text field of an EDID that may repeat a serial: where it is, how long,
// and whether it ends with a line feed (descriptor texts) or not (DisplayID).
struct TextField {
    std::uint8_t* p;
    std::size_t size;
    bool line_feed;
};

std::string field_text(const TextField& field) {
    std::string text(reinterpret_cast<const char*>(field.p), field.size);
    if (field.line_feed) {
        const std::size_t feed = text.find('\n');
        if (feed != std::string::npos) text.resize(feed);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// Text of `size` bytes: the fixed text, then a line feed (if asked), then blanks.
void fixed_text(const TextField& field) {
    const std::size_t length = std::strlen(REDACTED_SERIAL_TEXT);
    for (std::size_t i = 0; i < field.size; ++i) {
        if (i < length)
            field.p[i] = static_cast<std::uint8_t>(REDACTED_SERIAL_TEXT[i]);
        else if (i == length && field.line_feed)
            field.p[i] = 0x0A;
        else
            field.p[i] = 0x20;
    }
}

// One redaction of one EDID: the replaced identifiers, the texts to check for
// repeated serials afterwards, and every checksum to restore at the end.
class EdidRedaction {
public:
    explicit EdidRedaction(RedactedEdid& out) : out_(out) {}

    void serial_number(std::uint8_t* p) {
        const std::uint32_t serial = le32(p);
        if (serial != REDACTED_SERIAL_NUMBER) out_.serial_numbers.push_back(serial);
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<std::uint8_t>((REDACTED_SERIAL_NUMBER >> (8 * i)) & 0xFF);
    }

    void serial_text(const TextField& field) {
        const std::string text = field_text(field);
        if (!text.empty() && text != REDACTED_SERIAL_TEXT) out_.serial_texts.push_back(text);
        fixed_text(field);
    }

    void container_id(std::uint8_t* p) {
        if (std::any_of(p, p + CONTAINER_ID_BYTES, [](std::uint8_t b) { return b != 0; }))
            out_.container_ids.emplace_back(p, p + CONTAINER_ID_BYTES);
        std::fill(p, p + CONTAINER_ID_BYTES, std::uint8_t{0});
    }

    void other_text(const TextField& field) { texts_.push_back(field); }

    // Bytes [p, p + size) that checksum byte `check` makes sum to what they sum to now.
    void keep_sum(std::uint8_t* p, std::size_t size, std::uint8_t* check) {
        sums_.push_back({p, size, check, byte_sum(p, size)});
    }

    void warn(std::string text) { out_.warnings.push_back(std::move(text)); }

    // Names and texts that repeat a serial text, then the checksums, last
    // registered first: a DisplayID section before the block that holds it.
    void finish() {
        Replacer serials;
        for (const std::string& text : out_.serial_texts)
            if (searchable_text(text)) serials.add(text, REDACTED_SERIAL_TEXT);
        for (const TextField& field : texts_)
            if (serials.finds(field_text(field))) fixed_text(field);
        for (auto sum = sums_.rbegin(); sum != sums_.rend(); ++sum) {
            const unsigned now = byte_sum(sum->p, sum->size);
            *sum->check = static_cast<std::uint8_t>((*sum->check + sum->target - now) & 0xFF);
        }
    }

private:
    struct Sum {
        std::uint8_t* p;
        std::size_t size;
        std::uint8_t* check;
        unsigned target;
    };
    RedactedEdid& out_;
    std::vector<TextField> texts_;
    std::vector<Sum> sums_;
};

// An 18-byte display descriptor (pixel clock 0, byte 2 zero): its serial or texts.
void descriptor(std::uint8_t* d, EdidRedaction& r) {
    if (d[0] != 0 || d[1] != 0 || d[2] != 0) return;
    const TextField text{d + 5, 13, true};
    if (d[3] == 0xFF)
        r.serial_text(text);
    else if (d[3] == 0xFE || d[3] == 0xFC)
        r.other_text(text);
}

void base_block(std::uint8_t* block, EdidRedaction& r) {
    r.serial_number(block + 12);
    for (const std::size_t slot : DESCRIPTOR_SLOTS) descriptor(block + slot, r);
}

// CTA: the detailed timings start at the offset in byte 2 and run to the checksum.
void cta_block(std::uint8_t* block, EdidRedaction& r) {
    const std::size_t start = block[2];
    if (start < 4 || start >= CHECKSUM) return;
    for (std::size_t pos = start; pos + DESCRIPTOR <= CHECKSUM; pos += DESCRIPTOR) descriptor(block + pos, r);
}

void displayid_data_block(std::uint8_t* p, std::size_t size, unsigned tag, EdidRedaction& r) {
    switch (tag) {
        case 0x00:  // product identification (1.x and 2.x)
        case 0x20:
            if (size >= 9) r.serial_number(p + 5);
            if (size >= 12 && 12u + p[11] <= size) r.other_text({p + 12, p[11], false});
            break;
        case 0x12:  // tiled display topology (1.x and 2.x)
        case 0x28:
            if (size >= 22) r.serial_number(p + 18);
            break;
        case 0x0A:  // serial number text
            if (size > 0) r.serial_text({p, size, false});
            break;
        case 0x0B:
            r.other_text({p, size, false});
            break;
        case 0x29:  // container id
            if (size >= CONTAINER_ID_BYTES) r.container_id(p);
            break;
        default: break;
    }
}

void displayid_block(std::uint8_t* block, std::size_t index, EdidRedaction& r) {
    const std::size_t length = block[2];
    const bool fits = 5 + length < CHECKSUM;
    // A section too long for its block has no room for its checksum: every
    // byte up to the block checksum counts as section, as the report reads it.
    const std::size_t end = fits ? 5 + length : CHECKSUM;
    if (fits) r.keep_sum(block + 1, 5 + length, block + 5 + length);
    std::size_t pos = 5;
    while (pos + 3 <= end) {
        const unsigned tag = block[pos];
        const std::size_t size = block[pos + 2];
        if (pos + 3 + size > end) {
            // What a cut-off data block holds cannot be told: none of it is kept.
            std::fill(block + pos, block + end, std::uint8_t{0});
            r.warn("DisplayID data block at byte " + std::to_string(index * BLOCK + pos) +
                   " runs past the end of its section; its bytes were zeroed.");
            break;
        }
        displayid_data_block(block + pos + 3, size, tag, r);
        pos += 3 + size;
    }
}

constexpr std::string_view WINDOWS_PREFIX = "windows:";
constexpr std::string_view PROFILE_PREFIX = "macos:profile:";

// The instance part of "display\VENDOR\INSTANCE" (any case), without a
// trailing "_N" that Windows adds for the monitor's index.
std::optional<std::string> display_instance(std::string_view text) {
    const std::string key = ascii_lower(text);
    if (key.rfind("display\\", 0) != 0) return std::nullopt;
    const std::size_t second = key.find('\\', 8);
    if (second == std::string::npos || second + 1 >= key.size()) return std::nullopt;
    return key.substr(second + 1);
}

bool serial_key(std::string_view key) { return ascii_lower(key).find("serial") != std::string::npos; }

std::string hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::uint32_t byte_swapped(std::uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// The identifiers of one document and their aliases.
class Identifiers {
public:
    // A serial text that reads as a number (decimal, or hexadecimal after
    // "0x") is that number, in all its forms; any other shares its alias
    // with an equal text.
    void serial_text(std::string_view text) {
        const auto number = as_number(text);
        if (number) serial_number(*number);
        if (!searchable_text(text)) return;
        replacer_.add(text, alias("serial", number ? std::to_string(*number) : ascii_lower(word_core(text))));
    }

    void serial_number(std::uint32_t number) {
        numbers_.insert(number);
        if (number < SEARCHABLE_NUMBER) return;
        const std::string name = alias("serial", std::to_string(number));
        replacer_.add(std::to_string(number), name);
        for (const std::uint32_t value : {number, byte_swapped(number)}) {
            replacer_.add(hex8(value), name);
            replacer_.add("0x" + hex8(value), name);
            char shortest[16];
            std::snprintf(shortest, sizeof shortest, "0x%x", value);
            replacer_.add(shortest, name);
        }
    }

    void container_id(const Bytes& id) {
        const std::string hex = hex_encode(id);
        const std::string name = alias("container", hex);
        replacer_.add(hex, name);
        replacer_.add(hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
                          hex.substr(16, 4) + "-" + hex.substr(20),
                      name);
    }

    void windows_instance(const std::string& instance) { replacer_.add(instance, alias("instance", instance)); }

    // "macos:profile:" and sixteen hexadecimal digits, like the digest prefix it replaces.
    void macos_profile(std::string_view id) {
        const std::string key = ascii_lower(id);
        auto [it, added] = profiles_.emplace(key, std::string());
        if (added) {
            char digits[17];
            std::snprintf(digits, sizeof digits, "%016zx", profiles_.size());
            it->second = digits;
        }
        replacer_.add(key, std::string(PROFILE_PREFIX) + it->second);
        const std::string_view digest = std::string_view(key).substr(PROFILE_PREFIX.size());
        if (searchable_text(digest)) replacer_.add(digest, it->second);
    }

    // The alias of a whole value under a serial key, however short.
    std::string serial_value(std::string_view text) {
        serial_text(text);
        if (const auto number = as_number(text)) return alias("serial", std::to_string(*number));
        return alias("serial", ascii_lower(word_core(text)));
    }

    bool known_number(std::int64_t value) const {
        return value > 0 && value <= 0xFFFFFFFFll && numbers_.count(static_cast<std::uint32_t>(value)) != 0;
    }

    const Replacer& replacer() const { return replacer_; }

private:
    static std::optional<std::uint32_t> as_number(std::string_view text) {
        text = word_core(text);
        int base = 10;
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            text.remove_prefix(2);
        }
        if (text.empty() || text.size() > (base == 16 ? 8u : 10u)) return std::nullopt;
        std::uint64_t value = 0;
        for (const char c : text) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                   : -1;
            if (digit < 0) return std::nullopt;
            value = value * base + static_cast<unsigned>(digit);
        }
        if (value > 0xFFFFFFFFull) return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }

    std::string alias(const std::string& kind, const std::string& original) {
        auto [it, added] = aliases_.emplace(kind + ":" + original, std::string());
        if (added) it->second = kind + "-" + std::to_string(++counts_[kind]);
        return it->second;
    }

    Replacer replacer_;
    std::map<std::string, std::string> aliases_;
    std::map<std::string, std::size_t> counts_;
    std::map<std::string, std::string> profiles_;
    std::set<std::uint32_t> numbers_;
};

bool is_edid_key(std::string_view key) { return key == "edid_hex" || key == "cached_edid_hex"; }

// Calls f(text) for every text of a free-form value (metadata, unknown
// members) but EDID hexadecimal and decoded trees, which go by structure.
template <typename F>
void for_each_text(Json& value, F&& f) {
    if (value.is_string()) {
        f(value.get_ref<std::string&>());
    } else if (value.is_array()) {
        for (Json& item : value) for_each_text(item, f);
    } else if (value.is_object()) {
        for (auto& [key, member] : value.get_ref<Json::object_t&>())
            if (!is_edid_key(key) && key != "edid") for_each_text(member, f);
    }
}

bool is_one_of(std::string_view key, std::initializer_list<std::string_view> keys) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Calls f(text) for every text of the document that can hold an identifier.
// Left out are the document's and snapshots' own structure (format,
// timestamps, generated snapshot ids, enumerated values), where a serial that
// happens to read like a year or a count would otherwise break the file.
template <typename F>
void for_each_free_text(Json& document, F&& f) {
    if (!document.is_object()) return;
    for (auto& [key, value] : document.get_ref<Json::object_t&>()) {
        if (is_one_of(key, {"format", "version", "exported_at", "baseline_id", "omitted_snapshot_count",
                            "redaction"}))
            continue;
        if (key != "snapshots" || !value.is_array()) {
            for_each_text(value, f);
            continue;
        }
        for (Json& snapshot : value) {
            if (!snapshot.is_object()) continue;
            if (Json* errors = find_member(snapshot, "errors")) for_each_text(*errors, f);
            for (const char* list : {"observations", "coverage"}) {
                Json* rows = find_member(snapshot, list);
                if (rows == nullptr || !rows->is_array()) continue;
                for (Json& row : *rows) {
                    if (!row.is_object()) continue;
                    for (auto& [field, text] : row.get_ref<Json::object_t&>())
                        if (is_one_of(field, {"id", "evidence", "source", "detail"})) for_each_text(text, f);
                }
            }
            Json* displays = find_member(snapshot, "displays");
            if (displays == nullptr || !displays->is_array()) continue;
            for (Json& display : *displays) {
                if (!display.is_object()) continue;
                for (auto& [field, member] : display.get_ref<Json::object_t&>())
                    if (!is_one_of(field, {"status", "provenance", "edid_provenance", "settings", "bounds", "primary",
                                           "virtual"}))
                        for_each_text(member, f);
            }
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
            if (display.is_object()) f(display);
    }
}

// Every EDID text of a display record: `edid_hex` and metadata `cached_edid_hex`.
template <typename F>
void for_each_edid(Json& display, F&& f) {
    if (Json* hex = find_member(display, "edid_hex"); hex != nullptr && hex->is_string()) f(*hex);
    Json* metadata = find_member(display, "metadata");
    if (metadata == nullptr || !metadata->is_object()) return;
    if (Json* hex = find_member(*metadata, "cached_edid_hex"); hex != nullptr && hex->is_string()) f(*hex);
}

// First pass: each EDID redacted in place, and every identifier learnt.
void redact_edids_and_learn(Json& document, Identifiers& ids, std::vector<std::string>& warnings) {
    for_each_display(document, [&](Json& display) {
        for_each_edid(display, [&](Json& hex) {
            const auto bytes = hex_decode(hex.get_ref<const std::string&>());
            if (!bytes) return;
            RedactedEdid redacted = redact_edid(*bytes);
            for (const std::uint32_t n : redacted.serial_numbers) ids.serial_number(n);
            for (const std::string& t : redacted.serial_texts) ids.serial_text(t);
            for (const Bytes& c : redacted.container_ids) ids.container_id(c);
            for (std::string& w : redacted.warnings) warnings.push_back(std::move(w));
            hex = hex_encode(redacted.bytes);
        });
        if (const auto id = get_text(display, "id")) {
            if (id->substr(0, WINDOWS_PREFIX.size()) == WINDOWS_PREFIX)
                if (auto instance = display_instance(id->substr(WINDOWS_PREFIX.size())))
                    ids.windows_instance(*instance);
            if (ascii_lower(id->substr(0, PROFILE_PREFIX.size())) == PROFILE_PREFIX) ids.macos_profile(*id);
        }
        Json* metadata = find_member(display, "metadata");
        if (metadata == nullptr || !metadata->is_object()) return;
        for (auto& [key, value] : metadata->get_ref<Json::object_t&>()) {
            if (serial_key(key) && value.is_string()) ids.serial_text(value.get_ref<const std::string&>());
            if (serial_key(key) && value.is_number_integer()) {
                const auto number = value.get<std::int64_t>();
                if (number > 0 && number <= 0xFFFFFFFFll) ids.serial_number(static_cast<std::uint32_t>(number));
            }
            if (key == "instance" && value.is_string()) {
                std::string instance = display_instance(value.get_ref<const std::string&>()).value_or("");
                const std::size_t underscore = instance.rfind('_');
                if (underscore != std::string::npos && underscore + 1 < instance.size() &&
                    instance.find_first_not_of("0123456789", underscore + 1) == std::string::npos)
                    instance.resize(underscore);
                if (!instance.empty()) ids.windows_instance(instance);
            }
        }
    });
}

// Second pass: whole values under serial keys, numbers, then every text.
void replace_identifiers(Json& document, Identifiers& ids) {
    for_each_display(document, [&](Json& display) {
        Json* metadata = find_member(display, "metadata");
        if (metadata == nullptr || !metadata->is_object()) return;
        for (auto& [key, value] : metadata->get_ref<Json::object_t&>()) {
            if (value.is_string() && serial_key(key)) {
                const std::string& text = value.get_ref<const std::string&>();
                if (!text.empty() && text != REDACTED_SERIAL_TEXT) value = ids.serial_value(text);
            } else if (value.is_number_integer()) {
                if (serial_key(key) || ids.known_number(value.get<std::int64_t>())) value = REDACTED_SERIAL_NUMBER;
            }
        }
    });
    const Replacer& replacer = ids.replacer();
    if (!replacer.empty()) for_each_free_text(document, [&](std::string& text) { replacer.apply(text); });
}

// The check that nothing identifying is left and the document still holds together.
void verify(Json& document, const Replacer& originals) {
    const char* const LEFT = "Redaction could not remove every identifier; nothing was exported.";
    bool clean = true;
    for_each_free_text(document, [&](std::string& text) { clean = clean && !originals.finds(text); });
    if (!clean) throw RedactionIncomplete(LEFT);
    Json* snapshots = find_member(document, "snapshots");
    if (snapshots == nullptr || !snapshots->is_array()) return;
    for (Json& snapshot : *snapshots) {
        Json* displays = find_member(snapshot, "displays");
        if (displays == nullptr || !displays->is_array()) continue;
        std::set<std::string> seen;
        for (Json& display : *displays) {
            if (!display.is_object()) continue;
            if (const auto id = get_text(display, "id"); id && !seen.insert(std::string(*id)).second)
                throw RedactionIncomplete("Redaction made two display ids equal; nothing was exported.");
            for_each_edid(display, [&](Json& hex) {
                const auto bytes = hex_decode(hex.get_ref<const std::string&>());
                if (!bytes) return;
                const RedactedEdid again = redact_edid(*bytes);
                if (again.bytes != *bytes || !again.serial_numbers.empty() || !again.serial_texts.empty() ||
                    !again.container_ids.empty())
                    throw RedactionIncomplete(LEFT);
            });
        }
    }
}

Json redaction_member(std::vector<std::string> warnings) {
    Json redaction = Json::object();
    append_member(redaction, "redacted", true);
    append_member(redaction, "edid_serial_number", REDACTED_SERIAL_NUMBER);
    append_member(redaction, "edid_serial_text", REDACTED_SERIAL_TEXT);
    append_member(redaction, "note",
                  "EDID serial numbers, serial-number texts and container ids are replaced by fixed values, with "
                  "checksums adjusted so that validity is unchanged; serials, Windows instance ids and macOS profile "
                  "ids are replaced by aliases that are the same throughout this file, in every text that holds "
                  "them.");
    Json list = Json::array();
    for (std::string& w : warnings) list.push_back(std::move(w));
    append_member(redaction, "warnings", std::move(list));
    return redaction;
}

}  // namespace

RedactedEdid redact_edid(const Bytes& edid) {
    RedactedEdid out{edid, {}, {}, {}, {}};
    Bytes& b = out.bytes;
    EdidRedaction r(out);
    const std::size_t blocks = std::min(b.size() / BLOCK, MAX_EDID_BYTES / BLOCK);
    for (std::size_t i = 0; i < blocks; ++i) {
        std::uint8_t* block = b.data() + i * BLOCK;
        // Some EDIDs repeat the base block as an extension; the copy carries the serials too.
        const bool base = i == 0 || std::equal(HEADER.begin(), HEADER.end(), block);
        if (!base && block[0] != 0x02 && block[0] != 0x70) continue;
        r.keep_sum(block, BLOCK, block + CHECKSUM);
        if (base)
            base_block(block, r);
        else if (block[0] == 0x02)
            cta_block(block, r);
        else
            displayid_block(block, i, r);
    }
    r.finish();
    return out;
}

Json redact_session(const Json& document) {
    Json out = document;
    if (!out.is_object()) return out;
    Identifiers ids;
    std::vector<std::string> warnings;
    redact_edids_and_learn(out, ids, warnings);
    replace_identifiers(out, ids);
    verify(out, ids.replacer());
    for_each_display(out, [](Json& display) {
        if (Json* tree = find_member(display, "edid"); tree != nullptr && !tree->is_null()) {
            const Json* hex = find_member(display, "edid_hex");
            *tree = hex != nullptr && hex->is_string() ? parse_edid(*hex) : Json(nullptr);
        }
    });

    Json redaction = redaction_member(std::move(warnings));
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

bool export_wants_redaction(std::string_view query) {
    bool wanted = false;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        const std::size_t equals = pair.find('=');
        // "redacted=1" and the like mean the same: a near miss must not give the plain form.
        if (ascii_lower(pair.substr(0, equals)).rfind("redact", 0) != 0) continue;
        // Only the literal "0" turns it off; "", "%30" or no value at all leave it on.
        const std::string_view value = equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
        if (value != "0") wanted = true;
    }
    return wanted;
}

}  // namespace corvane

// The EDID report: the section builder, the base block, block maps and
// unknown blocks, the summary, the text form, and the manufacturer names.
// CTA-861 and DisplayID blocks have files of their own.
#include "edid_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "edid.h"
#include "edid_bytes.h"
#include "edid_report_build.h"
#include "edid_tables.h"
#include "util/json_text.h"
#include "util/unicode.h"
#include "util/value_text.h"

namespace corvane {

namespace edid_report_detail {

using namespace std::string_view_literals;

using namespace edid_bytes;

// The number printer behind the report's decimal texts. It rounds first, prints with a fixed count
// of places, then drops trailing zeros and a bare point. With 3 places, 59.94 prints as "59.940"
// and comes out as "59.94", while 60 prints as "60.000" and comes out as "60".
void append_decimal(std::string& out, double value, int places) {
    // printf's "%.*f" into 64 bytes, written by to_chars: both give the
    // correctly rounded digits (ties to even), and to_chars skips printf's
    // arbitrary-precision path, which was a visible share of a report.
    const double rounded = round_places(value, places);
    // The room is for extreme values: fixed notation of the largest double takes 309 digits before
    // the point, and sign, point and places come on top. The text handed on is still cut at 63
    // characters, the most that printf would leave in 64 bytes.
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, places);
    std::size_t size = 0;
    if (r.ec == std::errc()) {
        size = std::min<std::size_t>(static_cast<std::size_t>(r.ptr - buffer), 63);
    } else {
        // Reached when to_chars finds the buffer too small, as a huge `places` could cause.
        // snprintf cuts its output to 63 characters and ends it with a NUL, so strlen gives the
        // true size here; the to_chars branch has no NUL and must work from its end pointer.
        std::snprintf(buffer, 64, "%.*f", places, rounded);
        size = std::strlen(buffer);
    }
    // Zeros are dropped only behind a point. Without this test a value printed with 0 places, such
    // as "100", would shrink to "1". The point also stops the loop, so `size` cannot run below the
    // start of the buffer.
    if (std::memchr(buffer, '.', size) != nullptr) {
        while (buffer[size - 1] == '0') --size;
        if (buffer[size - 1] == '.') --size;
    }
    // A small negative value rounds to negative zero: -0.0004 with 3 places prints as "-0.000" and
    // is trimmed to "-0". The sign would mean nothing to a reader, so a plain "0" is written.
    if (size == 2 && buffer[0] == '-' && buffer[1] == '0') {
        out += '0';
        return;
    }
    out.append(buffer, size);
}

std::string decimal(double value, int places) {
    std::string text;
    append_decimal(text, value, places);
    return text;
}

// Two digits always come out, and bits above the low eight are ignored: 5 gives "0x05". Callers
// pass single bytes or masked parts of them.
std::string hex_byte(unsigned value) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text = "0x";
    text.push_back(DIGITS[(value >> 4) & 0x0F]);
    text.push_back(DIGITS[value & 0x0F]);
    return text;
}

// An empty unit adds no trailing blank, so the result is then the bare number; 2.56 with "MHz" and
// 2 places gives "2.56 MHz".
std::string with_unit(double value, std::string_view unit, int places) {
    std::string text;
    append_decimal(text, value, places);
    if (!unit.empty()) {
        text.push_back(' ');
        text += unit;
    }
    return text;
}

// `height` is the height of the full frame: for an interlaced mode the caller doubles the lines of
// a field beforehand. 1920, 1080, true and 59.94 give "1920x1080i at 59.94 Hz". Text already in
// `out` is kept, as the mode is appended to it.
void append_mode_text(std::string& out, unsigned width, unsigned height, bool interlaced, double refresh_hz) {
    char digits[16];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, width).ptr);
    out += 'x';
    out.append(digits, std::to_chars(digits, digits + sizeof digits, height).ptr);
    if (interlaced) out += 'i';
    out += " at ";
    append_decimal(out, refresh_hz, 3);
    out += " Hz";
}

std::string mode_text(unsigned width, unsigned height, bool interlaced, double refresh_hz) {
    std::string text;
    append_mode_text(text, width, height, interlaced, refresh_hz);
    return text;
}

namespace {

// The switch between the two forms of a report. TextSections sets it, and the Section constructor
// reads it once and keeps the answer, so a section never changes form halfway. Being per thread, a
// text report on one thread leaves a tree report on another alone.
thread_local bool sections_as_text = false;

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// 24 characters are enough for any 64-bit unsigned value, which takes at most 20 digits, so the
// result of to_chars needs no error check.
void append_json_number(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, r.ptr);
}

void append_real(std::string& out, double value) {
    if (!std::isfinite(value))
        append_json_text(out, Json(value));  // refused as the tree's text refuses it
    else
        append_real_text(out, value);
}

// Serves signed and unsigned types alike. The longest case is 20 characters, reached by the lowest
// signed 64-bit value with its minus sign and by the highest unsigned one, so 24 always suffice.
template <typename Integer>
void append_integer(std::string& out, Integer value) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, r.ptr);
}

// A list of texts as the tree's text writes it.
template <typename Texts>
void append_text_list(std::string& out, const Texts& texts) {
    out += '[';
    bool first = true;
    for (const auto& item : texts) {
        if (!first) out += ", "sv;
        first = false;
        append_json_string(out, item);
    }
    out += ']';
}

// Room kept for the sections of this thread: under TextSections every
// section of a report lives until the report is written, hundreds for a
// large EDID, so the room is bounded by bytes rather than by count.
template <typename T>
struct Spare {
    // `bytes` is the sum of room_of() over `buffers`. take_spare() subtracts and give_back() adds
    // the same measure, so both must keep using room_of(), or the limit in SPARE_BYTES drifts away
    // from what is really held.
    std::vector<T> buffers;
    std::size_t bytes = 0;
};
template <typename T>
Spare<T>& spare() {
    // One pool exists for each element type and thread, so taking and giving back need no lock. A
    // buffer given back on another thread simply joins that thread's pool.
    thread_local Spare<T> kept;
    return kept;
}
// The limit of 1 MiB holds for one pool, that is for one buffer type on one thread, not for all of
// them together.
constexpr std::size_t SPARE_BYTES = 1u << 20;

// Counts the buffer itself by capacity, not by size, since the capacity is what stays allocated
// after a clear. Memory that the elements own on their own account is not counted.
template <typename T>
std::size_t room_of(const T& value) {
    return value.capacity() * sizeof(typename T::value_type);
}

// Buffers of this thread for the texts a field is made of; each is used by
// one function that calls no other user of the same slot while it holds it.
enum class Scratch { text, hex, shown, gaps };
// The reference stays valid for the life of the thread, but the next call with the same slot
// empties the buffer. The field makers therefore hold their slots across add_field(), and
// add_field() and put_field() must not ask for a slot themselves: they would wipe the text they
// were just handed.
std::string& scratch(Scratch which) {
    thread_local std::array<std::string, 4> buffers;
    std::string& buffer = buffers[static_cast<std::size_t>(which)];
    buffer.clear();
    return buffer;
}

// Whether a buffer holds room of its own on the heap worth handing on.
template <typename T>
bool holds_room(const T& value) {
    // A short string lives inside the string object, with the same capacity as an empty one, so
    // keeping it would save no allocation. For vectors, room for four elements or fewer is treated
    // as not worth a place in the pool.
    if constexpr (std::is_same_v<T, std::string>)
        return value.capacity() > std::string().capacity();
    else
        return value.capacity() > 4;
}

}  // namespace

Text::Text() : value_(Section::spare_text()) {}
// The buffer goes back to the pool, where the next Text or section may overwrite it. A view taken
// from a Text must therefore not be used after the Text is gone.
Text::~Text() { Section::keep_text(value_); }
void Text::append_signed(std::int64_t number) { append_integer(value_, number); }
void Text::append_unsigned(std::uint64_t number) { append_integer(value_, number); }

// Builds the tree form of the value, the counterpart of append_text(). Both must give the same
// JSON for a kind, or the two report forms would differ. A value of kind `tree` is moved out, so
// take() should be called once and the value not used afterwards.
Json Value::take() {
    switch (kind_) {
        case Kind::null: return Json(nullptr);
        case Kind::boolean: return Json(boolean_);
        case Kind::signed_integer: return Json(signed_);
        case Kind::unsigned_integer: return Json(unsigned_);
        case Kind::real: return Json(real_);
        case Kind::text: return Json(std::string(text_));
        case Kind::texts: {
            Json out = Json::array();
            for (const std::string& item : *texts_) out.push_back(item);
            return out;
        }
        // The views point at text owned elsewhere, which may be gone before the tree is, so each
        // one is copied into a string of its own.
        case Kind::views: {
            Json out = Json::array();
            for (const std::string_view item : views_) out.push_back(std::string(item));
            return out;
        }
        case Kind::reals: return Json(std::vector<double>(reals_.begin(), reals_.end()));
        case Kind::integers: return Json(std::vector<int>(integers_.begin(), integers_.end()));
        case Kind::object: {
            Json out = Json::object();
            // The members are reached through const references while take() empties its object, so
            // a copy of the member's value is made and that copy is taken. Nested objects go
            // through the same step again.
            for (const Member& member : members_) append_member(out, member.key, Value(member.value).take());
            return out;
        }
        case Kind::tree: return std::move(*tree_);
    }
    return Json(nullptr);
}

// Writes the same JSON as take() followed by the tree's writer, without building a tree. The
// separators ", " and ": " belong to that agreement. Since nothing is moved out, the method is
// const and may be called again.
void Value::append_text(std::string& out) const {
    switch (kind_) {
        case Kind::null: out += "null"sv; return;
        case Kind::boolean: out += boolean_ ? "true"sv : "false"sv; return;
        case Kind::signed_integer: append_integer(out, signed_); return;
        case Kind::unsigned_integer: append_integer(out, unsigned_); return;
        case Kind::real: append_real(out, real_); return;
        case Kind::text: append_json_string(out, text_); return;
        case Kind::texts: append_text_list(out, *texts_); return;
        case Kind::views: append_text_list(out, views_); return;
        case Kind::reals:
        case Kind::integers: {
            out += '[';
            // Real and integer lists share one loop. `kind_` tells which of the two spans is
            // filled, so both the count and the element must be chosen by it.
            const std::size_t count = kind_ == Kind::reals ? reals_.size() : integers_.size();
            for (std::size_t i = 0; i < count; ++i) {
                if (i != 0) out += ", "sv;
                if (kind_ == Kind::reals)
                    append_real(out, reals_[i]);
                else
                    append_integer(out, integers_[i]);
            }
            out += ']';
            return;
        }
        case Kind::object: {
            out += '{';
            for (std::size_t i = 0; i < members_.size(); ++i) {
                if (i != 0) out += ", "sv;
                append_json_string(out, members_[i].key);
                out += ": "sv;
                members_[i].value.append_text(out);
            }
            out += '}';
            return;
        }
        case Kind::tree: append_json_text(out, *tree_); return;
    }
}

// `outer_` is set from the flag before the body turns the flag on, so only the outermost guard
// finds it off. When guards are nested, the inner one ends without effect and text mode lasts
// until the outer one is destroyed.
TextSections::TextSections() : outer_(!sections_as_text) { sections_as_text = true; }
TextSections::~TextSections() {
    if (outer_) sections_as_text = false;
}

// Hands out the buffer that was given back last, or a new empty one when the pool has none. The
// room is subtracted after the move because the capacity travels with the buffer. The contents are
// empty, as give_back() clears a buffer before storing it.
template <typename T>
T Section::Reused<T>::take_spare() {
    auto& kept = spare<T>();
    if (kept.buffers.empty()) return T();
    T value = std::move(kept.buffers.back());
    kept.buffers.pop_back();
    kept.bytes -= room_of(value);
    return value;
}

// Called from destructors such as Text's, hence noexcept: a failure to grow the pool must not
// escape. `bytes` is raised only after push_back has succeeded, so the total stays right when it
// throws.
template <typename T>
void Section::Reused<T>::give_back(T& value) noexcept {
    // Very large buffers (a report of hundreds of blocks) are not kept.
    auto& kept = spare<T>();
    // Measured before the buffer is moved away, because afterwards `value` no longer tells what it
    // held.
    const std::size_t room = room_of(value);
    // A buffer is kept when it has heap room, takes at most 64 KiB and still fits under the pool's
    // limit. With 1,040,000 bytes held, a further 8,576 bytes just reach 1,048,576 and are kept;
    // one byte more is not.
    if (holds_room(value) && room <= (1u << 16) && kept.bytes + room <= SPARE_BYTES) {
        value.clear();
        try {
            kept.buffers.push_back(std::move(value));
            kept.bytes += room;
        } catch (const std::bad_alloc&) {
            // Not kept, then; the buffer is freed as usual.
        }
    }
}

std::string Section::spare_text() { return Reused<std::string>::take_spare(); }
void Section::keep_text(std::string& text) noexcept { Reused<std::string>::give_back(text); }

// Sections are made and dropped in every report source file.
template struct Section::Reused<std::string>;
// take_spare() and give_back() are defined in this source file, so other source files link to the
// instances made here. A Section member with a new buffer type needs a line of its own in this
// list.
template struct Section::Reused<std::vector<std::size_t>>;
template struct Section::Reused<Section::Ranges>;
template struct Section::Reused<std::vector<Section>>;

// A section collects its content in one of two forms, fixed here: as a tree in `fields_` and
// `sections_`, or as JSON text in `fields_text_` with the children kept as sections. Key and title
// are copied, but only the pointer of `explanation` is kept, so it must outlive the section;
// string literals do, and null is allowed.
Section::Section(std::string_view key, std::string_view title, std::size_t offset, std::size_t length,
                 const char* explanation)
    : as_text_(sections_as_text),
      fields_(as_text_ ? Json() : Json::object()),
      sections_(as_text_ ? Json() : Json::array()),
      explanation_(explanation),
      offset_(offset),
      length_(length) {
    key_.value.assign(key);
    title_.value.assign(title);
}

// Every field maker ends here. The call notes which bytes the field accounts for, then stores the
// field in the section's form. A missing offset marks a value worked out from others: it covers no
// bytes and is reported with a null offset and length 0.
void Section::add_field(std::string_view key, std::string_view label, Value value, const char* unit,
                        std::string_view text, std::optional<std::size_t> offset, std::size_t length) {
    if (offset) {
        covered_end_ = std::max(covered_end_, *offset + length);
        // These ranges are what fill_gaps() later compares with the section's extent. A field that
        // leaves out its range makes its bytes turn up a second time as "Other bytes". Empty
        // ranges cover nothing and are not stored.
        if (length != 0) covered_.value.emplace_back(*offset, *offset + length);
    }
    if (as_text_) {
        put_field(key, label, value, unit, text, offset, length);
        return;
    }
    // The six members and their order are repeated by hand in put_field(). A change here needs the
    // same change there, or the two report forms no longer match.
    Json out = Json::object();
    reserve_members(out, 6);
    append_member(out, "label", std::string(label));
    append_member(out, "value", value.take());
    append_member(out, "unit", unit != nullptr ? Json(unit) : Json(nullptr));
    append_member(out, "text", std::string(text));
    append_member(out, "offset", offset ? Json(*offset) : Json(nullptr));
    append_member(out, "length", offset ? length : 0);
    // Keys are unique by construction; a repeated one replaces the earlier field.
    set_member(fields_, key, std::move(out));
}

// The text form of add_field(). Finished fields stand one behind the other in `fields_text_`,
// joined by ", ", and `field_starts_` holds the position of each field's opening quote. That index
// makes it possible to find and replace a field without parsing the text.
void Section::put_field(std::string_view key, std::string_view label, const Value& value, const char* unit,
                        std::string_view text, std::optional<std::size_t> offset, std::size_t length) {
    std::string& all = fields_text_.value;
    // Keys are machine names (no character needs escaping), so a member
    // starts with the key between quotes.
    std::optional<std::size_t> replaced;
    // Looks for an earlier field with the same key. The closing quote and the colon are tested as
    // well as the letters, so that "cvt_1" does not match "cvt_10". The bounds test comes first
    // because a short last field could otherwise be read past the end of the text.
    for (std::size_t i = 0; i < field_starts_.value.size(); ++i) {
        const std::size_t at = field_starts_.value[i] + 1;
        if (at + key.size() + 1 < all.size() && all[at + key.size()] == '"' && all[at + key.size() + 1] == ':' &&
            all.compare(at, key.size(), key) == 0) {
            replaced = i;
            break;
        }
    }
    // A new field is written straight to the end of the section's text. A replacement is first
    // written aside, since its length may differ from the old field's and the text behind it has
    // to move.
    thread_local std::string member;
    std::string& out = replaced ? member : all;
    member.clear();
    // The separator is added before the start is noted, so a start always points at a quote. The
    // code that replaces a field relies on this when it works out where the field before a start
    // ends.
    if (!replaced) {
        if (!field_starts_.value.empty()) all += ", "sv;
        field_starts_.value.push_back(all.size());
    }
    append_json_string(out, key);
    out += ": {\"label\": "sv;
    append_json_string(out, label);
    out += ", \"value\": "sv;
    value.append_text(out);
    out += ", \"unit\": "sv;
    if (unit != nullptr)
        append_json_string(out, unit);
    else
        out += "null"sv;
    out += ", \"text\": "sv;
    append_json_string(out, text);
    out += ", \"offset\": "sv;
    if (offset)
        append_json_number(out, *offset);
    else
        out += "null"sv;
    out += ", \"length\": "sv;
    append_json_number(out, offset ? length : 0);
    out += '}';
    if (replaced) {
        const std::size_t first = field_starts_.value[*replaced];
        // The end of the old field is the next field's start less the two characters of ", ". With
        // starts 0 and 40, the first field fills positions 0 to 37 and `last` is 38. The last
        // field has no separator behind it and ends with the text.
        const std::size_t last =
            *replaced + 1 < field_starts_.value.size() ? field_starts_.value[*replaced + 1] - 2 : all.size();
        all.replace(first, last - first, member);
        // Signed, because the new field may be the shorter one. If 38 characters give way to 45,
        // the shift is 7 and a following start moves from 40 to 47. Without this step, a later
        // replacement would cut at the wrong places.
        const std::ptrdiff_t shift =
            static_cast<std::ptrdiff_t>(member.size()) - static_cast<std::ptrdiff_t>(last - first);
        for (std::size_t i = *replaced + 1; i < field_starts_.value.size(); ++i)
            field_starts_.value[i] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(field_starts_.value[i]) + shift);
    }
}

// The general maker, for values whose text the others cannot derive. Nothing checks that `value`
// and `text` agree; the caller is responsible for both.
void Section::field(std::string_view key, std::string_view label, Value value, const char* unit,
                    std::string_view text, std::optional<std::size_t> offset, std::size_t length) {
    add_field(key, label, value, unit, text, offset, length);
}

void Section::number(std::string_view key, std::string_view label, double value, const char* unit,
                     std::size_t offset, std::size_t length, int places) {
    derived_or_number(key, label, value, unit, offset, length, places);
}

// For numbers computed from several fields. Passing no offset keeps the result from claiming
// bytes, which is the sole difference from number().
void Section::derived(std::string_view key, std::string_view label, double value, const char* unit, int places) {
    derived_or_number(key, label, value, unit, std::nullopt, 0, places);
}

// The value is rounded before it is used for both the JSON number and the text, so the two cannot
// disagree. 168.5 with 2 places and unit "MHz" is stored as 168.5 and shown as "168.5 MHz". A null
// or empty unit leaves the text as the bare number.
void Section::derived_or_number(std::string_view key, std::string_view label, double value, const char* unit,
                                std::optional<std::size_t> offset, std::size_t length, int places) {
    const double rounded = round_places(value, places);
    std::string& text = scratch(Scratch::text);
    append_decimal(text, rounded, places);
    if (unit != nullptr && *unit != '\0') (text += ' ') += unit;
    add_field(key, label, rounded, unit, text, offset, length);
}

// The number is exact, so nothing is rounded here. A null unit is passed on as null and the text
// is then the digits alone, as for a product week or a version.
void Section::integer(std::string_view key, std::string_view label, std::int64_t value, const char* unit,
                      std::size_t offset, std::size_t length) {
    std::string& text = scratch(Scratch::text);
    append_integer(text, value);
    if (unit != nullptr) (text += ' ') += unit;
    add_field(key, label, value, unit, text, offset, length);
}

// The same string serves as value and as shown text. It is copied or written out before the call
// returns, so a caller may pass a temporary, as many here do with std::to_string results.
void Section::text(std::string_view key, std::string_view label, std::string_view value, std::size_t offset,
                   std::size_t length) {
    add_field(key, label, value, nullptr, value, offset, length);
}

void Section::flag(std::string_view key, std::string_view label, bool value, std::size_t offset,
                   std::size_t length) {
    add_field(key, label, value, nullptr, value ? "yes"sv : "no"sv, offset, length);
}

void Section::list(std::string_view key, std::string_view label, const std::vector<std::string>& values,
                   std::size_t offset, std::size_t length, const char* none) {
    list_of(key, label, values, offset, length, none);
}

void Section::list(std::string_view key, std::string_view label, std::span<const std::string_view> values,
                   std::size_t offset, std::size_t length, const char* none) {
    list_of(key, label, values, offset, length, none);
}

// The JSON value stays a list while the text joins the items with ", ". For an empty list the
// value is [] and the text is `none`, which must not be null in that case.
template <typename Texts>
void Section::list_of(std::string_view key, std::string_view label, const Texts& values, std::size_t offset,
                      std::size_t length, const char* none) {
    std::string& shown = scratch(Scratch::shown);
    for (const auto& item : values) {
        if (!shown.empty()) shown += ", ";
        shown += item;
    }
    if (values.empty()) shown = none;
    add_field(key, label, values, nullptr, shown, offset, length);
}

// Gives the bytes in two spellings: the value without blanks and the text with a blank between
// bytes. 0a and ff become "0aff" and "0a ff". `bytes` points at the data itself, while `offset` is
// the place in the whole EDID that the field reports and covers.
void Section::raw(std::string_view key, std::string_view label, const std::uint8_t* bytes, std::size_t size,
                  std::size_t offset) {
    std::string& hex = scratch(Scratch::hex);
    std::string& shown = scratch(Scratch::shown);
    hex.resize(size * 2);
    // n bytes need 3n - 1 characters: two digits each and a blank between neighbours. For no bytes
    // the subtraction would wrap around to a huge unsigned size, hence the separate case; the text
    // then becomes "none".
    shown.resize(size != 0 ? size * 3 - 1 : 0);
    for (std::size_t i = 0; i < size; ++i) {
        const char high = HEX_DIGITS[bytes[i] >> 4], low = HEX_DIGITS[bytes[i] & 0x0F];
        hex[2 * i] = high;
        hex[2 * i + 1] = low;
        shown[3 * i] = high;
        shown[3 * i + 1] = low;
        // The last byte gets no blank behind it; the text has no room for one, so the write would
        // fall past its end.
        if (i + 1 < size) shown[3 * i + 2] = ' ';
    }
    if (size == 0) shown = "none";
    add_field(key, label, std::string_view(hex), nullptr, shown, offset, size);
}

// Takes the child over, so it must be complete: fields added to the moved-from child later do not
// reach this section. The child's ranges are copied before it is moved or turned into a tree.
void Section::add(Section child) {
    covered_end_ = std::max({covered_end_, child.covered_end_, child.offset_ + child.length_});
    // Only the ranges of the child's fields are taken over, not its whole extent. Bytes inside a
    // child that no field explains therefore still count as gaps when the parent's fill_gaps()
    // runs.
    covered_.value.insert(covered_.value.end(), child.covered_.value.begin(), child.covered_.value.end());
    if (as_text_) {
        // Written with this section, so that its text is copied once.
        children_.value.push_back(std::move(child));
    } else {
        sections_.push_back(child.take());
    }
}

// Adds a raw field for each run of bytes in the section that no field has covered, so that nothing
// in a block goes unreported. It must run after the last add() and before the section is taken or
// written. `edid` is the start of the whole EDID, since the ranges are whole-EDID positions.
void Section::fill_gaps(const std::uint8_t* edid) {
    std::sort(covered_.value.begin(), covered_.value.end());
    // raw() below adds to covered_, so the gaps are listed first.
    thread_local Ranges gaps;
    gaps.clear();
    // `pos` is the first byte not yet accounted for. In a section of bytes 128 to 255 with ranges
    // [128,130) and [132,256), the second range starts beyond pos 130, so [130,132) is listed and
    // becomes the field "other_130".
    std::size_t pos = offset_;
    for (const auto& [first, end] : covered_.value) {
        if (first > pos) gaps.emplace_back(pos, std::min(first, offset_ + length_));
        // Ranges may overlap or lie inside each other, as the fields of a detailed timing do where
        // they share a byte. Taking the larger end keeps `pos` from stepping back and reporting
        // covered bytes as gaps.
        pos = std::max(pos, end);
    }
    if (pos < offset_ + length_) gaps.emplace_back(pos, offset_ + length_);
    for (const auto& [first, end] : gaps)
        if (first < end) {
            // The six letters of "other_" are followed by the gap's position in the EDID. Gaps of
            // one section start at different bytes, so the keys cannot collide.
            char key[32] = "other_";
            const auto r = std::to_chars(key + 6, key + sizeof key, first);
            raw(std::string_view(key, static_cast<std::size_t>(r.ptr - key)), "Other bytes", edid + first,
                end - first, first);
        }
}

void Section::set_title(std::string_view title) { title_.value.assign(title); }

// The tree form of a finished section. Fields and subsections are moved out, so it can be called
// once; in text form they are null, and take_text() is the call to use. The members stand in the
// order that write_head() writes.
Json Section::take() {
    Json out = Json::object();
    reserve_members(out, 7);
    append_member(out, "key", key_.value);
    append_member(out, "title", title_.value);
    append_member(out, "explanation", explanation_ != nullptr ? Json(explanation_) : Json(nullptr));
    append_member(out, "offset", offset_);
    append_member(out, "length", length_);
    append_member(out, "fields", std::move(fields_));
    append_member(out, "sections", std::move(sections_));
    return out;
}

// A block is a section with two more members, placed right behind "key": its number and its tag.
// Hence room for 9 members instead of 7. The base block has no tag and gets null.
Json Section::take_block(std::size_t block, std::optional<unsigned> tag) {
    Json inner = take();
    Json out = Json::object();
    reserve_members(out, 9);
    auto& members = inner.get_ref<Json::object_t&>();
    for (auto& [key, value] : members) {
        append_member(out, key, std::move(value));
        if (key == "key") {
            append_member(out, "block", block);
            append_member(out, "tag", tag ? Json(*tag) : Json(nullptr));
        }
    }
    return out;
}

// Writes a section or a whole block as JSON text, in the member order of take() and take_block().
// With `is_block` true, `block` must hold a value, as it is read without a check; `tag` may be
// empty. With false, neither is looked at.
void Section::write_head(std::string& out, std::optional<std::size_t> block, std::optional<unsigned> tag,
                         bool is_block) {
    out += "{\"key\": ";
    append_json_string(out, key_.value);
    if (is_block) {
        out += ", \"block\": ";
        append_json_number(out, *block);
        out += ", \"tag\": ";
        if (tag)
            append_json_number(out, *tag);
        else
            out += "null";
    }
    out += ", \"title\": ";
    append_json_string(out, title_.value);
    out += ", \"explanation\": ";
    if (explanation_ != nullptr)
        append_json_string(out, explanation_);
    else
        out += "null";
    out += ", \"offset\": ";
    append_json_number(out, offset_);
    out += ", \"length\": ";
    append_json_number(out, length_);
    out += ", \"fields\": {";
    // The fields are already JSON text, commas included, so they go in as they are, without
    // escaping.
    out += fields_text_.value;
    out += "}, \"sections\": [";
    // The children write themselves here, each directly into the final text. Nested sections
    // therefore recurse, with is_block false below the top level.
    for (std::size_t i = 0; i < children_.value.size(); ++i) {
        if (i != 0) out += ", ";
        children_.value[i].take_text(out);
    }
    out += "]}";
}

void Section::take_text(std::string& out) { write_head(out, std::nullopt, std::nullopt, false); }

void Section::take_block_text(std::string& out, std::size_t block, std::optional<unsigned> tag) {
    write_head(out, block, tag, true);
}

// A problem about the EDID as a whole leaves block and offset empty, which become null. An error
// also sets `has_error`, from which the summary's "valid" is taken, so all problems have to be
// recorded before with_summary() runs; a warning leaves an EDID valid.
void Context::problem(bool is_error, std::optional<std::size_t> block, std::optional<std::size_t> offset,
                      std::string message) {
    Json out = Json::object();
    reserve_members(out, 4);
    append_member(out, "severity", is_error ? "error" : "warning");
    append_member(out, "block", block ? Json(*block) : Json(nullptr));
    append_member(out, "offset", offset ? Json(*offset) : Json(nullptr));
    append_member(out, "message", std::move(message));
    problems.push_back(std::move(out));
    if (is_error) has_error = true;
}

// Sums all 128 bytes of the block, checksum byte included, so the full block must be present. If
// the other 127 bytes leave 4 modulo 256, the last byte has to be 252. With 255 instead, the sum
// leaves 3, the text says so, and an error marks the EDID invalid; decoding goes on all the same.
void checksum_field(Context& ctx, Section& section, std::size_t block) {
    const std::uint8_t* b = ctx.data + block * BLOCK;
    unsigned sum = 0;
    for (std::size_t i = 0; i < BLOCK; ++i) sum += b[i];
    sum &= 0xFF;
    const std::size_t at = block * BLOCK + 127;
    Section part("checksum", "Checksum", at, 1, "The last byte makes the block's 128 bytes sum to 0 modulo 256.");
    part.field("checksum", "Checksum", b[127], nullptr,
                  hex_byte(b[127]) + (sum == 0 ? " (valid)" : " (invalid: the block sums to " + std::to_string(sum) +
                                                                  " modulo 256, not 0)"),
                  at, 1);
    section.add(std::move(part));
    if (sum != 0)
        ctx.error(block, at,
                  "Block " + std::to_string(block) + " checksum is invalid (sum modulo 256 = " + std::to_string(sum) +
                      ").");
}

namespace {

// Byte 17 of a detailed timing at `o`: stereo mode, sync type and polarities.
void flag_fields(Section& s, unsigned flags, std::size_t o) {
    static constexpr const char* STEREO[] = {"none", "none", "field sequential, right during stereo sync",
                                             "field sequential, left during stereo sync",
                                             "2-way interleaved, right image on even lines",
                                             "2-way interleaved, left image on even lines",
                                             "4-way interleaved", "side-by-side interleaved"};
    // The stereo mode is spread over bits 6, 5 and 0. The shift brings bits 6 and 5 to places 2
    // and 1, and bit 0 stays. Flags 0x41 give 4 | 1 = 5, "2-way interleaved, left image on even
    // lines". With bits 6 and 5 clear, bit 0 has no meaning, so the first two entries are both
    // "none".
    const unsigned stereo = ((flags >> 4) & 0x06) | (flags & 0x01);
    s.text("stereo", "Stereo", STEREO[stereo], o + 17, 1);
    const unsigned sync = (flags >> 3) & 0x03;
    static constexpr const char* SYNC[] = {"analog composite", "bipolar analog composite", "digital composite",
                                           "digital separate"};
    s.text("sync_type", "Sync type", SYNC[sync], o + 17, 1);
    // Bits 2 and 1 change their meaning with the sync type in bits 4 and 3, so different fields
    // are made in each branch. With digital separate sync they are the two polarities: 0x1E gives
    // positive for both, 0x18 negative for both. Digital composite has serrations and one
    // polarity, and the analog types have serrations and the sync signal.
    if (sync == 3) {
        s.text("horizontal_sync_polarity", "Horizontal sync polarity", flags & 0x02 ? "positive" : "negative",
               o + 17, 1);
        s.text("vertical_sync_polarity", "Vertical sync polarity", flags & 0x04 ? "positive" : "negative", o + 17,
               1);
    } else if (sync == 2) {
        s.text("horizontal_sync_polarity", "Horizontal sync polarity", flags & 0x02 ? "positive" : "negative",
               o + 17, 1);
        s.flag("serrations", "Serrations (H-sync during V-sync)", (flags & 0x04) != 0, o + 17, 1);
    } else {
        s.flag("serrations", "Serrations (H-sync during V-sync)", (flags & 0x04) != 0, o + 17, 1);
        s.text("sync_on", "Sync on", flags & 0x02 ? "all three RGB signals" : "green signal only", o + 17, 1);
    }
}

}  // namespace

// Decodes one 18-byte timing found anywhere in the EDID: `d` points at its bytes and `offset` is
// their whole-EDID position. Nothing comes back when the two clock bytes are zero, and `mode_out`
// is then left as it was. `mode_out` may be null.
std::optional<Section> detailed_timing_section(const std::uint8_t* d, std::size_t offset, std::string_view title,
                                               std::string* mode_out) {
    const auto t = detailed_timing(d);
    if (!t) return std::nullopt;
    Section s("detailed_timing", title, offset, DESCRIPTOR,
              "A complete video timing: the visible picture, the blanking around it, the sync pulses, and the "
              "pixel clock that drives them.");
    const std::size_t o = offset;
    const bool interlaced = t->interlaced();
    const std::uint64_t pixels = t->field_pixels();
    // An interlaced frame has an odd line count: two fields of active and
    // blanking lines plus the half line each field's blanking count leaves out.
    const std::uint64_t h_total = t->h_active + t->h_blank;
    // For 1080i the bytes hold 540 active and 22 blanking lines per field. The frame then has 2 *
    // 562 + 1 = 1125 lines. Using 1124 would make the rate slightly too high.
    const std::uint64_t frame_lines = interlaced ? 2u * (t->v_active + t->v_blank) + 1u : t->v_active + t->v_blank;
    // For an interlaced timing this is the field rate, twice the frame rate: 74.25 MHz with 2200
    // pixels a line and 1125 lines gives 2 * 74250000 / 2475000 = 60 Hz. Zero totals would divide
    // by zero, so the rate is then 0 and is reported as missing.
    const double refresh = pixels != 0 ? static_cast<double>(t->clock_hz) * (interlaced ? 2.0 : 1.0) /
                                             static_cast<double>(h_total * frame_lines)
                                       : 0.0;
    // The bytes hold the lines of one field, while a mode is named by its full picture: 540 lines
    // become 1080.
    const unsigned height = interlaced ? t->v_active * 2 : t->v_active;
    Text mode;
    append_mode_text(mode.str(), t->h_active, height, interlaced, round_places(refresh, 3));
    if (mode_out != nullptr) mode_out->assign(mode);

    // The mode is put together from several bytes that have fields of their own below, so it is
    // given without an offset and covers nothing.
    s.field("mode", "Mode",
            {{"width", t->h_active},
             {"height", height},
             {"refresh_hz", pixels != 0 ? Value(round_places(refresh, 3)) : Value(nullptr)},
             {"interlaced", interlaced}},
            nullptr, pixels != 0 ? std::string_view(mode) : "no refresh rate (zero totals)", std::nullopt, 0);
    s.number("pixel_clock", "Pixel clock", static_cast<double>(t->clock_hz) / 1e6, "MHz", o, 2);
    // The range runs from the low byte to the byte with the upper bits: bytes 2 to 4 for the
    // active width, although byte 3 belongs to the blanking. Neighbouring fields thus overlap on
    // purpose, and fill_gaps() allows for that.
    s.field("horizontal_active", "Horizontal active", t->h_active, "pixels", std::to_string(t->h_active) + " pixels",
            o + 2, 3);
    s.field("horizontal_blanking", "Horizontal blanking", t->h_blank, "pixels",
            std::to_string(t->h_blank) + " pixels", o + 3, 2);
    s.field("vertical_active", interlaced ? "Vertical active (per field)" : "Vertical active", t->v_active, "lines",
            std::to_string(t->v_active) + " lines", o + 5, 3);
    s.field("vertical_blanking", "Vertical blanking", t->v_blank, "lines", std::to_string(t->v_blank) + " lines",
            o + 6, 2);
    s.field("horizontal_front_porch", "Horizontal front porch", t->h_front, "pixels",
            std::to_string(t->h_front) + " pixels", o + 8, 4);
    s.field("horizontal_sync_width", "Horizontal sync width", t->h_sync, "pixels",
            std::to_string(t->h_sync) + " pixels", o + 9, 3);
    // Borders lie inside the blanking, beside the active picture.
    const long h_back = static_cast<long>(t->h_blank) - t->h_front - t->h_sync - 2l * t->h_border;
    // The back porch is not stored; it is what remains of the blanking. With 280 blanking pixels,
    // a front porch of 88, a sync of 44 and no border it is 148. It is kept signed, because bytes
    // that contradict each other can make it negative, and the report then shows that number.
    s.field("horizontal_back_porch", "Horizontal back porch", h_back, "pixels", std::to_string(h_back) + " pixels",
            std::nullopt, 0);
    s.field("vertical_front_porch", "Vertical front porch", t->v_front, "lines",
            std::to_string(t->v_front) + " lines", o + 10, 2);
    s.field("vertical_sync_width", "Vertical sync width", t->v_sync, "lines", std::to_string(t->v_sync) + " lines",
            o + 10, 2);
    // The same remainder for lines: 45 blanking lines less 4, 5 and no border leave 36. For an
    // interlaced timing these are the lines of one field, like the counts it is made from.
    const long v_back = static_cast<long>(t->v_blank) - t->v_front - t->v_sync - 2l * t->v_border;
    s.field("vertical_back_porch", "Vertical back porch", v_back, "lines", std::to_string(v_back) + " lines",
            std::nullopt, 0);
    if (pixels != 0) {
        s.derived("refresh_rate", interlaced ? "Field rate" : "Refresh rate", refresh, "Hz");
        // Lines per second do not depend on interlacing, so there is no factor of two: 148.5 MHz
        // over 2200 pixels is 67.5 kHz. The division needs h_active + h_blank above zero, which
        // `pixels != 0` guarantees.
        s.derived("horizontal_frequency", "Horizontal frequency",
                  static_cast<double>(t->clock_hz) / (t->h_active + t->h_blank) / 1000.0, "kHz");
    }
    s.field("image_width", "Image width", t->h_image_mm, "mm", std::to_string(t->h_image_mm) + " mm", o + 12, 3);
    s.field("image_height", "Image height", t->v_image_mm, "mm", std::to_string(t->v_image_mm) + " mm", o + 13, 2);
    s.field("horizontal_border", "Horizontal border", t->h_border, "pixels",
            std::to_string(t->h_border) + " pixels", o + 15, 1);
    s.field("vertical_border", "Vertical border", t->v_border, "lines", std::to_string(t->v_border) + " lines",
            o + 16, 1);
    s.flag("interlaced", "Interlaced", interlaced, o + 17, 1);

    flag_fields(s, t->flags, o);
    return s;
}

namespace {

constexpr const char* HEADER_TEXT = "00 ff ff ff ff ff ff 00";

// What the decoders of the base block and of descriptors share. `e`, `revision` and `digital`
// always describe the base block, even when the bytes being read sit in an extension, since the
// EDID revision decides how they are read. `block` serves to place warnings.
struct Base {
    Context& ctx;
    const std::uint8_t* e;
    unsigned revision;
    bool digital;
    // The block whose bytes are being read: descriptors sit in the base block
    // and in the timing area of CTA extensions.
    std::size_t block = 0;
};

std::string timing_text(const edid_tables::EstablishedTiming& t) {
    std::string text = mode_text(t.width, t.height, t.interlaced, t.refresh_hz);
    if (t.reduced_blanking) text += " (reduced blanking)";
    return text;
}

// The texts of the established timings I, II and III in table order, made once.
std::string_view established_text(const edid_tables::EstablishedTiming& t) {
    constexpr std::size_t FIRST = std::size(edid_tables::ESTABLISHED_I_II);
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (const auto& timing : edid_tables::ESTABLISHED_I_II) out.push_back(timing_text(timing));
        for (const auto& timing : edid_tables::ESTABLISHED_III) out.push_back(timing_text(timing));
        return out;
    }();
    const auto* first = std::begin(edid_tables::ESTABLISHED_I_II);
    // The index is found from the address of `t`, so `t` must refer to an element of one of the
    // two tables. A copy of an entry would have an unrelated address and give a meaningless index.
    const auto at = &t >= first && &t < first + FIRST
                        ? static_cast<std::size_t>(&t - first)
                        : FIRST + static_cast<std::size_t>(&t - std::begin(edid_tables::ESTABLISHED_III));
    return texts[at];
}

// The members of a standard timing's or a CVT code's value.
std::array<Member, 4> timing_members(unsigned width, unsigned height, double refresh_hz, const char* aspect) {
    return {{{"width", width}, {"height", height}, {"refresh_hz", refresh_hz}, {"aspect", aspect}}};
}

// A two-byte standard timing; nullopt for an unused slot (01 01 or 00 00).
struct StandardTiming {
    unsigned width, height, refresh;
    const char* aspect;
};

// Decodes the two bytes into a mode. D1 C0 gives width (209 + 31) * 8 = 1920, aspect code 3 for
// 16:9, height 1080 and a rate of 0 + 60 Hz. `revision` is that of the base block and matters for
// aspect code 0 alone.
std::optional<StandardTiming> standard_timing(std::uint8_t first, std::uint8_t second, unsigned revision) {
    if ((first == 0x01 && second == 0x01) || (first == 0x00 && second == 0x00)) return std::nullopt;
    StandardTiming t{};
    t.width = (first + 31u) * 8u;
    unsigned aw = 16, ah = 10;
    t.aspect = "16:10";
    switch (second >> 6) {
        case 0:
            // Aspect code 0 meant a square picture before EDID 1.3 and means 16:10 from then on.
            // For a width of 1280 that is a height of 1280 or of 800.
            if (revision < 3) aw = ah = 1, t.aspect = "1:1";
            break;
        case 1: aw = 4, ah = 3, t.aspect = "4:3"; break;
        case 2: aw = 5, ah = 4, t.aspect = "5:4"; break;
        default: aw = 16, ah = 9, t.aspect = "16:9"; break;
    }
    // Multiplying first keeps the precision of the integer division. A width of 1368 at 16:9 gives
    // 12312 / 16 = 769, while dividing first would give 85 * 9 = 765.
    t.height = t.width * ah / aw;
    // The low six bits hold the rate less 60, so a standard timing can name 60 to 123 Hz.
    t.refresh = (second & 0x3Fu) + 60u;
    return t;
}

// `at` is a whole-EDID position, so the same code serves the base block, 0xFA descriptors and
// video timing blocks. An unused slot still gets a field with a null value, which also marks its
// two bytes as covered.
void standard_timing_field(Base& b, Section& s, std::string_view key, std::string_view label, std::size_t at,
                           std::size_t block) {
    const std::uint8_t* p = b.ctx.data + at;
    const auto t = standard_timing(p[0], p[1], b.revision);
    if (!t) {
        s.field(key, label, nullptr, nullptr, "unused", at, 2);
        return;
    }
    // The pair 00 00 has already left as unused, so here the second byte is nonzero. The mode is
    // still shown next to the warning.
    if (p[0] == 0)
        b.ctx.warning(block, at, "Standard timing at byte " + std::to_string(at) + " has first byte 0, which is reserved.");
    const auto members = timing_members(t->width, t->height, t->refresh, t->aspect);
    Text text;
    append_mode_text(text.str(), t->width, t->height, false, t->refresh);
    text << " (" << t->aspect << ')';
    s.field(key, label, std::span<const Member>(members), nullptr, text, at, 2);
}

void vendor_section(Base& b, Section& block) {
    const std::uint8_t* e = b.e;
    Section s("vendor_product", "Vendor and product", 8, 10,
              "Who made the display and which model it is: the manufacturer's three-letter PNP id, the product "
              "code, the serial number and the date of manufacture.");
    const Manufacturer m = manufacturer(e[8], e[9]);
    const std::string_view letters(m.letters, 3);
    // The name is looked up only for a valid code, as invalid letters are replaced by '?'. An
    // empty name means no entry was found; the id is then shown without one, and the manufacturer
    // field becomes null.
    const std::string_view name = m.valid ? b.ctx.names->name_of(letters) : std::string_view();
    Text id;
    id << letters;
    if (!name.empty()) id << " (" << name << ')';
    s.field("manufacturer", "Manufacturer id", letters, nullptr, id, 8, 2);
    if (!m.valid) b.ctx.error(0, 8, "Manufacturer identifier has invalid reserved bits or letter codes.");
    s.field("manufacturer_name", "Manufacturer", !name.empty() ? Value(name) : Value(nullptr), nullptr,
            !name.empty() ? name : "not in the installed PNP id list", 8, 2);
    // Product code and serial number are little-endian, unlike the manufacturer id before them:
    // bytes 34 12 are read as 0x1234 and shown as "4660 (0x1234)".
    const unsigned product = le16(e + 10);
    char product_hex[16];
    std::snprintf(product_hex, sizeof product_hex, "0x%04x", product);
    Text product_text;
    product_text << product << " (" << product_hex << ')';
    s.field("product_code", "Product code", product, nullptr, product_text, 10, 2);
    const std::uint32_t serial = le32(e + 12);
    s.field("serial_number", "Serial number", serial, nullptr, serial == 0 ? "not used (0)" : std::to_string(serial),
            12, 4);
    const unsigned week = e[16];
    // Week 255 says that byte 17 is a model year. That meaning belongs to EDID 1.4, so for older
    // revisions the week text mentions the flag, while the year keeps its label "Year of
    // manufacture".
    const bool model_year = week == 255;
    if (week == 0)
        s.field("week", "Week of manufacture", nullptr, nullptr, "not given", 16, 1);
    else if (model_year)
        s.field("week", "Week of manufacture", nullptr, nullptr,
                b.revision >= 4 ? "none: byte 17 is a model year" : "255 (a model-year flag from EDID 1.4)", 16, 1);
    else
        s.integer("week", "Week of manufacture", week, nullptr, 16, 1);
    // 0 and 255 are marks, not weeks, and must not lead to a warning. That leaves 54 to 254 as
    // values that cannot be a week of the year.
    if (week != 0 && week != 255 && week > 53)
        b.ctx.warning(0, 16, "Manufacture week " + std::to_string(week) + " is outside the normal range.");
    // The byte counts years from 1990, so 30 stands for 2020 and the largest possible year is
    // 2245.
    const unsigned year = e[17] + 1990u;
    s.integer("year", model_year && b.revision >= 4 ? "Model year" : "Year of manufacture", year, nullptr, 17, 1);
    block.add(std::move(s));
}

void version_section(Base& b, Section& block) {
    const std::uint8_t* e = b.e;
    Section s("version", "EDID version", 18, 2, "The version and revision of the EDID structure.");
    s.text("version", "Version", std::to_string(e[18]) + "." + std::to_string(e[19]), 18, 2);
    // Another major version is an error, yet the remaining sections are still decoded by the 1.x
    // layout. The revision is examined only when the major version is 1.
    if (e[18] != 1)
        b.ctx.error(0, 18, "Unsupported EDID major version " + std::to_string(e[18]) + "; only EDID 1.x is decoded.");
    else if (e[19] > 4)
        b.ctx.warning(0, 19, "EDID revision 1." + std::to_string(e[19]) + " is newer than revision 1.4.");
    block.add(std::move(s));
}

// Byte 20: the video input, digital (depth and interface) or analog (levels and sync).
void video_input_fields(const Base& b, Section& s) {
    const std::uint8_t* e = b.e;
    const unsigned input = e[20];
    s.text("video_input", "Video input", b.digital ? "digital" : "analog", 20, 1);
    if (b.digital) {
        if (b.revision >= 4) {
            // Codes 0 and 7 name no depth; the 0 in the table marks both, turns the value into
            // null and lets the text tell them apart. An input byte of 0xA5 has code 2 and
            // interface 5, so it reads as 8 bits over DisplayPort.
            static constexpr int DEPTHS[8] = {0, 6, 8, 10, 12, 14, 16, 0};
            const unsigned code = (input >> 4) & 0x07;
            const int depth = DEPTHS[code];
            s.field("bits_per_color", "Bits per colour channel", depth != 0 ? Json(depth) : Json(nullptr), "bits",
                    depth != 0 ? std::to_string(depth) + " bits" : code == 0 ? "undefined" : "reserved value 7", 20,
                    1);
            static constexpr const char* INTERFACES[] = {"undefined", "DVI", "HDMI-a", "HDMI-b", "MDDI", "DisplayPort"};
            const unsigned iface = input & 0x0F;
            s.text("interface", "Interface", iface < 6 ? INTERFACES[iface] : "reserved value " + std::to_string(iface),
                   20, 1);
        } else {
            // Before EDID 1.4, a digital input byte says nothing about depth or interface; bit 0
            // is the one that is reported.
            s.flag("dfp_compatible", "VESA DFP 1.x compatible", (input & 0x01) != 0, 20, 1);
        }
    } else {
        static constexpr const char* LEVELS[] = {"0.700 V / 0.300 V (1.000 V p-p)", "0.714 V / 0.286 V (1.000 V p-p)",
                                                 "1.000 V / 0.400 V (1.400 V p-p)", "0.700 V / 0.000 V (0.700 V p-p)"};
        s.text("signal_level", "Signal level (video / sync)", LEVELS[(input >> 5) & 0x03], 20, 1);
        s.flag("blank_to_black_setup", "Blank-to-black setup (pedestal)", (input & 0x10) != 0, 20, 1);
        s.flag("separate_sync", "Separate sync supported", (input & 0x08) != 0, 20, 1);
        s.flag("composite_sync", "Composite sync on horizontal supported", (input & 0x04) != 0, 20, 1);
        s.flag("sync_on_green", "Sync on green supported", (input & 0x02) != 0, 20, 1);
        s.flag("serrated_vsync", "Serrated vertical sync", (input & 0x01) != 0, 20, 1);
    }
}

// Bytes 21 and 22: the screen size, an aspect ratio, or nothing.
void screen_size_fields(Base& b, Section& s) {
    const std::uint8_t* e = b.e;
    const unsigned w = e[21], h = e[22];
    // Two nonzero bytes are a size in centimetres. If one is zero, EDID 1.4 uses the other for an
    // aspect ratio, while earlier revisions give it no meaning and get a warning. Two zeros mean
    // that no size is stated.
    if (w != 0 && h != 0) {
        s.integer("width", "Screen width", w, "cm", 21, 1);
        s.integer("height", "Screen height", h, "cm", 22, 1);
        // Pythagoras in centimetres, then inches: 52 by 29 cm gives 59.54 cm and so 23.4 in.
        // with_summary() repeats this formula and its rounding, so a change here belongs there
        // too.
        const double diagonal = std::sqrt(static_cast<double>(w * w + h * h)) / 2.54;
        Text text;
        append_decimal(text.str(), diagonal, 1);
        text << " in";
        s.field("diagonal", "Screen diagonal", round_places(diagonal, 1), "in", text, 21, 2);
    } else if (w != 0 || h != 0) {
        if (b.revision >= 4) {
            // The set byte holds the ratio times 100, less 99. A width byte of 79 gives 178 / 100
            // = 1.78 for landscape. The same 79 in the height byte gives 100 / 178, stored as
            // 0.562 and shown as "0.56:1 (portrait)".
            const double ratio = w != 0 ? (w + 99) / 100.0 : 100.0 / (h + 99);
            s.field("aspect_ratio", "Aspect ratio", round_places(ratio, 3), nullptr,
                    decimal(ratio, 2) + (w != 0 ? ":1 (landscape)" : ":1 (portrait)"), 21, 2);
        } else {
            s.field("screen_size", "Screen size", nullptr, nullptr, "incomplete (one of width and height is 0)", 21,
                    2);
            b.ctx.warning(0, 21, "Only one of the screen width and height bytes is set.");
        }
    } else {
        s.field("screen_size", "Screen size", nullptr, nullptr, "not given (a projector or a variable size)", 21, 2);
    }
}

// Byte 24: power management, colour formats or display type, and the feature flags.
void feature_fields(Base& b, Section& s) {
    const std::uint8_t* e = b.e;
    const unsigned f = e[24];
    std::vector<std::string> dpms;
    if (f & 0x80) dpms.emplace_back("standby");
    if (f & 0x40) dpms.emplace_back("suspend");
    if (f & 0x20) dpms.emplace_back("active off");
    s.list("power_management", "Power management (DPMS)", dpms, 24, 1);
    const unsigned kind = (f >> 3) & 0x03;
    // Bits 4 and 3 name colour formats for a digital display of EDID 1.4, and a display type for
    // analog inputs and for earlier revisions. With the byte 0x0A, code 1 reads as RGB with YCbCr
    // 4:4:4 in the first case and as "RGB colour" in the second.
    if (b.digital && b.revision >= 4) {
        static constexpr const char* FORMATS[] = {"RGB 4:4:4", "RGB 4:4:4, YCbCr 4:4:4", "RGB 4:4:4, YCbCr 4:2:2",
                                                  "RGB 4:4:4, YCbCr 4:4:4, YCbCr 4:2:2"};
        s.text("color_formats", "Colour formats", FORMATS[kind], 24, 1);
    } else {
        static constexpr const char* TYPES[] = {"monochrome or grayscale", "RGB colour", "non-RGB colour", "undefined"};
        s.text("display_type", "Display type", TYPES[kind], 24, 1);
    }
    s.flag("srgb_default", "sRGB is the default colour space", (f & 0x04) != 0, 24, 1);
    if (b.revision >= 4) {
        s.flag("preferred_timing_native", "Preferred timing is the native format and rate", (f & 0x02) != 0, 24, 1);
        s.flag("continuous_frequency", "Continuous frequency", (f & 0x01) != 0, 24, 1);
    } else {
        s.flag("preferred_timing", "First detailed timing is the preferred mode", (f & 0x02) != 0, 24, 1);
        s.flag("gtf_supported", "GTF timings supported", (f & 0x01) != 0, 24, 1);
        // The test is for exactly revision 3: EDID 1.3 demands the bit, and in 1.4 the same bit
        // says whether the preferred timing is the native one.
        if (b.revision == 3 && (f & 0x02) == 0)
            b.ctx.warning(0, 24, "EDID 1.3 requires the preferred-timing bit (byte 24 bit 1) to be set.");
    }
}

void basic_display_section(Base& b, Section& block) {
    const std::uint8_t* e = b.e;
    Section s("basic_display", "Basic display parameters", 20, 5,
              "How the display is connected and what it is like: digital or analog input, colour depth, screen "
              "size, gamma and power-saving support.");
    video_input_fields(b, s);
    screen_size_fields(b, s);
    // 255 is the mark for a gamma given elsewhere and must be caught first, or it would read as
    // 3.55. Other bytes are the gamma times 100, less 100: 120 gives 2.2.
    if (e[23] == 255) {
        s.field("gamma", "Gamma", nullptr, nullptr, "given in an extension block", 23, 1);
    } else {
        Text text;
        append_decimal(text.str(), (e[23] + 100) / 100.0, 2);
        s.field("gamma", "Gamma", round_places((e[23] + 100) / 100.0, 2), nullptr, text, 23, 1);
    }
    feature_fields(b, s);
    block.add(std::move(s));
}

void color_section(Base& b, Section& block) {
    const std::uint8_t* e = b.e;
    Section s("color", "Colour characteristics", 25, 10,
              "The chromaticity of the red, green and blue primaries and of the white point, as CIE 1931 x and y "
              "coordinates.");
    struct Coordinate {
        const char* key;
        const char* label;
        std::size_t high;
        std::size_t low_byte;
        unsigned shift;
    };
    // Each coordinate has ten bits: the upper eight in a byte of its own and the lower two in byte
    // 25 or 26, which four coordinates share. `shift` moves those two bits to the bottom.
    static constexpr Coordinate COORDS[] = {
        {"red_x", "Red x", 27, 25, 6},   {"red_y", "Red y", 28, 25, 4},     {"green_x", "Green x", 29, 25, 2},
        {"green_y", "Green y", 30, 25, 0}, {"blue_x", "Blue x", 31, 26, 6},  {"blue_y", "Blue y", 32, 26, 4},
        {"white_x", "White x", 33, 26, 2}, {"white_y", "White y", 34, 26, 0}};
    // The two shared bytes get fields of their own, because each coordinate below claims only its
    // high byte. Without these lines, fill_gaps() would list bytes 25 and 26 as unexplained.
    s.raw("low_bits_red_green", "Low bits of red and green", e + 25, 1, 25);
    s.raw("low_bits_blue_white", "Low bits of blue and white", e + 26, 1, 26);
    for (const Coordinate& c : COORDS) {
        // With a high byte of 163 and low bits 3, the number is 163 * 4 + 3 = 655, and 655 / 1024
        // gives 0.6396. The largest value, 1023 / 1024, is still below 1.
        const unsigned raw = (static_cast<unsigned>(e[c.high]) << 2) | ((e[c.low_byte] >> c.shift) & 0x03);
        const double value = raw / 1024.0;
        char text[16];  // "0.xxxx": the value is below 1
        *std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 4).ptr = '\0';
        s.field(c.key, c.label, round_places(value, 4), nullptr, text, c.high, 1);
    }
    block.add(std::move(s));
}

void established_section(Base& b, Section& block) {
    const std::uint8_t* e = b.e;
    Section s("established_timings", "Established timings", 35, 3,
              "Common VESA, IBM and Apple modes of the 1990s, one bit each.");
    for (std::size_t i = 0; i < 3; ++i) {
        std::array<std::string_view, 8> modes;
        std::size_t listed = 0;
        const unsigned bits = e[35 + i];
        // Byte 37 has one bit that stands for a table entry, the top one; its other seven are left
        // to the manufacturer. For bytes 35 and 36 all eight bits are looked up.
        const unsigned count = i < 2 ? 8 : 1;
        // Bits are read from the top, in table order: 0x20 in byte 35 is entry 2, and 0x80 in byte
        // 36 is entry 8. The top bit of byte 37 is entry 16.
        for (unsigned bit = 0; bit < count; ++bit)
            if (bits & (0x80u >> bit)) modes[listed++] = established_text(edid_tables::ESTABLISHED_I_II[i * 8 + bit]);
        static constexpr const char* KEYS[] = {"established_i", "established_ii", "manufacturer_timings"};
        static constexpr const char* LABELS[] = {"Established timings I", "Established timings II",
                                                 "Established timings (byte 37)"};
        // Declared outside the if because `modes` keeps a view of it. Inside, its text would be
        // gone before s.list() reads the view.
        Text manufacturer;
        if (i == 2 && (bits & 0x7F) != 0) {
            manufacturer << "manufacturer-specific bits " << hex_byte(bits & 0x7F);
            modes[listed++] = manufacturer;
        }
        s.list(KEYS[i], LABELS[i], std::span<const std::string_view>(modes.data(), listed), 35 + i, 1);
    }
    block.add(std::move(s));
}

void standard_section(Base& b, Section& block) {
    Section s("standard_timings", "Standard timings", 38, 16,
              "Up to eight further modes, each given by its width, aspect ratio and refresh rate in two bytes.");
    // Eight pairs from byte 38 on; the last starts at 52 and ends right before the first
    // descriptor slot at 54.
    for (std::size_t i = 0; i < 8; ++i)
        standard_timing_field(b, s, "standard_timing_" + std::to_string(i + 1),
                              "Standard timing " + std::to_string(i + 1), 38 + 2 * i, 0);
    block.add(std::move(s));
}

// Range limits (tag 0xFD).
void range_limits(Base& b, Section& s, const std::uint8_t* d, std::size_t o) {
    // Byte 4 carries the rate offsets from EDID 1.4 on. For earlier revisions it is taken as 0, so
    // a stray value there does not change the limits.
    const unsigned offsets = b.revision >= 4 ? d[4] : 0;
    // Rates above 255 do not fit a byte, so two bits per direction add 255. The upper bit of a
    // pair raises the maximum and both together raise the minimum too; the lower bit alone adds
    // nothing. Flags 0x08 with byte 8 at 45 give a maximum of 300 kHz and leave the minimum alone.
    const unsigned v_min = d[5] + ((offsets & 0x03) == 0x03 ? 255u : 0u);
    const unsigned v_max = d[6] + ((offsets & 0x02) ? 255u : 0u);
    const unsigned h_min = d[7] + ((offsets & 0x0C) == 0x0C ? 255u : 0u);
    const unsigned h_max = d[8] + ((offsets & 0x08) ? 255u : 0u);
    s.integer("vertical_min", "Minimum vertical rate", v_min, "Hz", o + 5, 1);
    s.integer("vertical_max", "Maximum vertical rate", v_max, "Hz", o + 6, 1);
    s.integer("horizontal_min", "Minimum horizontal rate", h_min, "kHz", o + 7, 1);
    s.integer("horizontal_max", "Maximum horizontal rate", h_max, "kHz", o + 8, 1);
    if (offsets != 0) s.raw("rate_offsets", "Rate offset flags (+255)", d + 4, 1, o + 4);
    s.integer("max_pixel_clock", "Maximum pixel clock", d[9] * 10, "MHz", o + 9, 1);
    if (v_min > v_max || h_min > h_max)
        b.ctx.warning(b.block, o + 5, "Range limits at byte " + std::to_string(o) + " have a minimum above the maximum.");
    const unsigned support = d[10];
    // Byte 10 decides how bytes 11 to 17 are laid out. Each case accounts for all seven, as
    // padding, fields or raw data, and a new case has to do so too if nothing is to be left to
    // fill_gaps().
    switch (support) {
        case 0x00:
            s.text("timing_support", "Timing formula", "default GTF", o + 10, 1);
            s.raw("padding", "Padding", d + 11, 7, o + 11);
            break;
        case 0x01:
            s.text("timing_support", "Timing formula", "none (range limits only)", o + 10, 1);
            s.raw("padding", "Padding", d + 11, 7, o + 11);
            break;
        case 0x02: {
            s.text("timing_support", "Timing formula", "secondary GTF curve", o + 10, 1);
            s.raw("reserved", "Reserved", d + 11, 1, o + 11);
            // Stored in steps of 2 kHz, so 40 means 80 kHz; C and J below are stored doubled and
            // therefore halved.
            s.integer("gtf_start_frequency", "Secondary curve start frequency", d[12] * 2, "kHz", o + 12, 1);
            s.number("gtf_c", "GTF C", d[13] / 2.0, nullptr, o + 13, 1);
            s.integer("gtf_m", "GTF M", le16(d + 14), nullptr, o + 14, 2);
            s.integer("gtf_k", "GTF K", d[16], nullptr, o + 16, 1);
            s.number("gtf_j", "GTF J", d[17] / 2.0, nullptr, o + 17, 1);
            break;
        }
        case 0x04: {
            s.text("timing_support", "Timing formula", "CVT", o + 10, 1);
            s.text("cvt_version", "CVT version", std::to_string(d[11] >> 4) + "." + std::to_string(d[11] & 0x0F),
                   o + 11, 1);
            // The upper six bits of byte 12 are quarter megahertz to subtract from the coarse
            // limit in byte 9. With 17 there and 6 here, 170 - 1.5 gives 168.5 MHz.
            s.number("cvt_max_pixel_clock", "Maximum pixel clock (precise)", d[9] * 10 - (d[12] >> 2) * 0.25, "MHz",
                     o + 12, 1, 2);
            // A ten-bit count of groups of 8 pixels, with its upper two bits at the bottom of byte
            // 12. Zero there and 240 in byte 13 give 1920 pixels. A count of 0 means no limit, not
            // a width of nothing.
            const unsigned max_pixels = (((d[12] & 0x03u) << 8) | d[13]) * 8u;
            s.field("cvt_max_active_pixels", "Maximum active pixels per line",
                    max_pixels != 0 ? Json(max_pixels) : Json(nullptr), "pixels",
                    max_pixels != 0 ? std::to_string(max_pixels) + " pixels" : "no limit", o + 12, 2);
            std::vector<std::string> aspects;
            static constexpr const char* ASPECTS[] = {"4:3", "16:9", "16:10", "5:4", "15:9"};
            for (unsigned i = 0; i < 5; ++i)
                if (d[14] & (0x80u >> i)) aspects.emplace_back(ASPECTS[i]);
            s.list("cvt_aspect_ratios", "Supported aspect ratios", aspects, o + 14, 1);
            const unsigned preferred = d[15] >> 5;
            // Three bits can name eight entries, but the table has five; 5 to 7 must not be used
            // as an index and are shown as reserved.
            s.text("cvt_preferred_aspect", "Preferred aspect ratio",
                   preferred < 5 ? ASPECTS[preferred] : "reserved value " + std::to_string(preferred), o + 15, 1);
            s.flag("cvt_reduced_blanking", "CVT reduced blanking", (d[15] & 0x10) != 0, o + 15, 1);
            s.flag("cvt_standard_blanking", "CVT standard blanking", (d[15] & 0x08) != 0, o + 15, 1);
            std::vector<std::string> scaling;
            static constexpr const char* SCALING[] = {"horizontal shrink", "horizontal stretch", "vertical shrink",
                                                      "vertical stretch"};
            for (unsigned i = 0; i < 4; ++i)
                if (d[16] & (0x80u >> i)) scaling.emplace_back(SCALING[i]);
            s.list("cvt_scaling", "Scaling", scaling, o + 16, 1);
            s.integer("cvt_preferred_refresh", "Preferred refresh rate", d[17], "Hz", o + 17, 1);
            break;
        }
        default:
            s.text("timing_support", "Timing formula", "reserved value " + hex_byte(support), o + 10, 1);
            s.raw("data", "Data (not decoded)", d + 11, 7, o + 11);
            b.ctx.warning(b.block, o + 10,
                          "Range limits at byte " + std::to_string(o) + " name a reserved timing formula " +
                              hex_byte(support) + ".");
            break;
    }
}

// One 3-byte CVT timing code at whole-EDID position `at`.
void cvt_code_field(Section& s, const std::string& key, const std::string& label, const std::uint8_t* c,
                    std::size_t at) {
    if (c[0] == 0 && c[1] == 0 && c[2] == 0) {
        s.field(key, label, nullptr, nullptr, "unused", at, 3);
        return;
    }
    // The twelve bits hold half the height, less one. For 1080 lines that is 539 = 0x21B: 1B in
    // the first byte and 2 in the top half of the second. Adding one and doubling gives 1080 back,
    // so a height is always even.
    const unsigned lines = ((((c[1] >> 4) & 0x0Fu) << 8) | c[0]) + 1u;
    const unsigned height = lines * 2;
    static constexpr unsigned AW[] = {4, 16, 16, 15};
    static constexpr unsigned AH[] = {3, 9, 10, 9};
    static constexpr const char* ASPECT[] = {"4:3", "16:9", "16:10", "15:9"};
    const unsigned a = (c[1] >> 2) & 0x03;
    // The width follows from the height and the aspect, rounded down to a multiple of 8. 1080 at
    // 16:9 gives 1920 exactly, while 1050 at 16:9 gives 1866 and is cut to 1864.
    const unsigned width = 8 * ((height * AW[a] / AH[a]) / 8);
    static constexpr unsigned RATES[] = {50, 60, 75, 85};
    // Bits 6 and 5 choose the preferred rate, and bits 4 to 0 list the supported ones. 0x28
    // prefers 60 Hz and supports 60 Hz. Nothing checks that the preferred rate is among the
    // supported.
    const unsigned preferred = RATES[(c[2] >> 5) & 0x03];
    std::vector<std::string> rates;
    static constexpr const char* RATE_NAMES[] = {"50 Hz", "60 Hz", "75 Hz", "85 Hz", "60 Hz reduced blanking"};
    for (unsigned bit = 0; bit < 5; ++bit)
        if (c[2] & (0x10u >> bit)) rates.emplace_back(RATE_NAMES[bit]);
    const auto timing = timing_members(width, height, preferred, ASPECT[a]);
    const std::array<Member, 5> members{timing[0], timing[1], timing[2], timing[3], Member{"rates", rates}};
    std::string text = std::to_string(width) + "x" + std::to_string(height) + " (" + ASPECT[a] + "), preferred " +
                       std::to_string(preferred) + " Hz";
    if (!rates.empty()) {
        text += "; supported: ";
        for (std::size_t r = 0; r < rates.size(); ++r) text += (r ? ", " : "") + rates[r];
    }
    s.field(key, label, std::span<const Member>(members), nullptr, text, at, 3);
}

void cvt_codes(Section& s, const std::uint8_t* d, std::size_t o) {
    s.integer("version", "Version", d[5], nullptr, o + 5, 1);
    // Four codes of three bytes fill bytes 6 to 17, up to the end of the slot. An unused code
    // still gets its field, so all twelve bytes are covered.
    for (std::size_t i = 0; i < 4; ++i)
        cvt_code_field(s, "cvt_" + std::to_string(i + 1), "CVT code " + std::to_string(i + 1), d + 6 + 3 * i,
                       o + 6 + 3 * i);
}

void established_iii(Section& s, const std::uint8_t* d, std::size_t o) {
    s.integer("version", "Version", d[5], nullptr, o + 5, 1);
    for (std::size_t i = 0; i < 6; ++i) {
        std::array<std::string_view, 8> found;
        std::size_t listed = 0;
        // The table for this descriptor goes on for 44 bits: five full bytes and the upper half of
        // the sixth. Reading the lower half too would run past the entries that those bits can
        // name.
        const unsigned count = i < 5 ? 8 : 4;
        for (unsigned bit = 0; bit < count; ++bit)
            if (d[6 + i] & (0x80u >> bit)) found[listed++] = established_text(edid_tables::ESTABLISHED_III[i * 8 + bit]);
        const std::span<const std::string_view> modes(found.data(), listed);
        s.list("byte_" + std::to_string(i + 1), "Established timings III, byte " + std::to_string(i + 1), modes,
               o + 6 + i, 1);
    }
    s.raw("reserved", "Reserved", d + 12, 6, o + 12);
}

// Two white points of five bytes each, at bytes 5 and 10 of the slot: an index, shared low bits,
// x, y and gamma. Index 0 marks an unused entry, whose other bytes are then not read.
void color_point(Section& s, const std::uint8_t* d, std::size_t o) {
    for (std::size_t i = 0; i < 2; ++i) {
        const std::uint8_t* p = d + 5 + 5 * i;
        const std::string n = std::to_string(i + 1);
        if (p[0] == 0) {
            s.field("white_point_" + n, "White point " + n, nullptr, nullptr, "unused", o + 5 + 5 * i, 5);
            continue;
        }
        // Ten bits as in the colour section, here with x in bits 3 and 2 of the shared byte and y
        // in bits 1 and 0. A shared byte of 0x04 with 80 for x and 84 for y gives 321 / 1024 =
        // 0.3135 and 336 / 1024 = 0.3281.
        const double x = ((static_cast<unsigned>(p[2]) << 2) | ((p[1] >> 2) & 0x03)) / 1024.0;
        const double y = ((static_cast<unsigned>(p[3]) << 2) | (p[1] & 0x03)) / 1024.0;
        Json value = Json::object();
        append_member(value, "index", p[0]);
        append_member(value, "x", round_places(x, 4));
        append_member(value, "y", round_places(y, 4));
        append_member(value, "gamma", p[4] == 255 ? Json(nullptr) : Json(round_places((p[4] + 100) / 100.0, 2)));
        char text[96];
        // The string made by decimal() is a temporary, but it lasts until the whole call is done,
        // so its c_str() is valid while snprintf reads it.
        std::snprintf(text, sizeof text, "index %u: x %.4f, y %.4f, gamma %s", p[0], x, y,
                      p[4] == 255 ? "not given" : decimal((p[4] + 100) / 100.0, 2).c_str());
        s.field("white_point_" + n, "White point " + n, std::move(value), nullptr, text, o + 5 + 5 * i, 5);
    }
    s.raw("padding", "Padding", d + 15, 3, o + 15);
}

// Tags up to 0x0F belong to the manufacturer, and the remaining unnamed ones are reserved.
// descriptor_fields() draws the same line when it decides whether to warn.
const char* descriptor_name(unsigned tag) {
    switch (tag) {
        case 0xFF: return "Serial number";
        case 0xFE: return "Text";
        case 0xFD: return "Range limits";
        case 0xFC: return "Display name";
        case 0xFB: return "White points";
        case 0xFA: return "Standard timings";
        case 0xF9: return "Colour management data";
        case 0xF8: return "CVT 3-byte timing codes";
        case 0xF7: return "Established timings III";
        case 0x10: return "Dummy descriptor";
        default: return tag <= 0x0F ? "Manufacturer-specified data" : "Reserved descriptor";
    }
}

// Below this clock an 18-byte slot holds no real mode (the lowest VESA and
// CTA timings run at 25 MHz); edid-decode draws the line at the same place.
constexpr std::uint64_t MIN_TIMING_CLOCK_HZ = 10000000;

}  // namespace

namespace {

// A slot whose clock field is nonzero: a detailed timing, or filler below 10 MHz.
SlotKind timing_slot(Context& ctx, std::size_t block, std::size_t o, const SlotTitles& titles, Section& parent,
                     std::string* mode_out) {
    // The caller has made sure that the first two bytes are not both zero. detailed_timing() and
    // detailed_timing_section() therefore return a value for this slot, and both are used below
    // without a check.
    const std::uint8_t* d = ctx.data + o;
    const std::string_view n = titles.slot;
    const auto t = detailed_timing(d);
    // The clock is stored in steps of 10 kHz, so a stored 999 is 9.99 MHz and is refused, while
    // 1000 is accepted. A refused slot is reported as unused and leaves `mode_out` alone, so it
    // cannot become the preferred mode.
    if (t->clock_hz < MIN_TIMING_CLOCK_HZ) {
        // Filler such as 00 01 01 ... 01 00 reads as a 1x1 mode at 2.56 MHz.
        Text title;
        title << n << ": invalid detailed timing";
        Section s("invalid_timing", title, o, DESCRIPTOR, nullptr);
        s.number("pixel_clock", "Pixel clock", static_cast<double>(t->clock_hz) / 1e6, "MHz", o, 2);
        s.raw("data", "Data (not decoded)", d + 2, DESCRIPTOR - 2, o + 2);
        ctx.warning(block, o, "Detailed timing at byte " + std::to_string(o) + " has a pixel clock of " +
                                  with_unit(static_cast<double>(t->clock_hz) / 1e6, "MHz", 2) +
                                  ", below 10 MHz; its bytes are taken as invalid data, not as a timing.");
        parent.add(std::move(s));
        return SlotKind::unused;
    }
    auto s = detailed_timing_section(d, o, titles.timing, mode_out);
    // A picture without width or height is an error, and sync pulses that do not fit the blanking
    // are a warning. In both cases the timing is still added, so that the reader can see the
    // numbers behind the message.
    if (t->h_active == 0 || t->v_active == 0)
        ctx.error(block, o, "Detailed timing at byte " + std::to_string(o) + " has zero active dimensions.");
    if (t->h_front + t->h_sync > t->h_blank || t->v_front + t->v_sync > t->v_blank)
        ctx.warning(block, o, "Detailed timing at byte " + std::to_string(o) +
                                  " has front porch and sync wider than its blanking.");
    parent.add(std::move(*s));
    return SlotKind::timing;
}

// The fields of a display descriptor of type `tag` (bytes 5 to 17).
void descriptor_fields(Context& ctx, std::size_t block, std::size_t o, unsigned tag, Section& s) {
    const std::uint8_t* e = ctx.data;
    // Revision and input type come from the base block, even for a descriptor in an extension.
    // `block` is the block that holds the descriptor, so that warnings point to the right place.
    Base b{ctx, e, e[19], (e[20] & 0x80) != 0, block};
    const std::uint8_t* d = e + o;
    switch (tag) {
        case 0xFF: s.text("serial_text", "Serial number text", descriptor_text(d), o + 5, 13); break;
        case 0xFE: s.text("text", "Text", descriptor_text(d), o + 5, 13); break;
        case 0xFC: s.text("name", "Display name", descriptor_text(d), o + 5, 13); break;
        case 0xFD: range_limits(b, s, d, o); break;
        case 0xFB: color_point(s, d, o); break;
        case 0xFA:
            // Six pairs fill bytes 5 to 16. Byte 17 is left over and is listed as padding, so that
            // the slot is covered in full.
            for (std::size_t i = 0; i < 6; ++i)
                standard_timing_field(b, s, "standard_timing_" + std::to_string(i + 1),
                                      "Standard timing " + std::to_string(i + 1), o + 5 + 2 * i, block);
            s.raw("padding", "Padding", d + 17, 1, o + 17);
            break;
        case 0xF8: cvt_codes(s, d, o); break;
        case 0xF7: established_iii(s, d, o); break;
        case 0xF9:
            s.integer("version", "Version", d[5], nullptr, o + 5, 1);
            s.raw("data", "Colour management coefficients", d + 6, 12, o + 6);
            break;
        case 0x10: s.raw("data", "Data", d + 5, 13, o + 5); break;
        default:
            s.raw("data", "Data", d + 5, 13, o + 5);
            if (tag > 0x0F)
                ctx.warning(block, o + 3, "Descriptor at byte " + std::to_string(o) + " has the reserved type " +
                                              hex_byte(tag) + ".");
            break;
    }
}

}  // namespace

// Sorts an 18-byte slot into one of its kinds, adds a section for it to `parent` in every case,
// and tells the caller what it was. The order of the tests matters: filler bytes first, as they
// would pass for a clock, then timings, and what starts with two zero bytes is a display
// descriptor.
SlotKind descriptor_slot(Context& ctx, std::size_t block, std::size_t o, const SlotTitles& titles, Section& parent,
                         std::string* mode_out) {
    const std::uint8_t* d = ctx.data + o;
    const std::string_view n = titles.slot;
    // All 18 bytes must be 0x01. A slot that differs in a single byte goes on to timing_slot(),
    // where its low clock usually has it refused as well.
    if (std::all_of(d, d + DESCRIPTOR, [](std::uint8_t x) { return x == 0x01; })) {
        // Some early EDIDs fill unused slots with 0x01, which would read as a 1x1 timing.
        Text title;
        title << n << ": unused (filled with 0x01)";
        Section s("unused_descriptor", title, o, DESCRIPTOR, nullptr);
        s.raw("data", "Data", d, DESCRIPTOR, o);
        ctx.warning(block, o, "Descriptor slot at byte " + std::to_string(o) +
                                  " is filled with 0x01 bytes; it is taken as unused, not as a timing.");
        parent.add(std::move(s));
        return SlotKind::unused;
    }
    if (d[0] != 0 || d[1] != 0) return timing_slot(ctx, block, o, titles, parent, mode_out);
    const unsigned tag = d[3];
    Text title;
    title << n << ": " << descriptor_name(tag);
    Section s("display_descriptor", title, o, DESCRIPTOR,
              "A display descriptor: a name, a serial number, range limits or further timings in 18 bytes.");
    // Bytes 0 to 4: three zero bytes, the type, and a zero (or, in range limits, the rate offsets).
    Text type;
    type << hex_byte(tag) << " (" << descriptor_name(tag) << ')';
    // The field spans bytes 0 to 4, so the zero bytes around the tag count as explained and do not
    // show up as gaps.
    s.field("tag", "Descriptor type", tag, nullptr, type, o, 5);
    // The tag has already gone into title and type text by now, but with byte 2 set it cannot be
    // relied on. The contents are therefore shown raw instead of being decoded by the tag.
    if (d[2] != 0) {
        ctx.warning(block, o + 2,
                    "Descriptor at byte " + std::to_string(o) + " has a nonzero byte 2 and is not a valid display "
                    "descriptor.");
        // Cuts the title back to the slot's name before the new ending is added: "Descriptor 2:
        // Range limits" becomes "Descriptor 2: invalid". The section holds its own copy of the
        // title, so it has to be set again.
        title.str().resize(n.size());
        title << ": invalid";
        s.set_title(title);
        s.raw("data", "Data", d, DESCRIPTOR, o);
        parent.add(std::move(s));
        return SlotKind::descriptor;
    }
    descriptor_fields(ctx, block, o, tag, s);
    parent.add(std::move(s));
    return SlotKind::descriptor;
}

namespace {

void base_descriptor_slot(Context& ctx, const std::uint8_t* e, Section& block, std::size_t index,
                          std::string* preferred_mode) {
    Text n;
    n << "Descriptor " << index + 1;
    // Only the first slot can hold the preferred timing, and only if byte 24 says so in bit 1.
    const bool preferred = index == 0 && (e[24] & 0x02) != 0;
    Text timing;
    timing << n << ": detailed timing" << (preferred ? " (preferred)" : "");
    const SlotTitles titles{n, timing};
    Text mode;
    // descriptor_slot() stands first in the condition because it has to run for every slot: it is
    // what adds the slot's section. Behind `preferred`, it would be skipped for the other slots
    // and they would be missing from the report.
    if (descriptor_slot(ctx, 0, DESCRIPTOR_SLOTS[index], titles, block, &mode.str()) == SlotKind::timing &&
        preferred && preferred_mode != nullptr)
        preferred_mode->assign(mode);
}

// Decodes the first 128 bytes, which must all be present. The sections are added in byte order,
// which is also their order in the report. `preferred_mode` is written only if the first slot
// holds a preferred timing, so the caller should pass it in empty.
Section base_block(Context& ctx, std::string* preferred_mode) {
    const std::uint8_t* e = ctx.data;
    Base b{ctx, e, e[19], (e[20] & 0x80) != 0};
    Section block("base", "Block 0: base EDID", 0, BLOCK,
                  "The first 128 bytes, which every EDID has: identity, basic parameters, colour, timings and "
                  "descriptors.");
    Section header("header", "Header", 0, 8, "Eight fixed bytes that mark the start of an EDID.");
    // A wrong header is only described here. The error for it comes from start_report(), and the
    // block is decoded in spite of it.
    const bool header_ok = std::equal(HEADER.begin(), HEADER.end(), e);
    Text hex, text;
    for (std::size_t i = 0; i < 8; ++i) hex << HEX_DIGITS[e[i] >> 4] << HEX_DIGITS[e[i] & 0x0F];
    text << (header_ok ? "valid (" : "invalid: expected ") << HEADER_TEXT << (header_ok ? ")" : "");
    header.field("header", "Header", std::string_view(hex), nullptr, text, 0, 8);
    block.add(std::move(header));
    vendor_section(b, block);
    version_section(b, block);
    basic_display_section(b, block);
    color_section(b, block);
    established_section(b, block);
    standard_section(b, block);
    for (std::size_t i = 0; i < 4; ++i) base_descriptor_slot(ctx, e, block, i, preferred_mode);
    Section count("extension_count", "Extension count", 126, 1, "How many extension blocks follow the base block.");
    count.integer("extension_count", "Extension blocks", e[126], nullptr, 126, 1);
    block.add(std::move(count));
    checksum_field(ctx, block, 0);
    return block;
}

// Only the first byte is read, so block_map() may pass a one-byte array holding nothing but a tag.
const char* block_type_name(const std::uint8_t* b) {
    switch (b[0]) {
        case 0x02: return "CTA-861 extension";
        case 0x10: return "Video timing block extension (VTB-EXT)";
        case 0x40: return "Display information extension (DI-EXT)";
        case 0x50: return "Localized string extension (LS-EXT)";
        case 0x60: return "Digital packet video link extension (DPVL-EXT)";
        case 0x70: return "DisplayID extension";
        case 0xF0: return "Block map";
        case 0xFF: return "Manufacturer-specific extension";
        default: return "Unknown extension";
    }
}

Section block_map(Context& ctx, std::size_t block) {
    const std::uint8_t* b = ctx.data + block * BLOCK;
    const std::size_t o = block * BLOCK;
    Section s("block_map", "Block " + std::to_string(block) + ": block map", o, BLOCK,
              "A list of the tags of the extension blocks that follow, used by EDIDs with more than one "
              "extension.");
    s.field("tag", "Block tag", b[0], nullptr, hex_byte(b[0]) + " (block map)", o, 1);
    Json tags = Json::array();
    for (std::size_t i = 1; i < 127; ++i)
        if (b[i] != 0) tags.push_back(b[i]);
    // The count is taken before `tags` is moved into the call below. Arguments have no fixed order
    // of evaluation, so asking for the size inside the call could find an emptied list.
    const std::size_t listed = tags.size();
    s.field("entries", "Tags of the blocks that follow", std::move(tags), nullptr,
            std::to_string(listed) + " blocks listed", o + 1, 126);
    // Byte i describes the block i places after the map: in a map at block 1, byte 1 stands for
    // block 2. Zero entries name no block and get no field of their own. Byte 127 is the checksum,
    // so the loop ends at 126.
    for (std::size_t i = 1; i < 127; ++i) {
        if (b[i] == 0) continue;
        const std::uint8_t tag[1] = {b[i]};
        s.field("entry_" + std::to_string(i), "Block " + std::to_string(block + i), b[i], nullptr,
                hex_byte(b[i]) + " (" + block_type_name(tag) + ")", o + i, 1);
    }
    checksum_field(ctx, s, block);
    return s;
}

// Video timing block extension: counts of detailed timings, CVT codes and
// standard timings, then the timings themselves.
Section vtb_block(Context& ctx, std::size_t block) {
    const std::uint8_t* b = ctx.data + block * BLOCK;
    const std::size_t o = block * BLOCK;
    Section s("vtb", "Block " + std::to_string(block) + ": video timing block extension", o, BLOCK,
              "Further timings for the base block: detailed timings, CVT codes and standard timings.");
    s.field("tag", "Block tag", b[0], nullptr, "0x10 (video timing block)", o, 1);
    s.integer("version", "Version", b[1], nullptr, o + 1, 1);
    const unsigned dtds = b[2], cvts = b[3], standards = b[4];
    s.integer("detailed_timing_count", "Detailed timings", dtds, nullptr, o + 2, 1);
    s.integer("cvt_count", "CVT codes", cvts, nullptr, o + 3, 1);
    s.integer("standard_timing_count", "Standard timings", standards, nullptr, o + 4, 1);
    // The five leading bytes and the lists must end before the checksum at 127. Six detailed
    // timings, four CVT codes and one standard timing take 5 + 108 + 12 + 2 = 127 and just fit.
    // One more entry is an error, and then none of the lists is decoded, since the counts cannot
    // be relied on.
    const std::size_t needed = 5 + dtds * DESCRIPTOR + cvts * 3u + standards * 2u;
    if (needed > 127) {
        ctx.error(block, o + 2, "Video timing block " + std::to_string(block) + " lists more timings than it holds.");
        s.raw("data", "Data (not decoded)", b + 5, 122, o + 5);
    } else {
        std::size_t pos = 5;
        // `pos` runs through all three lists, as each begins where the previous one ends. It is
        // advanced for empty slots too; otherwise everything behind one would be read from the
        // wrong place.
        for (unsigned i = 0; i < dtds; ++i, pos += DESCRIPTOR) {
            if (auto t = detailed_timing_section(b + pos, o + pos, "Detailed timing " + std::to_string(i + 1))) {
                s.add(std::move(*t));
            } else {
                Section unused("unused_slot", "Empty timing slot", o + pos, DESCRIPTOR, nullptr);
                unused.raw("data", "Data", b + pos, DESCRIPTOR, o + pos);
                s.add(std::move(unused));
            }
        }
        if (cvts != 0) {
            Section c("cvt_codes", "CVT codes", o + pos, cvts * 3u, nullptr);
            for (unsigned i = 0; i < cvts; ++i, pos += 3)
                cvt_code_field(c, "cvt_" + std::to_string(i + 1), "CVT code " + std::to_string(i + 1), b + pos, o + pos);
            s.add(std::move(c));
        }
        if (standards != 0) {
            Section st("standard_timings", "Standard timings", o + pos, standards * 2u, nullptr);
            // The standard timings here follow the base block's revision, which decides whether
            // aspect code 0 is 1:1 or 16:10.
            Base base{ctx, ctx.data, ctx.data[19], (ctx.data[20] & 0x80) != 0};
            for (unsigned i = 0; i < standards; ++i, pos += 2)
                standard_timing_field(base, st, "standard_timing_" + std::to_string(i + 1),
                                      "Standard timing " + std::to_string(i + 1), o + pos, block);
            s.add(std::move(st));
        }
        // What lies between the last list and the checksum. When the lists end exactly at 127
        // there is nothing to show.
        if (pos < 127) s.raw("unused", "Unused bytes", b + pos, 127 - pos, o + pos);
    }
    checksum_field(ctx, s, block);
    return s;
}

Section unknown_block(Context& ctx, std::size_t block) {
    const std::uint8_t* b = ctx.data + block * BLOCK;
    const std::size_t o = block * BLOCK;
    const char* name = block_type_name(b);
    Section s("unknown", "Block " + std::to_string(block) + ": " + name, o, BLOCK,
              "An extension block of a kind this report does not decode; its bytes are shown as they are.");
    s.field("tag", "Block tag", b[0], nullptr, hex_byte(b[0]), o, 1);
    s.integer("revision", "Revision", b[1], nullptr, o + 1, 1);
    // Bytes 2 to 126. Together with tag, revision and checksum this covers the block, so
    // fill_gaps() finds nothing to add.
    s.raw("data", "Data (not decoded)", b + 2, 125, o + 2);
    if (std::equal(HEADER.begin(), HEADER.end(), b))
        ctx.warning(block, o, "Block " + std::to_string(block) + " begins with the EDID header: it looks like a "
                              "second copy of a base block, not an extension.");
    else
        ctx.warning(block, o, "Extension block " + std::to_string(block) + " (tag " + hex_byte(b[0]) +
                                  ") is of a kind this report does not decode.");
    checksum_field(ctx, s, block);
    return s;
}

std::string block_heading(const Json& block) {
    const Json* title = find_member(block, "title");
    return title != nullptr && title->is_string() ? title->get<std::string>() : "";
}

// The summary's members, from the base block's bytes, handed to `use` as one
// object value (the tree takes it, the text is written from it).
template <typename Use>
void with_summary(const Context& ctx, std::span<const std::string> titles, std::string_view preferred_mode,
                  Use&& use) {
    // `use` is called once, before this function returns. The value it receives refers to texts
    // that are local here, so it must be taken or written at once and not kept. has_error is read
    // at this point, hence the call belongs after the last block.
    const std::uint8_t* e = ctx.data;
    // Without a whole base block there are no bytes to read. The members are the same and in the
    // same order as in the full summary below, so a reader of the report finds every key; a member
    // added to one list belongs in the other.
    if (ctx.size < BLOCK) {
        use(Value{{"manufacturer", nullptr},
                  {"manufacturer_name", nullptr},
                  {"product_code", nullptr},
                  {"serial_number", nullptr},
                  {"serial_text", nullptr},
                  {"name", nullptr},
                  {"manufactured", nullptr},
                  {"edid_version", nullptr},
                  {"screen_size", nullptr},
                  {"diagonal_in", nullptr},
                  {"preferred_timing", nullptr},
                  {"extensions", std::span<const std::string_view>()},
                  {"valid", !ctx.has_error}});
        return;
    }
    const Manufacturer m = manufacturer(e[8], e[9]);
    const std::string_view letters(m.letters, 3);
    const std::string_view name = m.valid ? ctx.names->name_of(letters) : std::string_view();
    const std::uint32_t serial = le32(e + 12);
    std::optional<std::string> serial_text;
    std::optional<std::string> display_name;
    // Goes through all four slots and overwrites earlier finds, so the last text that is not empty
    // wins when a tag is repeated. Empty texts are skipped and stay null in the summary.
    for (const std::size_t slot : DESCRIPTOR_SLOTS) {
        const std::uint8_t* d = e + slot;
        if (d[0] != 0 || d[1] != 0 || d[2] != 0) continue;
        if (d[3] != 0xFF && d[3] != 0xFC) continue;
        std::string text = descriptor_text(d);
        if (text.empty()) continue;
        (d[3] == 0xFF ? serial_text : display_name) = std::move(text);
    }
    const unsigned week = e[16];
    const unsigned year = e[17] + 1990u;
    Text made;
    // For year byte 30: week 12 gives "week 12 of 2020", and week 255 under EDID 1.4 gives "model
    // year 2020". Week 0, weeks 54 to 254, and 255 under an older revision give just "2020".
    if (week == 255 && e[19] >= 4)
        made << "model year " << year;
    else if (week >= 1 && week <= 53)
        made << "week " << week << " of " << year;
    else
        made << year;
    Text version;
    version << e[18] << '.' << e[19];
    const bool sized = e[21] != 0 && e[22] != 0;
    Text size;
    if (sized) size << e[21] << " x " << e[22] << " cm";
    thread_local std::vector<std::string_view> extensions;
    extensions.clear();
    // Starts at 1 because the first title is the base block's. The part behind ": " is what names
    // the extension: "Block 1: block map" is listed as "block map". A title without that mark is
    // listed whole.
    for (std::size_t i = 1; i < titles.size(); ++i) {
        const std::string_view title = titles[i];
        const std::size_t colon = title.find(": ");
        extensions.push_back(colon == std::string_view::npos ? title : title.substr(colon + 2));
    }
    const auto text_or_null = [](const std::optional<std::string>& text) {
        return text ? Value(*text) : Value(nullptr);
    };
    use(Value{{"manufacturer", letters},
              {"manufacturer_name", !name.empty() ? Value(name) : Value(nullptr)},
              {"product_code", le16(e + 10)},
              {"serial_number", serial != 0 ? Value(serial) : Value(nullptr)},
              {"serial_text", text_or_null(serial_text)},
              {"name", text_or_null(display_name)},
              {"manufactured", std::string_view(made)},
              {"edid_version", std::string_view(version)},
              {"screen_size", sized ? Value(std::string_view(size)) : Value(nullptr)},
              {"diagonal_in",
               sized ? Value(round_places(std::sqrt(static_cast<double>(e[21] * e[21] + e[22] * e[22])) / 2.54, 1))
                     : Value(nullptr)},
              {"preferred_timing", preferred_mode.empty() ? Value(nullptr) : Value(preferred_mode)},
              {"extensions", std::span<const std::string_view>(extensions)},
              {"valid", !ctx.has_error}});
}

// Writes one section and, through recursion, its children, each level two blanks further in. It
// reads the finished tree, not Section objects, and takes missing or wrongly typed members as
// absent instead of failing.
void render(std::string& out, const Json& section, int depth) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    out += indent;
    out += printable_text(block_heading(section));
    const Json* offset = find_member(section, "offset");
    const Json* length = find_member(section, "length");
    if (depth == 0 && offset != nullptr && length != nullptr && offset->is_number() && length->is_number()) {
        const auto first = offset->get<std::size_t>();
        // The range shown includes its last byte, hence the -1: offset 128 with length 128 reads
        // "bytes 128-255". Only the top level, the blocks, shows it.
        out += " (bytes " + std::to_string(first) + "-" + std::to_string(first + length->get<std::size_t>() - 1) + ")";
    }
    out += '\n';
    if (const Json* fields = find_member(section, "fields"); fields != nullptr && fields->is_object()) {
        for (const auto& [key, field] : fields->items()) {
            (void)key;
            out += indent + "  ";
            out += printable_text(get_text(field, "label").value_or(""));
            out += ": ";
            out += printable_text(get_text(field, "text").value_or(""));
            out += '\n';
        }
    }
    if (const Json* children = find_member(section, "sections"); children != nullptr && children->is_array())
        for (const Json& child : *children) render(out, child, depth + 1);
}

}  // namespace
}  // namespace edid_report_detail

using namespace edid_report_detail;

// Reads lines of three capital letters, a tab and a name, and skips all others. The result must
// end up sorted by id with each id once, because name_of() searches by halving. Entries hold
// positions in `text_` instead of pointers, so they stay right when the object is copied or moved.
PnpNames PnpNames::parse(std::string_view text) {
    PnpNames out;
    out.text_.assign(text.substr(0, MAX_PNP_IDS_BYTES));
    const std::string_view all = out.text_;
    std::size_t pos = 0;
    bool sorted = true;
    while (pos < all.size()) {
        std::size_t end = all.find('\n', pos);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(pos, end - pos);
        const std::size_t start = pos;
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Three letters, the tab and at least one character of name make 5. The size test comes
        // first, so line[3] exists when it is read.
        if (line.size() < 5 || line[3] != '\t') continue;
        if (!std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= 'A' && c <= 'Z'; })) continue;
        std::string_view name = line.substr(4);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        // Names longer than this are not names.
        if (name.empty() || name.size() > 256) continue;
        // The name begins 4 characters after the line's start, and its length is taken after
        // trailing blanks are gone. A first line "ABC", tab, "Name" gives offset 4 and length 4.
        Entry entry{{line[0], line[1], line[2]}, static_cast<std::uint32_t>(start + 4),
                    static_cast<std::uint32_t>(name.size())};
        // Comparing with the last kept entry is enough for a sorted file: repeats are then
        // neighbours and are dropped here. An id smaller than its predecessor shows that the file
        // is not sorted, and the sort below becomes necessary.
        if (!out.names_.empty()) {
            const int order = std::memcmp(out.names_.back().id, entry.id, 3);
            if (order == 0) continue;  // the first entry of a repeated id wins
            if (order > 0) sorted = false;
        }
        out.names_.push_back(entry);
    }
    if (!sorted) {
        const auto less = [](const Entry& a, const Entry& b) { return std::memcmp(a.id, b.id, 3) < 0; };
        // The sort must be stable: entries with the same id keep their order in the file, and
        // std::unique keeps the first of them. That is the same rule as for neighbours above.
        std::stable_sort(out.names_.begin(), out.names_.end(), less);
        out.names_.erase(std::unique(out.names_.begin(), out.names_.end(),
                                     [](const Entry& a, const Entry& b) { return std::memcmp(a.id, b.id, 3) == 0; }),
                         out.names_.end());
    }
    return out;
}

// A file that cannot be opened gives an empty list, not an error; lookups then find nothing and
// the report says that the name is not in the list.
PnpNames PnpNames::load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text;
    char buffer[64 * 1024];
    // The last read usually stops short and ends the loop, but gcount() still tells how much
    // arrived, so that part is kept. The text can pass the limit by less than one buffer, which
    // the resize below cuts off.
    while (in && text.size() < MAX_PNP_IDS_BYTES) {
        in.read(buffer, sizeof buffer);
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (text.size() > MAX_PNP_IDS_BYTES) text.resize(MAX_PNP_IDS_BYTES);
    return parse(text);
}

const PnpNames& PnpNames::installed() {
    // Loaded at the first call and shared from then on; the language makes this initialisation
    // happen once, even with several threads. Later changes to the file are not noticed while the
    // process runs.
    static const PnpNames names = load(PNP_IDS_PATH);
    return names;
}

std::optional<std::string> PnpNames::find(std::string_view id) const {
    const std::string_view name = name_of(id);
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

// The view points into `text_` and is good only as long as this object lives unchanged. An empty
// view means not found; this is unambiguous because parse() keeps no entry with an empty name.
// find() is the variant that returns a copy.
std::string_view PnpNames::name_of(std::string_view id) const {
    if (id.size() != 3) return {};
    const auto it = std::lower_bound(names_.begin(), names_.end(), id, [](const Entry& entry, std::string_view value) {
        return std::string_view(entry.id, 3) < value;
    });
    if (it == names_.end() || std::string_view(it->id, 3) != id) return {};
    return std::string_view(text_).substr(it->offset, it->length);
}

namespace {

// The block titles of a report, for the summary's list of extensions; the
// texts keep their room for the next report when the list is reused.
class BlockTitles {
public:
    // `count_` is the number of titles in use, and strings beyond it are left over from an earlier
    // report and are overwritten. A span from all() must not be held across this call, as growing
    // the vector moves the strings.
    void add(std::string_view title) {
        if (count_ == texts_.size()) texts_.emplace_back();
        texts_[count_++].assign(title);
    }
    void clear() { count_ = 0; }
    std::span<const std::string> all() const { return {texts_.data(), count_}; }

private:
    std::vector<std::string> texts_;
    std::size_t count_ = 0;
};

// The context of a report, with the problems of the EDID's length and header.
Context start_report(const std::uint8_t* data, std::size_t size, const EdidReportOptions& options) {
    // Gathers the problems that can be seen before any block is decoded. None of them stops the
    // report: what can be read is still read, and `has_error` makes the summary say that the EDID
    // is not valid.
    Context ctx;
    ctx.data = data;
    // A null pointer counts as no bytes, whatever size was given. All later reads depend on
    // ctx.size, so this keeps them from touching the pointer.
    ctx.size = data != nullptr ? size : 0;
    ctx.names = options.names != nullptr ? options.names : &PnpNames::installed();
    const std::size_t n = ctx.size;
    if (n == 0) ctx.problem(true, std::nullopt, std::nullopt, "No EDID bytes are available.");
    if (n > MAX_EDID_BYTES)
        ctx.problem(true, std::nullopt, MAX_EDID_BYTES,
                    "EDID has " + std::to_string(n) + " bytes, more than the " + std::to_string(MAX_EDID_BYTES) +
                        " its extension count can declare; only the first 256 blocks are read.");
    // An EDID of 100 bytes is reported as truncated. One of 300 bytes leaves 300 % 128 = 44 over,
    // so the problem points at byte 256, where the unread rest begins. Zero bytes were dealt with
    // above and match neither test.
    if (n != 0 && n < BLOCK)
        ctx.problem(true, std::nullopt, std::nullopt,
                    "Base EDID block is truncated: expected 128 bytes, received " + std::to_string(n) + ".");
    else if (n % BLOCK != 0)
        ctx.problem(true, std::nullopt, n - n % BLOCK,
                    "EDID length " + std::to_string(n) + " is not a multiple of 128 bytes; the last " +
                        std::to_string(n % BLOCK) + " bytes are not read.");
    // The size is tested first, since comparing the header reads eight bytes.
    if (n != 0 && (n < HEADER.size() || !std::equal(HEADER.begin(), HEADER.end(), data)))
        ctx.problem(true, 0, 0, "Base EDID header is invalid.");
    return ctx;
}

// Reads every whole block in order and hands each finished section to
// `put(section, block, tag)`; keeps the block titles for the summary.
template <typename Put>
void read_blocks(Context& ctx, std::string& preferred_mode, BlockTitles& titles, Put&& put) {
    const std::uint8_t* data = ctx.data;
    const std::size_t n = ctx.size;
    // Only whole blocks that were really supplied are read, up to the maximum. The extension count
    // in byte 126 does not steer the loop; it is merely compared with the size below.
    const std::size_t whole = std::min(n / BLOCK, MAX_EDID_BYTES / BLOCK);
    if (whole >= 1) {
        Section base = base_block(ctx, &preferred_mode);
        // The gaps are filled after decoding and before put(), which takes the section's contents
        // away. For the same reason the title is copied first.
        base.fill_gaps(data);
        titles.add(base.title());
        put(base, 0, std::nullopt);
        // The count excludes the base block, hence + 1: a count of 1 declares 256 bytes. Any other
        // size is an error, be it too small or too large.
        const std::size_t declared = (static_cast<std::size_t>(data[126]) + 1) * BLOCK;
        if (declared != n)
            ctx.problem(true, 0, 126,
                        "Extension count declares " + std::to_string(declared) + " bytes; " + std::to_string(n) +
                            " bytes were supplied.");
    }
    for (std::size_t block = 1; block < whole; ++block) {
        const std::uint8_t tag = data[block * BLOCK];
        // The tag byte alone picks the decoder. Whatever has no decoder goes to unknown_block(),
        // so each block ends up in the report and block numbers have no holes.
        Section s = tag == 0x02   ? cta_block(ctx, block)
                    : tag == 0x70 ? displayid_block(ctx, block)
                    : tag == 0xF0 ? block_map(ctx, block)
                    : tag == 0x10 ? vtb_block(ctx, block)
                                  : unknown_block(ctx, block);
        s.fill_gaps(data);
        titles.add(s.title());
        put(s, block, tag);
    }
}

}  // namespace

Json edid_report(const std::uint8_t* data, std::size_t size, const EdidReportOptions& options) {
    // Builds the report as a tree. The blocks are read before the summary is made, because the
    // summary needs their titles, the preferred mode and the final has_error. The members are then
    // put in place in the order that append_edid_report_json() writes.
    Context ctx = start_report(data, size, options);
    Json blocks = Json::array();
    std::string preferred_mode;
    BlockTitles titles;
    read_blocks(ctx, preferred_mode, titles, [&](Section& s, std::size_t block, std::optional<unsigned> tag) {
        blocks.push_back(s.take_block(block, tag));
    });
    Json summary;
    with_summary(ctx, titles.all(), preferred_mode, [&](Value value) { summary = value.take(); });
    Json out = Json::object();
    reserve_members(out, 7);
    append_member(out, "format", "corvane-edid-report");
    append_member(out, "version", 1);
    append_member(out, "byte_length", ctx.size);
    append_member(out, "block_count", ctx.size / BLOCK);
    append_member(out, "summary", std::move(summary));
    append_member(out, "blocks", std::move(blocks));
    append_member(out, "problems", std::move(ctx.problems));
    return out;
}

void append_edid_report_json(std::string& out, const std::uint8_t* data, std::size_t size,
                             const EdidReportOptions& options) {
    // Has to stand before the first section is made and last until the last one is written,
    // because a section takes its form from this guard when it is constructed.
    const TextSections as_text;
    Context ctx = start_report(data, size, options);
    // The summary comes first in the text but is known only after the
    // blocks, which are kept as sections until it is written.
    std::vector<std::pair<Section, std::optional<unsigned>>> blocks;
    blocks.reserve(std::min(ctx.size / BLOCK, MAX_EDID_BYTES / BLOCK));
    // Kept per thread so that their room is reused for the next report. They still hold the
    // previous report's contents and must be cleared, or an EDID without a preferred timing would
    // show the one before it.
    thread_local std::string preferred_mode;
    preferred_mode.clear();
    thread_local BlockTitles titles;
    titles.clear();
    read_blocks(ctx, preferred_mode, titles, [&](Section& s, std::size_t, std::optional<unsigned> tag) {
        blocks.emplace_back(std::move(s), tag);
    });
    // The format name and version are written by hand here and must match those in edid_report(),
    // as must the order of the members that follow.
    out += "{\"format\": \"corvane-edid-report\", \"version\": 1, \"byte_length\": ";
    append_json_number(out, ctx.size);
    out += ", \"block_count\": ";
    append_json_number(out, ctx.size / BLOCK);
    out += ", \"summary\": ";
    with_summary(ctx, titles.all(), preferred_mode, [&](const Value& value) { value.append_text(out); });
    out += ", \"blocks\": [";
    // read_blocks() delivers the blocks in order from 0, so the place in the vector is the block
    // number. Only the tag had to be kept beside the section.
    for (std::size_t block = 0; block < blocks.size(); ++block) {
        if (block != 0) out += ", ";
        blocks[block].first.take_block_text(out, block, blocks[block].second);
    }
    out += "], \"problems\": ";
    append_json_text(out, ctx.problems);
    out += '}';
}

// Turns the tree made by edid_report() into plain text: a short summary, the blocks with their
// fields, and the problems. Absent members are passed over, so an incomplete tree gives a shorter
// text.
std::string edid_report_text(const Json& report) {
    std::string out;
    const Json* summary = find_member(report, "summary");
    const Json* length = find_member(report, "byte_length");
    out += "EDID: ";
    out += length != nullptr && length->is_number() ? std::to_string(length->get<std::size_t>()) : "0";
    out += " bytes";
    if (summary != nullptr) {
        // A null member, such as an unknown name, gets no line at all. Strings are shown without
        // quotes, while other values go through value_text().
        const auto add = [&](const char* key, const char* label) {
            const Json* v = find_member(*summary, key);
            if (v == nullptr || v->is_null()) return;
            out += "\n  ";
            out += label;
            out += ": ";
            out += printable_text(v->is_string() ? v->get<std::string>() : value_text(*v));
        };
        add("name", "Name");
        add("manufacturer_name", "Manufacturer");
        add("manufacturer", "Manufacturer id");
        add("product_code", "Product code");
        add("manufactured", "Made");
        add("preferred_timing", "Preferred timing");
        add("diagonal_in", "Diagonal (in)");
    }
    out += '\n';
    if (const Json* blocks = find_member(report, "blocks"); blocks != nullptr && blocks->is_array())
        for (const Json& block : *blocks) render(out, block, 0);
    const Json* problems = find_member(report, "problems");
    // A missing or wrongly typed list is treated like an empty one, and the text then ends with
    // "Problems: none".
    if (problems != nullptr && problems->is_array() && !problems->empty()) {
        out += "Problems:\n";
        for (const Json& p : *problems) {
            out += "  ";
            out += get_text(p, "severity").value_or("");
            const Json* offset = find_member(p, "offset");
            if (offset != nullptr && offset->is_number()) out += " at byte " + std::to_string(offset->get<std::size_t>());
            out += ": ";
            out += printable_text(get_text(p, "message").value_or(""));
            out += '\n';
        }
    } else {
        out += "Problems: none\n";
    }
    return out;
}

}  // namespace corvane

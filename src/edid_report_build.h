// What the parts of the EDID report share: the section builder, the problem
// list, number texts and the per-block readers each part provides. Internal to
// the report's source files.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "edid_report.h"
#include "util/json.h"

namespace corvane::edid_report_detail {

// Text of a real with at most `places` decimals, trailing zeros dropped ("60", "59.94").
std::string decimal(double value, int places = 3);
// The same text appended to `out`.
void append_decimal(std::string& out, double value, int places = 3);
// "0x1f".
std::string hex_byte(unsigned value);
// Integers and reals as decimal(); for texts of values with units.
std::string with_unit(double value, std::string_view unit, int places = 3);

// A text built from pieces in a buffer this thread used before, so that
// building titles and texts allocates little: `Text t; t << "VIC " << 16;`.
class Text {
public:
    Text();
    ~Text();
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    Text& operator<<(std::string_view piece) {
        value_ += piece;
        return *this;
    }
    Text& operator<<(const char* piece) { return *this << std::string_view(piece); }
    Text& operator<<(const std::string& piece) { return *this << std::string_view(piece); }
    Text& operator<<(char c) {
        value_ += c;
        return *this;
    }
    template <std::integral T>
        requires(!std::is_same_v<T, char> && !std::is_same_v<T, bool>)
    Text& operator<<(T number) {
        if constexpr (std::is_signed_v<T>)
            append_signed(static_cast<std::int64_t>(number));
        else
            append_unsigned(static_cast<std::uint64_t>(number));
        return *this;
    }
    std::string& str() { return value_; }
    operator std::string_view() const { return value_; }

private:
    void append_signed(std::int64_t number);
    void append_unsigned(std::uint64_t number);
    std::string value_;
};

// mode_text() appended to `out`.
void append_mode_text(std::string& out, unsigned width, unsigned height, bool interlaced, double refresh_hz);

struct Member;

// A field's value: a number, boolean, text or null, a list of texts, an object
// of named values, or any tree. The tree gets the Json the value stands for
// (integers keep their signedness, as Json(value) would); under TextSections
// the value is written as that Json's text without building it. Texts, lists
// and members are borrowed: the value lives only for the call it is passed to.
class Value {
public:
    Value(std::nullptr_t) : kind_(Kind::null) {}
    template <std::integral T>
    Value(T value) {
        if constexpr (std::is_same_v<T, bool>) {
            kind_ = Kind::boolean;
            boolean_ = value;
        } else if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::signed_integer;
            signed_ = value;
        } else {
            kind_ = Kind::unsigned_integer;
            unsigned_ = value;
        }
    }
    template <std::floating_point T>
    Value(T value) : kind_(Kind::real), real_(static_cast<double>(value)) {}
    Value(const char* text) : kind_(Kind::text), text_(text) {}
    Value(std::string_view text) : kind_(Kind::text), text_(text) {}
    Value(const std::string& text) : kind_(Kind::text), text_(text) {}
    Value(Json&& tree) : kind_(Kind::tree), tree_(&tree) {}
    // A list of texts.
    Value(const std::vector<std::string>& texts) : kind_(Kind::texts), texts_(&texts) {}
    Value(std::span<const std::string_view> texts) : kind_(Kind::views), views_(texts) {}
    // A list of numbers.
    Value(std::span<const double> reals) : kind_(Kind::reals), reals_(reals) {}
    Value(std::span<const int> integers) : kind_(Kind::integers), integers_(integers) {}
    // An object of named values, in this order.
    Value(std::initializer_list<Member> members);
    Value(std::span<const Member> members) : kind_(Kind::object), members_(members) {}

    // What the tree holds (a tree value is moved out).
    Json take();
    // That Json's text, appended to `out`.
    void append_text(std::string& out) const;

private:
    enum class Kind {
        null,
        boolean,
        signed_integer,
        unsigned_integer,
        real,
        text,
        texts,
        views,
        reals,
        integers,
        object,
        tree
    };
    Kind kind_;
    bool boolean_ = false;
    std::int64_t signed_ = 0;
    std::uint64_t unsigned_ = 0;
    double real_ = 0;
    std::string_view text_;
    const std::vector<std::string>* texts_ = nullptr;
    std::span<const std::string_view> views_;
    std::span<const double> reals_;
    std::span<const int> integers_;
    std::span<const Member> members_;
    Json* tree_ = nullptr;
};

struct Member {
    const char* key;
    Value value;
};

inline Value::Value(std::initializer_list<Member> members)
    : kind_(Kind::object), members_(members.begin(), members.size()) {}

// Sections made on this thread while one of these lives write the JSON text
// of their fields and children as they are added (what the finished tree's
// text would be) instead of building the tree; edid_report_json uses it.
class TextSections {
public:
    TextSections();
    ~TextSections();
    TextSections(const TextSections&) = delete;
    TextSections& operator=(const TextSections&) = delete;

private:
    bool outer_;
};

// One section of the report under construction.
class Section {
public:
    Section(std::string_view key, std::string_view title, std::size_t offset, std::size_t length,
            const char* explanation = nullptr);

    // A field; `offset` is a whole-EDID position, or nullopt for derived facts.
    void field(std::string_view key, std::string_view label, Value value, const char* unit, std::string_view text,
               std::optional<std::size_t> offset, std::size_t length);
    // The common kinds: a number with its unit, a text, a yes/no flag, a list of texts.
    void number(std::string_view key, std::string_view label, double value, const char* unit, std::size_t offset,
                std::size_t length, int places = 3);
    // A fact computed from other fields; it names no bytes.
    void derived(std::string_view key, std::string_view label, double value, const char* unit, int places = 3);
    void integer(std::string_view key, std::string_view label, std::int64_t value, const char* unit,
                 std::size_t offset, std::size_t length);
    void text(std::string_view key, std::string_view label, std::string_view value, std::size_t offset,
              std::size_t length);
    void flag(std::string_view key, std::string_view label, bool value, std::size_t offset, std::size_t length);
    void list(std::string_view key, std::string_view label, const std::vector<std::string>& values,
              std::size_t offset, std::size_t length, const char* none = "none");
    void list(std::string_view key, std::string_view label, std::span<const std::string_view> values,
              std::size_t offset, std::size_t length, const char* none = "none");
    // The undecoded bytes of a part, as hexadecimal text.
    void raw(std::string_view key, std::string_view label, const std::uint8_t* bytes, std::size_t size,
             std::size_t offset);

    void add(Section child);
    // One past the last byte any field or child names (0 when none does).
    std::size_t covered_end() const { return covered_end_; }
    // Names every byte of the section that no field names yet ("Other bytes"),
    // so that each byte of the block has a field; `edid` is the whole EDID.
    void fill_gaps(const std::uint8_t* edid);
    void set_title(std::string_view title);
    const std::string& title() const { return title_.value; }
    // The finished section; top-level sections get "block" and "tag".
    Json take();
    Json take_block(std::size_t block, std::optional<unsigned> tag);
    // The same as JSON text, appended to `out`; for sections made under TextSections.
    void take_text(std::string& out);
    void take_block_text(std::string& out, std::size_t block, std::optional<unsigned> tag);

    // A text buffer from the room sections hand on, and back (for Text).
    static std::string spare_text();
    static void keep_text(std::string& text) noexcept;

private:
    // The field as a tree member, or under TextSections as text.
    void add_field(std::string_view key, std::string_view label, Value value, const char* unit,
                   std::string_view text, std::optional<std::size_t> offset, std::size_t length);
    void put_field(std::string_view key, std::string_view label, const Value& value, const char* unit,
                   std::string_view text, std::optional<std::size_t> offset, std::size_t length);
    template <typename Texts>
    void list_of(std::string_view key, std::string_view label, const Texts& values, std::size_t offset,
                 std::size_t length, const char* none);
    void derived_or_number(std::string_view key, std::string_view label, double value, const char* unit,
                           std::optional<std::size_t> offset, std::size_t length, int places);
    void write_head(std::string& out, std::optional<std::size_t> block, std::optional<unsigned> tag, bool is_block);

    // A buffer (text or list) that hands its room to the next section of this
    // thread when it goes, so that reading a report allocates little.
    template <typename T>
    struct Reused {
        Reused() : value(take_spare()) {}
        Reused(Reused&&) noexcept = default;
        Reused& operator=(Reused&&) noexcept = default;
        ~Reused() { give_back(value); }
        T value;

        static T take_spare();
        static void give_back(T& value) noexcept;
    };
    using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

    bool as_text_;
    Json fields_;
    Json sections_;
    // Under TextSections: the members of "fields" as text, where each
    // field's member starts in fields_text_ (a repeated key replaces its
    // field in place, as in the tree), and the child sections, written with
    // this one.
    Reused<std::string> fields_text_;
    Reused<std::vector<Section>> children_;
    Reused<std::vector<std::size_t>> field_starts_;
    Reused<std::string> key_;
    Reused<std::string> title_;
    const char* explanation_;
    std::size_t offset_;
    std::size_t length_;
    std::size_t covered_end_ = 0;
    // The byte ranges [first, end) that fields of this section and its children name.
    Reused<Ranges> covered_;
};

// The whole EDID being reported on, with the problem list.
struct Context {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    const PnpNames* names = nullptr;
    Json problems = Json::array();
    bool has_error = false;

    void problem(bool error, std::optional<std::size_t> block, std::optional<std::size_t> offset,
                 std::string message);
    void error(std::size_t block, std::optional<std::size_t> offset, std::string message) {
        problem(true, block, offset, std::move(message));
    }
    void warning(std::size_t block, std::optional<std::size_t> offset, std::string message) {
        problem(false, block, offset, std::move(message));
    }
};

// A detailed timing (18 bytes at whole-EDID position `offset`) as a section.
// `title` names it; nullopt when the bytes hold no timing.
std::optional<Section> detailed_timing_section(const std::uint8_t* d, std::size_t offset, std::string_view title,
                                               std::string* mode_text = nullptr);
// What an 18-byte slot turned out to hold.
enum class SlotKind { timing, descriptor, unused };
struct SlotTitles {
    std::string_view slot;    // heads descriptor and filler sections ("Descriptor 2")
    std::string_view timing;  // the title of a detailed timing
};
// One 18-byte slot at whole-EDID position `offset` in block `block`: the base
// block's four slots and the timing area of a CTA extension hold the same
// kinds (a detailed timing, a display descriptor, or filler). Added to
// `parent`; `mode_out` gets the mode of a timing.
SlotKind descriptor_slot(Context& ctx, std::size_t block, std::size_t offset, const SlotTitles& titles,
                         Section& parent, std::string* mode_out = nullptr);

// "1920x1080 at 60 Hz", "1920x1080i at 60 Hz".
std::string mode_text(unsigned width, unsigned height, bool interlaced, double refresh_hz);

// The block readers; `block` is the block index, its bytes at data + block * 128.
Section cta_block(Context& ctx, std::size_t block);
Section displayid_block(Context& ctx, std::size_t block);
// A CTA-861 data block collection of `size` bytes at `p` (whole-EDID position
// `at`) inside block `block`, added to `parent`; DisplayID carries them too.
void cta_data_blocks(Context& ctx, std::size_t block, const std::uint8_t* p, std::size_t size, std::size_t at,
                     Section& parent);

// A block checksum field and, when the sum is not 0, its problem.
void checksum_field(Context& ctx, Section& section, std::size_t block);

}  // namespace corvane::edid_report_detail

// What the parts of the EDID report share: the section builder, the problem
// list, number texts and the per-block readers each part provides. Internal to
// the report's source files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edid_report.h"
#include "util/json.h"

namespace corvane::edid_report_detail {

// Text of a real with at most `places` decimals, trailing zeros dropped ("60", "59.94").
std::string decimal(double value, int places = 3);
// "0x1f".
std::string hex_byte(unsigned value);
// Integers and reals as decimal(); for texts of values with units.
std::string with_unit(double value, std::string_view unit, int places = 3);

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
    Section(std::string_view key, std::string title, std::size_t offset, std::size_t length,
            const char* explanation = nullptr);

    // A field; `offset` is a whole-EDID position, or nullopt for derived facts.
    void field(std::string_view key, std::string_view label, Json value, const char* unit, std::string text,
               std::optional<std::size_t> offset, std::size_t length);
    // The common kinds: a number with its unit, a text, a yes/no flag, a list of texts.
    void number(std::string_view key, std::string_view label, double value, const char* unit, std::size_t offset,
                std::size_t length, int places = 3);
    // A fact computed from other fields; it names no bytes.
    void derived(std::string_view key, std::string_view label, double value, const char* unit, int places = 3);
    void integer(std::string_view key, std::string_view label, std::int64_t value, const char* unit,
                 std::size_t offset, std::size_t length);
    void text(std::string_view key, std::string_view label, std::string value, std::size_t offset, std::size_t length);
    void flag(std::string_view key, std::string_view label, bool value, std::size_t offset, std::size_t length);
    void list(std::string_view key, std::string_view label, const std::vector<std::string>& values,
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
    void set_title(std::string title);
    const std::string& title() const { return title_; }
    // The finished section; top-level sections get "block" and "tag".
    Json take();
    Json take_block(std::size_t block, std::optional<unsigned> tag);
    // The same as JSON text, appended to `out`; for sections made under TextSections.
    void take_text(std::string& out);
    void take_block_text(std::string& out, std::size_t block, std::optional<unsigned> tag);

private:
    // The field as a tree member, or under TextSections as text.
    template <typename Value>
    void add_field(std::string_view key, std::string_view label, Value&& value, const char* unit,
                   std::string_view text, std::optional<std::size_t> offset, std::size_t length);
    template <typename Value>
    void put_field(std::string_view key, std::string_view label, const Value& value, const char* unit,
                   std::string_view text, std::optional<std::size_t> offset, std::size_t length);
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

    private:
        static T take_spare();
        static void give_back(T& value) noexcept;
    };
    using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

    bool as_text_;
    Json fields_;
    Json sections_;
    // Under TextSections: the members of "fields" and the items of "sections"
    // as text, and where each field's member starts in fields_text_ (a
    // repeated key replaces its field in place, as in the tree).
    Reused<std::string> fields_text_;
    Reused<std::string> sections_text_;
    Reused<std::vector<std::size_t>> field_starts_;
    std::string key_;
    std::string title_;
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
std::optional<Section> detailed_timing_section(const std::uint8_t* d, std::size_t offset, std::string title,
                                               std::string* mode_text = nullptr);
// What an 18-byte slot turned out to hold.
enum class SlotKind { timing, descriptor, unused };
struct SlotTitles {
    std::string slot;    // heads descriptor and filler sections ("Descriptor 2")
    std::string timing;  // the title of a detailed timing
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

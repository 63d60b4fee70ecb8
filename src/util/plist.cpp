#include "util/plist.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <plist/plist.h>

#include "util/errors.h"

namespace corvane {

const PlistValue* PlistValue::find(std::string_view key) const noexcept {
    if (kind != Kind::dict) return nullptr;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &items[i];
    return nullptr;
}

namespace {

struct Freed {
    void operator()(void* memory) const noexcept { std::free(memory); }
};
using Owned = std::unique_ptr<char, Freed>;

[[noreturn]] void invalid() { throw ValueError("Invalid property list"); }

PlistValue convert(plist_t node, int depth) {
    if (depth > MAX_PLIST_DEPTH) invalid();
    PlistValue value;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        value.kind = PlistValue::Kind::boolean;
        value.boolean = flag != 0;
        break;
    }
    case PLIST_UINT: {
        // The library keeps every integer in 64 bits; negative ones come back
        // in two's complement, which the cast restores.
        std::uint64_t number = 0;
        plist_get_uint_val(node, &number);
        value.kind = PlistValue::Kind::integer;
        value.integer = static_cast<std::int64_t>(number);
        break;
    }
    case PLIST_REAL:
        value.kind = PlistValue::Kind::real;
        plist_get_real_val(node, &value.real);
        break;
    case PLIST_STRING: {
        // By pointer and length: the copying getter asserts (and aborts) on
        // a string with a NUL inside, which a malformed document can hold.
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        value.kind = PlistValue::Kind::text;
        if (text) value.text.assign(text, static_cast<std::size_t>(length));
        break;
    }
    case PLIST_DATA: {
        char* raw = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        const Owned bytes(raw);
        value.kind = PlistValue::Kind::data;
        if (bytes) value.text.assign(bytes.get(), static_cast<std::size_t>(length));
        break;
    }
    case PLIST_ARRAY: {
        value.kind = PlistValue::Kind::array;
        const std::uint32_t size = plist_array_get_size(node);
        value.items.reserve(size);
        for (std::uint32_t i = 0; i < size; ++i) value.items.push_back(convert(plist_array_get_item(node, i), depth + 1));
        break;
    }
    case PLIST_DICT: {
        value.kind = PlistValue::Kind::dict;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        const Owned iterator_memory(static_cast<char*>(static_cast<void*>(iterator)));
        for (;;) {
            char* raw_key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &raw_key, &item);
            const Owned key(raw_key);
            if (item == nullptr) break;
            value.keys.emplace_back(key ? key.get() : "");
            value.items.push_back(convert(item, depth + 1));
        }
        break;
    }
    default:
        break;
    }
    return value;
}

// The library reads deep XML nesting but frees it recursively, so the depth
// is checked on the text before the library sees it. Tags inside comments
// count too, which can only refuse more, never less.
bool xml_nesting_within_limit(std::string_view text) {
    const auto name_at = [&](std::size_t from) {
        std::size_t end = from;
        while (end < text.size() && text[end] != '>' && text[end] != '/' && text[end] != ' ' && text[end] != '\t' &&
               text[end] != '\n' && text[end] != '\r')
            ++end;
        return text.substr(from, end - from);
    };
    int depth = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        const bool closing = at + 1 < text.size() && text[at + 1] == '/';
        const std::string_view name = name_at(at + (closing ? 2 : 1));
        if (name != "array" && name != "dict") continue;
        if (closing) {
            --depth;
            continue;
        }
        const std::size_t close = text.find('>', at);
        const bool empty_element = close != std::string_view::npos && text[close - 1] == '/';
        if (!empty_element && ++depth > MAX_PLIST_DEPTH) return false;
    }
    return true;
}

// A binary property list's trailer: how many objects it holds, which is the
// root, where the table of their offsets starts and how wide its entries and
// the objects' references to each other are.
struct BinaryLayout {
    static constexpr std::size_t HEADER = 8;
    static constexpr std::size_t TRAILER = 32;

    std::string_view bytes;
    std::size_t offset_width = 0;
    std::size_t reference_width = 0;
    std::uint64_t count = 0;
    std::uint64_t top = 0;
    std::uint64_t table = 0;

    // The big-endian number of `width` bytes at `at`; false past the end.
    bool number_at(std::size_t at, std::size_t width, std::uint64_t& out) const {
        if (width == 0 || width > 8 || at > bytes.size() || bytes.size() - at < width) return false;
        out = 0;
        for (std::size_t i = 0; i < width; ++i) out = (out << 8) | static_cast<unsigned char>(bytes[at + i]);
        return true;
    }
};

// The trailer, when it reads and every offset it promises lies in the file.
std::optional<BinaryLayout> read_binary_layout(std::string_view bytes) {
    if (bytes.size() < BinaryLayout::HEADER + BinaryLayout::TRAILER) return std::nullopt;
    BinaryLayout layout;
    layout.bytes = bytes;
    const std::size_t trailer = bytes.size() - BinaryLayout::TRAILER;
    layout.offset_width = static_cast<unsigned char>(bytes[trailer + 6]);
    layout.reference_width = static_cast<unsigned char>(bytes[trailer + 7]);
    if (!layout.number_at(trailer + 8, 8, layout.count) || !layout.number_at(trailer + 16, 8, layout.top) ||
        !layout.number_at(trailer + 24, 8, layout.table))
        return std::nullopt;
    if (layout.count == 0 || layout.top >= layout.count || layout.reference_width == 0 ||
        layout.reference_width > 8 || layout.offset_width == 0 || layout.offset_width > 8 || layout.table > trailer ||
        layout.count > (trailer - layout.table) / layout.offset_width)
        return std::nullopt;
    return layout;
}

// The references an object holds, as [first, first + n) of reference_width each.
struct Children {
    bool container = false;
    std::size_t first = 0;
    std::uint64_t n = 0;
};

// An object's length: the marker's low four bits, or when those are all set
// the integer object that follows. `next` moves past what was read.
bool object_length(const BinaryLayout& layout, unsigned marker, std::size_t& next, std::uint64_t& n) {
    n = marker & 0x0F;
    if (n != 0x0F) return true;
    if (next >= layout.table) return false;
    const unsigned int_marker = static_cast<unsigned char>(layout.bytes[next]);
    if ((int_marker >> 4) != 0x1 || (int_marker & 0x0F) > 3) return false;
    const std::size_t width = std::size_t{1} << (int_marker & 0x0F);
    if (!layout.number_at(next + 1, width, n)) return false;
    next += 1 + width;
    return true;
}

// Whether n characters of `unit` bytes at `at` lie before the offset table
// and none is NUL: the library asserts (and aborts) on a key with a NUL inside.
bool text_without_nul(const BinaryLayout& layout, std::size_t at, std::uint64_t n, std::size_t unit) {
    if (at > layout.table || n > (layout.table - at) / unit) return false;
    for (std::size_t i = 0; i < n; ++i) {
        bool zero = true;
        for (std::size_t b = 0; b < unit; ++b) zero = zero && layout.bytes[at + i * unit + b] == '\0';
        if (zero) return false;
    }
    return true;
}

// What `object` refers to: nothing for a scalar or a string (checked here),
// its elements for an array or set, its keys then values for a dictionary.
bool children_of(const BinaryLayout& layout, std::uint64_t object, Children& out) {
    std::uint64_t at = 0;
    if (!layout.number_at(layout.table + object * layout.offset_width, layout.offset_width, at) ||
        at < BinaryLayout::HEADER || at >= layout.table)
        return false;
    const unsigned marker = static_cast<unsigned char>(layout.bytes[at]);
    const unsigned type = marker >> 4;
    out = {};
    const bool text = type == 0x5 || type == 0x6;  // ASCII, UTF-16
    if (!text && type != 0xA && type != 0xC && type != 0xD) return true;  // a scalar
    std::size_t next = at + 1;
    std::uint64_t n = 0;
    if (!object_length(layout, marker, next, n)) return false;
    if (text) return text_without_nul(layout, next, n, type == 0x6 ? 2 : 1);
    if (type == 0xD) {
        if (n > std::numeric_limits<std::uint64_t>::max() / 2) return false;
        n *= 2;  // keys, then values
    }
    if (next > layout.table || n > (layout.table - next) / layout.reference_width) return false;
    out = {true, next, n};
    return true;
}

// A depth-first walk of the object references without recursion, visiting
// each object once: its height (containers nested in it) and the size of the
// tree it expands to are worked out from its children's.
class ShapeWalk {
public:
    explicit ShapeWalk(const BinaryLayout& layout)
        : layout_(layout), state_(layout.count, unseen), height_(layout.count, 0), nodes_(layout.count, 1) {}

    // False when the root is too deep, too large once expanded, in a
    // reference cycle or anything on the way cannot be read.
    bool within_limits() {
        if (!reach(layout_.top)) return false;
        while (!path_.empty()) {
            Frame& frame = path_.back();
            if (frame.next_child < frame.children.n) {
                std::uint64_t child = 0;
                layout_.number_at(frame.children.first + frame.next_child * layout_.reference_width,
                                  layout_.reference_width, child);
                ++frame.next_child;
                if (!reach(child)) return false;
                continue;
            }
            leave();
        }
        return nodes_[layout_.top] <= MAX_PLIST_NODES;
    }

private:
    enum : std::uint8_t { unseen, open, done };
    struct Frame {
        std::uint64_t object;
        Children children;
        std::uint64_t next_child = 0;
    };

    // Steps onto `object` from the top of the path: a container not seen
    // before goes on the path, anything else counts towards its parent now.
    bool reach(std::uint64_t object) {
        if (object >= layout_.count || state_[object] == open) return false;
        if (state_[object] == unseen) {
            Children children;
            if (!children_of(layout_, object, children)) return false;
            if (!children.container) {
                state_[object] = done;
            } else {
                if (path_.size() >= static_cast<std::size_t>(MAX_PLIST_DEPTH)) return false;
                state_[object] = open;
                path_.push_back({object, children});
                return true;
            }
        }
        if (path_.size() + height_[object] > static_cast<std::size_t>(MAX_PLIST_DEPTH)) return false;
        count_in_parent(object);
        return true;
    }

    // The container on top of the path has no children left: it is done.
    void leave() {
        const std::uint64_t object = path_.back().object;
        path_.pop_back();
        ++height_[object];  // itself, above its tallest child
        state_[object] = done;
        count_in_parent(object);
    }

    // Heights count containers: an empty array is 1, a scalar 0. Sizes are
    // capped just past the limit.
    void count_in_parent(std::uint64_t child) {
        if (path_.empty()) return;
        const std::uint64_t parent = path_.back().object;
        height_[parent] = std::max(height_[parent], height_[child]);
        nodes_[parent] = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::uint64_t{nodes_[parent]} + nodes_[child], MAX_PLIST_NODES + 1));
    }

    const BinaryLayout& layout_;
    std::vector<std::uint8_t> state_;
    std::vector<std::uint16_t> height_;
    std::vector<std::uint32_t> nodes_;  // expanded size
    std::vector<Frame> path_;           // containers only
};

// The binary form nests through object references, which the library
// follows recursively, copying an object each time it is referenced again.
// So the references are walked here first, and each object once. Too deep,
// too large once expanded, a reference cycle or anything the walk cannot read
// is refused.
bool binary_shape_within_limits(std::string_view bytes) {
    const std::optional<BinaryLayout> layout = read_binary_layout(bytes);
    return layout && ShapeWalk(*layout).within_limits();
}

}  // namespace

PlistValue read_plist(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) invalid();
    static constexpr std::string_view BINARY_MAGIC = "bplist";
    const bool binary = bytes.substr(0, BINARY_MAGIC.size()) == BINARY_MAGIC;
    // No XML document holds a NUL byte, and the library aborts on a key with one.
    if (binary ? !binary_shape_within_limits(bytes)
               : bytes.find('\0') != std::string_view::npos || !xml_nesting_within_limit(bytes))
        invalid();
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (root == nullptr) invalid();
    const std::unique_ptr<void, void (*)(plist_t)> owned(root, plist_free);
    return convert(root, 0);
}

}  // namespace corvane

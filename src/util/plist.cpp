#include "util/plist.h"

#include <cstdlib>
#include <limits>
#include <memory>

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
        char* raw = nullptr;
        plist_get_string_val(node, &raw);
        const Owned text(raw);
        value.kind = PlistValue::Kind::text;
        if (text) value.text = text.get();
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

}  // namespace

PlistValue read_plist(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) invalid();
    static constexpr std::string_view BINARY_MAGIC = "bplist";
    if (bytes.substr(0, BINARY_MAGIC.size()) != BINARY_MAGIC && !xml_nesting_within_limit(bytes)) invalid();
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (root == nullptr) invalid();
    const std::unique_ptr<void, void (*)(plist_t)> owned(root, plist_free);
    return convert(root, 0);
}

}  // namespace corvane

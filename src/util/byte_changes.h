// The byte changes between two byte strings, held compactly: one binary node
// of the tree (seven bytes a change, one allocation) stands for the list of
// {"offset", "before", "after"} objects, one per differing offset, that a
// comparison reports. A list of a quarter of a million objects costs two
// allocations each to build and as much again to free; this costs one.
//
// The text writer (util/json_text) writes the node as exactly that list of
// objects, in every format; C++ readers go through ByteChanges. The tree
// library's own dump() knows nothing of the node and would write it as binary
// data, so no text the program writes may come from dump().
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>

#include "util/json.h"

namespace corvane {

// One differing offset. A side is missing past the end of its byte string
// (written as null).
struct ByteChange {
    std::size_t offset = 0;
    std::optional<std::uint8_t> before;
    std::optional<std::uint8_t> after;

    bool operator==(const ByteChange&) const = default;
};

// The subtype that marks a binary node as a list of byte changes.
inline constexpr std::uint8_t BYTE_CHANGES_SUBTYPE = 0xBC;

// How many offsets differ: those below the shorter length whose bytes differ,
// and every offset past it.
std::size_t count_byte_changes(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after) noexcept;

// The node listing every differing offset in increasing order. Offsets must
// fit in 32 bits (std::length_error otherwise).
Json byte_changes(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after);

bool is_byte_changes(const Json& value) noexcept;

// A read-only view of a byte-changes node; valid while the node is alive and
// unchanged.
class ByteChanges {
public:
    // Bytes per change in the node: offset (4, little-endian), before, after,
    // and which of the two are present.
    static constexpr std::size_t RECORD = 7;

    // ValueError when `node` is not a byte-changes node.
    explicit ByteChanges(const Json& node);
    // A view of a temporary would outlive it.
    explicit ByteChanges(const Json&& node) = delete;

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    ByteChange operator[](std::size_t index) const noexcept { return read(data_ + index * RECORD); }
    ByteChange front() const noexcept { return (*this)[0]; }
    ByteChange back() const noexcept { return (*this)[size_ - 1]; }

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = ByteChange;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = ByteChange;

        iterator() = default;
        ByteChange operator*() const noexcept { return read(record_); }
        iterator& operator++() noexcept {
            record_ += RECORD;
            return *this;
        }
        iterator operator++(int) noexcept {
            iterator before = *this;
            record_ += RECORD;
            return before;
        }
        bool operator==(const iterator& other) const noexcept { return record_ == other.record_; }

    private:
        friend class ByteChanges;
        explicit iterator(const std::uint8_t* record) : record_(record) {}
        const std::uint8_t* record_ = nullptr;
    };

    iterator begin() const noexcept { return iterator(data_); }
    iterator end() const noexcept { return iterator(data_ + size_ * RECORD); }

private:
    static ByteChange read(const std::uint8_t* record) noexcept;

    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace corvane

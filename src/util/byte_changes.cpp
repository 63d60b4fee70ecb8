/*
 * Packs the differing offsets of two byte strings into fixed-size records in one binary node, and
 * reads them back. count_byte_changes sizes the buffer, byte_changes fills it through
 * write_record, and ByteChanges::read reverses that layout, so writer and reader must change
 * together.
 */
#include "util/byte_changes.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "util/errors.h"

namespace corvane {

namespace {

constexpr std::uint8_t HAS_BEFORE = 1;
constexpr std::uint8_t HAS_AFTER = 2;

void write_record(std::uint8_t* record, std::size_t offset, std::span<const std::uint8_t> before,
                  std::span<const std::uint8_t> after) noexcept {
    const auto at = static_cast<std::uint32_t>(offset);
    record[0] = static_cast<std::uint8_t>(at);
    record[1] = static_cast<std::uint8_t>(at >> 8);
    record[2] = static_cast<std::uint8_t>(at >> 16);
    record[3] = static_cast<std::uint8_t>(at >> 24);
    const bool has_before = offset < before.size();
    const bool has_after = offset < after.size();
    record[4] = has_before ? before[offset] : 0;
    record[5] = has_after ? after[offset] : 0;
    // A missing side is stored as 0, just like a real zero byte, so only these flags tell the two
    // apart.
    record[6] = static_cast<std::uint8_t>((has_before ? HAS_BEFORE : 0) | (has_after ? HAS_AFTER : 0));
}

}  // namespace

std::size_t count_byte_changes(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after) noexcept {
    const std::size_t common = std::min(before.size(), after.size());
    // Offsets past the shorter string all count. For {1,2,3} against {1,5} this starts at 1, and
    // the loop adds 1 for offset 1, giving 2.
    std::size_t count = std::max(before.size(), after.size()) - common;
    for (std::size_t offset = 0; offset < common; ++offset) count += before[offset] != after[offset];
    return count;
}

Json byte_changes(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after) {
    const std::size_t length = std::max(before.size(), after.size());
    // A length of 2^32 still passes, since its last offset is 2^32 - 1.
    if (length > std::size_t{std::numeric_limits<std::uint32_t>::max()} + 1)
        throw std::length_error("byte strings too long to list their changes");
    const std::size_t common = std::min(before.size(), after.size());
    // Sized exactly (14 bytes for two changes) and filled through a raw pointer: the two loops
    // below must emit just the records count_byte_changes counted, or they would write past the
    // buffer.
    std::vector<std::uint8_t> records(count_byte_changes(before, after) * ByteChanges::RECORD);
    std::uint8_t* record = records.data();
    for (std::size_t offset = 0; offset < common; ++offset) {
        if (before[offset] == after[offset]) continue;
        write_record(record, offset, before, after);
        record += ByteChanges::RECORD;
    }
    for (std::size_t offset = common; offset < length; ++offset, record += ByteChanges::RECORD)
        write_record(record, offset, before, after);
    return Json::binary(std::move(records), BYTE_CHANGES_SUBTYPE);
}

bool is_byte_changes(const Json& value) noexcept {
    if (!value.is_binary()) return false;
    const Json::binary_t& binary = value.get_binary();
    return binary.has_subtype() && binary.subtype() == BYTE_CHANGES_SUBTYPE &&
           binary.size() % ByteChanges::RECORD == 0;
}

ByteChanges::ByteChanges(const Json& node) {
    if (!is_byte_changes(node)) throw ValueError("not a list of byte changes");
    const Json::binary_t& binary = node.get_binary();
    data_ = binary.data();
    size_ = binary.size() / RECORD;
}

ByteChange ByteChanges::read(const std::uint8_t* record) noexcept {
    ByteChange change;
    // Each byte is widened before shifting, so the top one cannot land in an int's sign bit. Bytes
    // 2C 01 00 00 give 0x2C + 0x100 = 300.
    change.offset = static_cast<std::size_t>(record[0]) | static_cast<std::size_t>(record[1]) << 8 |
                    static_cast<std::size_t>(record[2]) << 16 | static_cast<std::size_t>(record[3]) << 24;
    if (record[6] & HAS_BEFORE) change.before = record[4];
    if (record[6] & HAS_AFTER) change.after = record[5];
    return change;
}

}  // namespace corvane

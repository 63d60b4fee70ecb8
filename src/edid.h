// EDID decoder: turns raw EDID bytes (base block plus extensions) into a plain
// tree of identity, capabilities, checksums, errors and warnings. Conservative
// and total: it never throws on malformed input, decodes only the base block and
// a bounded subset of CTA-861, and never changes or keeps the caller's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/encoding.h"
#include "util/json.h"

namespace corvane {

// 256 blocks of 128 bytes: the most a base block's extension count can declare.
inline constexpr std::size_t MAX_EDID_BYTES = 32768;

// The fixed first eight bytes of every base block: 00 FF FF FF FF FF FF 00.
extern const std::array<std::uint8_t, 8> HEADER;

// Hexadecimal text (either case, ASCII white space between byte pairs and at
// the ends). Unreadable text is reported in `errors` and decodes as no bytes.
Json parse_edid(std::string_view hex_text);
// Text arguments would otherwise be ambiguous between the text and JSON forms.
inline Json parse_edid(const char* hex_text) { return parse_edid(std::string_view(hex_text)); }
inline Json parse_edid(const std::string& hex_text) { return parse_edid(std::string_view(hex_text)); }
// A byte sequence, taken as it is.
Json parse_edid(const std::uint8_t* data, std::size_t size);
inline Json parse_edid(const Bytes& bytes) { return parse_edid(bytes.data(), bytes.size()); }
// A JSON text value is read as hexadecimal text and a JSON binary value as
// bytes; any other value is reported in `errors` and decodes as no bytes.
Json parse_edid(const Json& value);

}  // namespace corvane

// Redaction for sharing: EDID serial numbers and serial texts replaced by
// fixed values (checksums adjusted so every block sums to what it summed to
// before, so validity is unchanged), and the hardware identifiers that
// collectors record beside them replaced by aliases that are stable within one
// document. Pure functions; the input is never changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/encoding.h"
#include "util/json.h"

namespace corvane {

// What replaces a serial: the number 0 ("not used") and the text "0", which
// the findings never count as a serial, so redaction cannot create a shared
// identity that the original did not have.
inline constexpr std::uint32_t REDACTED_SERIAL_NUMBER = 0;
inline constexpr const char* REDACTED_SERIAL_TEXT = "0";

struct RedactedEdid {
    Bytes bytes;
    // The identifiers that were replaced (numbers other than 0; non-empty texts).
    std::vector<std::uint32_t> serial_numbers;
    std::vector<std::string> serial_texts;
};

// Replaces, when there is a whole base block: bytes 12 to 15 and the text of
// every serial-number descriptor (tag 0xFF); in DisplayID extension blocks the
// serial numbers of product identification and tiled display topology blocks
// and the text of serial number blocks. Block and DisplayID section checksums
// are adjusted so that each sum modulo 256 stays what it was.
RedactedEdid redact_edid(const Bytes& edid);

// The session document with every EDID redacted (`edid_hex`, metadata
// `cached_edid_hex`, and any decoded `edid` tree decoded afresh), the replaced
// serials removed from display records (metadata `serial` numbers become 0,
// serial texts and the serials' decimal forms in texts become "0"), Windows
// instance ids, macOS serial texts and macOS profile ids replaced by aliases
// that are the same for the same original throughout the document, and a
// `redaction` member, after `omitted_snapshot_count`, that says so. The
// session reader ignores the added member, so the document imports as before.
Json redact_session(const Json& document);

}  // namespace corvane

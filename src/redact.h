// Redaction for sharing. EDID identifiers are found by structure, never by
// searching the bytes: serial numbers and serial-number texts in the base
// block and its copies, display descriptors of CTA blocks, and DisplayID
// product, tile, serial and container-id fields. They are replaced by fixed
// values, with every block and DisplayID section checksum adjusted so that its
// sum, valid or not, is what it was. In the session document every identifier
// those EDIDs and the collectors' records hold is then replaced wherever it
// stands as a whole token in any text, by an alias that is the same for the
// same original throughout the document; a final check refuses a result in
// which any original identifier can still be found. Pure functions; the input
// is never changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/encoding.h"
#include "util/errors.h"
#include "util/json.h"

namespace corvane {

// What replaces a serial inside an EDID: the number 0 ("not used") and the
// text "0", which the findings never count as a serial, so redaction cannot
// create a shared identity that the original did not have.
inline constexpr std::uint32_t REDACTED_SERIAL_NUMBER = 0;
inline constexpr const char* REDACTED_SERIAL_TEXT = "0";

struct RedactedEdid {
    Bytes bytes;
    // The identifiers that were replaced, in the order met: serial numbers
    // other than 0, serial texts other than "" and "0", and container ids
    // other than all zeros (16 bytes each).
    std::vector<std::uint32_t> serial_numbers;
    std::vector<std::string> serial_texts;
    std::vector<Bytes> container_ids;
    // Structure that could not be followed, and what was done about it.
    std::vector<std::string> warnings;
};

// Replaces, in every whole block: in the base block and any copy of it, bytes
// 12 to 15 and every serial-number descriptor (tag 0xFF); in CTA blocks every
// serial-number descriptor among the detailed timings; in DisplayID blocks the
// serial numbers of product identification and tiled display topology
// blocks, serial-number texts and container ids. A name or text descriptor
// that repeats a serial text (of four or more characters) as a whole word is
// replaced too. A DisplayID data block that runs past its section or block is
// zeroed up to that end, with a warning. Applying it again changes nothing.
RedactedEdid redact_edid(const Bytes& edid);

// A redacted document that would still hold an original identifier, or whose
// display ids would no longer be unique: nothing is exported.
class RedactionIncomplete : public MessageError {
public:
    using MessageError::MessageError;
};

// The session document with every EDID redacted (`edid_hex` and metadata
// `cached_edid_hex`; any decoded `edid` tree decoded afresh) and every
// identifier replaced in every text of the document (ids, mirrors, names,
// errors, observation evidence, coverage details, metadata under any key):
// EDID and metadata serial texts, serial numbers in decimal and hexadecimal
// (either byte order, with or without "0x"), container ids, Windows instance
// ids and macOS profile ids. Replacement is by whole token (an occurrence not
// touching a letter or digit on either side, compared without case), so an
// unrelated id that merely contains the same characters is left whole.
// Numeric metadata under a key that names a serial, or equal to an EDID
// serial number, becomes 0. A `redaction` member, after
// `omitted_snapshot_count`, says what was done; the session reader ignores
// it, so the document imports as before. Throws RedactionIncomplete when the
// check of the result still finds an original identifier.
Json redact_session(const Json& document);

// Whether an export query asks for the redacted form: any parameter whose
// name begins with "redact" (compared without case) and whose value is
// anything but exactly "0", including none, so a typo never gives away serials.
bool export_wants_redaction(std::string_view query);

}  // namespace corvane

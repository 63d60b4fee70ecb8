// edid_report must take any bytes without throwing and give a report that is
// always writable as JSON (and written directly from the bytes, the same
// text), whose fields name only bytes of the input and together name every
// byte of every whole block (the hex view relies on it), and whose summary is
// valid exactly when no problem is an error. The text form must render, and
// redaction must keep every block's sum, be complete (redacting again finds
// nothing) and leave the report no serial to show.
//
// Input: the EDID bytes (seeds are corpus EDIDs).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "edid.h"
#include "edid_report.h"
#include "redact.h"
#include "util/json.h"
#include "util/json_text.h"

namespace {

void cover(const corvane::Json& section, std::vector<bool>& covered) {
    const corvane::Json* fields = corvane::find_member(section, "fields");
    const corvane::Json* sections = corvane::find_member(section, "sections");
    if (fields == nullptr || sections == nullptr) std::abort();
    for (const auto& [key, field] : fields->items()) {
        (void)key;
        const corvane::Json& offset = field.at("offset");
        const auto length = field.at("length").get<std::size_t>();
        if (offset.is_null()) {
            if (length != 0) std::abort();
            continue;
        }
        const auto first = offset.get<std::size_t>();
        if (first + length > covered.size()) std::abort();
        for (std::size_t i = first; i < first + length; ++i) covered[i] = true;
    }
    for (const corvane::Json& child : *sections) cover(child, covered);
}

// Every serial the report decodes, wherever it found one, is the redacted value.
void no_serials(const corvane::Json& section) {
    for (const auto& [key, field] : section.at("fields").items()) {
        const corvane::Json& value = field.at("value");
        if (key == "serial_number" && !value.is_null() && value != 0) std::abort();
        if (key == "serial_text" && !value.is_null() && value != "" && value != "0") std::abort();
    }
    for (const corvane::Json& inner : section.at("sections")) no_serials(inner);
}

unsigned block_sum(const std::uint8_t* p) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < 128; ++i) sum += p[i];
    return sum & 0xFF;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvane::PnpNames names = corvane::PnpNames::parse("ABC\tA Name\n");
    corvane::EdidReportOptions options;
    options.names = &names;
    const corvane::Json report = corvane::edid_report(data, size, options);
    // The text written while reading, without the tree, is the tree's text.
    std::string written;
    corvane::append_edid_report_json(written, data, size, options);
    if (written != corvane::json_text(report)) std::abort();
    corvane::edid_report_text(report);

    const std::size_t blocks = std::min(size / 128, corvane::MAX_EDID_BYTES / 128);
    if (report.at("blocks").size() != blocks) std::abort();
    std::vector<bool> covered(size, false);
    for (const corvane::Json& block : report.at("blocks")) cover(block, covered);
    for (std::size_t i = 0; i < blocks * 128; ++i)
        if (!covered[i]) std::abort();

    bool error = false;
    for (const corvane::Json& problem : report.at("problems")) error |= problem.at("severity") == "error";
    if (report.at("summary").at("valid").get<bool>() == error) std::abort();

    const corvane::Bytes bytes(data, data + size);
    const corvane::RedactedEdid redacted = corvane::redact_edid(bytes);
    if (redacted.bytes.size() != size) std::abort();
    for (std::size_t b = 0; b < blocks; ++b)
        if (block_sum(redacted.bytes.data() + b * 128) != block_sum(data + b * 128)) std::abort();
    const corvane::RedactedEdid again = corvane::redact_edid(redacted.bytes);
    if (again.bytes != redacted.bytes || !again.serial_numbers.empty() || !again.serial_texts.empty() ||
        !again.container_ids.empty())
        std::abort();
    const corvane::Json redacted_report = corvane::edid_report(redacted.bytes.data(), size, options);
    for (const corvane::Json& block : redacted_report.at("blocks")) no_serials(block);
    return 0;
}

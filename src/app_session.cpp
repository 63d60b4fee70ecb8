// Session import (a session document, a bare snapshot or a raw EDID file) and
// the session export within its byte budget.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "analysis.h"
#include "app.h"
#include "collectors/capture.h"
#include "edid.h"
#include "models.h"
#include "storage.h"
#include "timeline.h"
#include "util/digest.h"
#include "util/encoding.h"
#include "util/errors.h"
#include "util/json_text.h"
#include "util/timestamp.h"
#include "util/unicode.h"
#include "util/value_text.h"

namespace corvane {

namespace {

// 16777216 - 16384 = 16760832, and half of that is the budget. It is compared with the summed JSON
// length of the rows alone.
constexpr std::size_t EXPORT_BUDGET = (MAX_SESSION_BYTES - 16384) / 2;  // 8380416 bytes
constexpr std::int64_t EXPORT_HISTORY = 10000;
constexpr std::size_t FILENAME_KEPT = 200;

struct ParsedImport {
    std::vector<Json> rows;
    std::optional<std::string> baseline_id;
};

Json edid_row(const Bytes& bytes, const Json* filename) {
    std::string name = "Imported EDID";
    if (filename != nullptr) {
        const std::string text = value_text(*filename);
        std::size_t pos = 0;
        // Cut by code points, so a name of 250 two-byte letters keeps 200 of them, 400 bytes, with
        // no split character.
        for (std::size_t n = 0; n < FILENAME_KEPT && pos < text.size(); ++n) next_code_point(text, pos);
        name = text.substr(0, pos);
    }
    Json display = Json::object();
    append_member(display, "id", "imported-profile");
    append_member(display, "name", std::move(name));
    append_member(display, "edid_hex", hex_encode(bytes));
    // A file tells nothing about a connection, so the status is unknown.
    append_member(display, "status", "unknown");
    append_member(display, "provenance", "imported");
    append_member(display, "source", "EDID file");
    Json row = Json::object();
    append_member(row, "id", uuid4());
    append_member(row, "captured_at", now());
    append_member(row, "platform", "import");
    append_member(row, "source", "import");
    append_member(row, "displays", Json::array({std::move(display)}));
    return normalize_snapshot(row, true);
}

// Everything an import needs from its input, worked out before the core is locked.
ParsedImport parse_import(const Json& body) {
    const Json* content = find_member(body, "content");
    if (!body.is_object() || content == nullptr || !content->is_string())
        throw ValueError("Import requires text content and an encoding");
    const std::string& text = content->get_ref<const std::string&>();
    const auto encoding = get_text(body, "encoding");
    ParsedImport parsed;
    if (encoding == std::string_view("json")) {
        Json value = read_json(text);
        // A top-level "displays" marks a bare snapshot. It is wrapped as a session of one, so both
        // forms pass through the same parser and its checks.
        if (value.is_object() && has_member(value, "displays")) {
            Json session = Json::object();
            append_member(session, "format", "corvane-session");
            append_member(session, "version", 1);
            append_member(session, "snapshots", Json::array({std::move(value)}));
            value = std::move(session);
        }
        ParsedSession session = parse_session_compact(std::move(value));
        parsed.rows = std::move(session.snapshots);
        parsed.baseline_id = std::move(session.baseline_id);
    } else if (encoding == std::string_view("hex") || encoding == std::string_view("base64")) {
        const std::optional<Bytes> bytes = *encoding == "hex" ? hex_decode(text) : base64_decode_strict(text);
        if (!bytes) throw ValueError("Invalid EDID encoding");
        // Measured after decoding, so the limit is the same for both encodings; 32768 bytes are
        // 65536 hex digits.
        if (bytes->size() > MAX_EDID_BYTES) throw ValueError("EDID exceeds 32 KiB");
        parsed.rows.push_back(edid_row(*bytes, find_member(body, "filename")));
        drop_edid_trees(parsed.rows.back());
    } else {
        throw ValueError("Encoding must be json, hex, or base64");
    }
    return parsed;
}

}  // namespace

Json Application::import_data(const Json& body) {
    ParsedImport parsed = parse_import(body);
    std::vector<Json>& rows = parsed.rows;
    {
        std::lock_guard guard(lock_);
        const ViewChange view_change{*this};
        if (_refusing()) throw ApplicationClosed("The local core is stopping.");

        // Matched by the file's own ids, so it must run before they are replaced below. Row 0
        // stays chosen when no baseline is named or its id matches none; of duplicate ids the
        // first wins.
        std::size_t chosen = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (parsed.baseline_id && text_of(rows[i], "id") == *parsed.baseline_id) {
                chosen = i;
                break;
            }
        }
        // Fresh ids let the same file be imported twice without clashing with stored rows, and
        // back the all_new passed to save_session_rows.
        for (Json& row : rows) set_member(row, "id", "import-" + uuid4());
        const std::string baseline_id = text_of(rows[chosen], "id");

        // The rows, their events and the baseline settings are stored in one
        // transaction: an import that fails half-way leaves nothing behind.
        storage_->transaction([&] {
            storage_->set_setting("baseline_id", baseline_id);
            save_session_rows(*storage_, rows, mode_text(Mode::import),
                              core_event("session_import", "Session imported",
                                         "Imported evidence is historical, not a current OS observation.", {}),
                              StoredRows::all_new);
            storage_->set_setting("baseline_import_id", baseline_id);
            // Marks this import's rows: pruning counts them apart, so the
            // import never deletes what it has just stored.
            storage_->set_setting(LATEST_IMPORT_SETTING, text_of(rows.front(), "id"));
        });

        // Reached once the transaction has succeeded, so a failed import leaves mode, watcher and
        // snapshots in memory as they were.
        _stop_watch();
        capture_->close();
        mode_ = Mode::import;
        monitoring_ = false;
        // `rows` must not be read after this move; `chosen` still fits, because the order is
        // unchanged.
        replay_rows_ = std::move(rows);
        replay_index_ = 0;
        baseline_ = _replay_row(chosen);
        snapshot_ = _replay_row(0);
        _prune(text_of(*snapshot_, "id"));
        wakeup_.set();
        _notify();
    }
    return state();
}

Json Application::export_session() {
    std::lock_guard guard(lock_);
    if (_refusing()) throw ApplicationClosed("The local core is stopping.");

    std::vector<Json> selection;
    // Ids already decided, selected or omitted: the current snapshot is also
    // a history or replay row, and a row counts once.
    std::unordered_set<std::string> decided;
    std::size_t used = 0;
    std::int64_t omitted = 0;
    // The baseline is taken first and without a budget test, so the exported baseline_id names a
    // row in the document. Its size still counts against the other rows.
    if (baseline_) {
        used = json_text_length(*baseline_);
        decided.insert(text_of(*baseline_, "id"));
        selection.push_back(*baseline_);
    }
    // _enter_live clears the replay rows, so an empty list means that history comes from the store
    // and that just live rows are considered.
    const bool live = replay_rows_.empty();
    // Takes a row if it fits. An oversized one is passed over without ending the search: with
    // 8000000 used, a row of 500000 is omitted (8500000 > 8380416), while a following one of
    // 300000 fits. The id is marked decided in both cases, so no row is counted as omitted twice.
    const auto consider = [&](const Json& row) {
        if (live && get_text(row, "source") != std::string_view("live")) return;
        const std::size_t size = json_text_length(row);
        decided.insert(text_of(row, "id"));
        if (used + size > EXPORT_BUDGET) {
            ++omitted;
            return;
        }
        used += size;
        selection.push_back(row);
    };

    // The current snapshot goes before the older rows, which could otherwise use up the budget.
    if (snapshot_ && !decided.count(text_of(*snapshot_, "id"))) consider(*snapshot_);
    if (!live) {
        // Walks from the last row back: with 3 rows, 2, 1, 0. If the budget runs short, the rows
        // near the start are the ones tried last.
        for (std::size_t i = replay_rows_.size(); i-- > 0;)
            if (!decided.count(text_of(replay_rows_[i], "id"))) consider(_replay_row(i));
    } else {
        for (const Json& entry : storage_->history(EXPORT_HISTORY)) {
            const std::string id = text_of(entry, "id");
            if (decided.count(id)) continue;
            if (get_text(entry, "source") != std::string_view("live")) continue;  // never counted as omitted
            // A row for which load gives nothing is left out without counting as omitted.
            if (const std::optional<Json> row = storage_->load(id)) consider(*row);
        }
    }

    // The selection was built by priority; this puts the rows in time order, comparing stamps as
    // text. Rows with equal stamps keep their selection order.
    std::stable_sort(selection.begin(), selection.end(), [](const Json& a, const Json& b) {
        return text_of(a, "captured_at") < text_of(b, "captured_at");
    });
    Json snapshots = Json::array();
    for (Json& row : selection) {
        // The "edid" member goes while edid_hex stays. The sizes were measured with it present, so
        // the rows are no larger than counted.
        for (Json& display : *find_member(row, "displays")) erase_member(display, "edid");
        snapshots.push_back(std::move(row));
    }
    Json document = Json::object();
    append_member(document, "format", "corvane-session");
    append_member(document, "version", 1);
    append_member(document, "exported_at", now());
    append_member(document, "baseline_id", baseline_ ? Json(text_of(*baseline_, "id")) : Json(nullptr));
    append_member(document, "omitted_snapshot_count", omitted);
    append_member(document, "snapshots", std::move(snapshots));
    return document;
}

}  // namespace corvane

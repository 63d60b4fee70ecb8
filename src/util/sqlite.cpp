/*
 * Wraps SQLite connections, prepared statements and transactions in owning objects, turning failed
 * calls into Error with the database's name and SQLite's own message. A Connection opens the
 * handle and keeps compiled statements by SQL text; a Statement is bound, stepped, read by column
 * and reset before its next use. A Transaction begins on construction and rolls back on
 * destruction unless committed, nesting through savepoints. The connection's depth count and
 * SQLite's own autocommit state together reveal a transaction that SQLite has ended by itself.
 */
#include "util/sqlite.h"

#include <sqlite3.h>

#include <climits>
#include <utility>

namespace corvane::sqlite {

namespace {

std::string database_name(sqlite3* db) {
    // SQLite gives a null or empty name for a database without a file, such as an in-memory one.
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    return name && *name ? name : "(no file)";
}

// The message and code come from the connection's latest call, so raise must run before anything
// else uses that connection. Without a connection, rc alone supplies both.
[[noreturn]] void raise(sqlite3* db, int rc, std::string_view what) {
    std::string message = "History database ";
    message += database_name(db);
    message += ": ";
    message += what;
    message += " failed: ";
    message += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw Error(std::move(message), db ? sqlite3_extended_errcode(db) : rc);
}

int checked_length(std::size_t size) {
    // SQLite takes lengths as int. A larger size could turn negative, which SQLite reads as "up to
    // the first NUL".
    if (size > static_cast<std::size_t>(INT_MAX)) throw Error("History database: value too large to bind", SQLITE_TOOBIG);
    return static_cast<int>(size);
}

}  // namespace

// ---- Statement ----

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    const int rc = sqlite3_prepare_v3(db, sql.data(), checked_length(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        // A constructor that throws gets no destructor call, so cleanup happens here; finalising
        // null does nothing.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        raise(db, rc, "preparing a statement");
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The old statement goes before the new one is taken. The source is left null, so a
        // statement is finalised by one owner.
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

void Statement::fail(int rc, std::string_view what) const { raise(db_, rc, what); }

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before step.
    // Parameters count from 1, columns from 0.
    const int rc = sqlite3_bind_text(stmt_, index, text.data(), checked_length(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) fail(rc, "binding a parameter");
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) fail(rc, "binding a parameter");
    return *this;
}

Statement& Statement::bind_blob(int index, const void* data, std::size_t size) {
    // A zero-length blob must still be a blob, not null: the empty EDID is stored.
    const int rc = size == 0 ? sqlite3_bind_zeroblob(stmt_, index, 0)
                             : sqlite3_bind_blob(stmt_, index, data, checked_length(size), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) fail(rc, "binding a parameter");
    return *this;
}

Statement& Statement::bind_null(int index) {
    const int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) fail(rc, "binding a parameter");
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The error of sqlite3_step is kept until reset; report it first.
    fail(rc, "running a statement");
}

void Statement::run() {
    while (step()) {
    }
}

// SQLite refuses new bindings on a statement that has been stepped until it is reset. Resetting
// keeps the old values, hence the separate clear. The result is ignored because it repeats an
// error step has already reported.
void Statement::reset() noexcept {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const noexcept { return sqlite3_column_count(stmt_); }

bool Statement::column_is_null(int index) const noexcept {
    return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

std::int64_t Statement::column_int(int index) const noexcept { return sqlite3_column_int64(stmt_, index); }

std::string_view Statement::column_text(int index) const noexcept {
    // The text is fetched before its length, since fetching may convert the value and change its
    // byte count. The view points into SQLite's memory and ends with the next step, reset or
    // finalisation.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    if (!text) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))};
}

std::string_view Statement::column_blob(int index) const noexcept {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
    // A zero-length blob also comes back as null, so it looks like SQL NULL here; column_is_null
    // tells them apart.
    if (!data) return {};
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))};
}

// ---- Connection ----

Connection::Connection(const std::string& path) : path_(path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still return a handle. It holds the error text, so that is read before
        // the handle is closed.
        std::string message = "History database " + path + ": opening failed: " +
                              (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close(db);
        throw Error(std::move(message), code);
    }
    sqlite3_extended_result_codes(db, 1);
    db_ = db;
}

Connection::~Connection() { close(); }

void Connection::close() noexcept {
    cache_.clear();  // statements are finalised before the connection goes
    if (db_) {
        // Unlike sqlite3_close, this accepts statements still alive, such as those handed out by
        // prepare, and frees the connection after the last is finalised.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    transaction_depth_ = 0;
}

void Connection::exec(std::string_view script) {
    // sqlite3_exec needs a terminating NUL, which a string_view does not promise.
    const std::string text(script);
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        sqlite3_free(error);
        raise(db_, rc, "running a script");
    }
}

Statement Connection::prepare(std::string_view sql) { return Statement(db_, sql); }

CachedStatement Connection::cached(const std::string& sql) {
    auto found = cache_.find(sql);
    // The statement is compiled before the entry is added, so SQL that fails leaves nothing
    // cached. The same text finds the same Statement, so its uses must not overlap.
    if (found == cache_.end()) found = cache_.emplace(sql, std::make_unique<Statement>(db_, sql)).first;
    return CachedStatement(*found->second);
}

bool Connection::is_readonly() const noexcept { return db_ && sqlite3_db_readonly(db_, "main") == 1; }

// Autocommit is off exactly while a transaction is open, including one begun through exec.
bool Connection::in_transaction() const noexcept { return db_ && sqlite3_get_autocommit(db_) == 0; }

std::int64_t Connection::changes() const noexcept { return db_ ? sqlite3_changes64(db_) : 0; }

void Connection::set_busy_timeout(int milliseconds) {
    const int rc = sqlite3_busy_timeout(db_, milliseconds);
    if (rc != SQLITE_OK) raise(db_, rc, "setting the busy timeout");
}

// ---- Transaction ----

Transaction::Transaction(Connection& connection) : connection_(connection) {
    if (connection_.transaction_depth_ > 0 && !connection_.in_transaction()) {
        // SQLite ended the enclosing transaction itself (a full disk, an I/O
        // error): writing on would commit piece by piece.
        throw Error("History database " + connection_.path() +
                        ": the enclosing transaction was rolled back after an earlier error",
                    SQLITE_ABORT);
    }
    nested_ = connection_.in_transaction();
    // IMMEDIATE takes the write lock now, so a busy database fails here and not at a later write.
    // Savepoints may share a name, as SQLite matches the innermost.
    connection_.exec(nested_ ? "SAVEPOINT corvane_nested" : "BEGIN IMMEDIATE");
    // Counted after exec succeeds: if it throws, no destructor runs to take the count back.
    ++connection_.transaction_depth_;
}

Transaction::~Transaction() { rollback(); }

void Transaction::commit() {
    if (!open_) throw std::logic_error("transaction already finished");
    // If this throws, open_ stays true and the destructor still rolls back.
    connection_.exec(nested_ ? "RELEASE corvane_nested" : "COMMIT");
    open_ = false;
    --connection_.transaction_depth_;
}

void Transaction::rollback() noexcept {
    if (!open_) return;
    open_ = false;
    --connection_.transaction_depth_;
    if (!connection_.in_transaction()) return;  // SQLite already rolled it back
    // Errors are ignored: the guard runs during unwinding and must not throw.
    sqlite3_exec(connection_.db_, nested_ ? "ROLLBACK TO corvane_nested; RELEASE corvane_nested" : "ROLLBACK",
                 nullptr, nullptr, nullptr);
}

}  // namespace corvane::sqlite

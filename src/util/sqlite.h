// A small RAII layer over the SQLite C API: one connection, prepared
// statements with bound parameters (values never enter SQL text), and a
// transaction guard that nests as savepoints and rolls back unless committed.
// It knows nothing of snapshots; it never builds SQL from values.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace corvane::sqlite {

// A failure reported by SQLite; the message names what was being done and
// carries SQLite's own text. `code()` is the extended result code.
class Error : public std::runtime_error {
public:
    Error(std::string message, int code) : std::runtime_error(std::move(message)), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1, as in SQLite.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind_blob(int index, const void* data, std::size_t size);
    Statement& bind_null(int index);

    // Advances the statement: true when a row is ready, false when it is done.
    bool step();
    // Steps until done, discarding any rows.
    void run();
    // Back to the start with every parameter cleared; releases the read the
    // statement may hold. Never throws.
    void reset() noexcept;

    int column_count() const noexcept;
    bool column_is_null(int index) const noexcept;
    std::int64_t column_int(int index) const noexcept;
    std::string_view column_text(int index) const noexcept;  // empty for null
    std::string_view column_blob(int index) const noexcept;  // raw bytes; empty for null

private:
    [[noreturn]] void fail(int rc, std::string_view what) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// A statement taken from the connection's cache; reset (parameters cleared,
// read released) when the handle goes out of scope.
class CachedStatement {
public:
    explicit CachedStatement(Statement& statement) noexcept : statement_(&statement) {}
    ~CachedStatement() { statement_->reset(); }
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;
    Statement* operator->() const noexcept { return statement_; }
    Statement& operator*() const noexcept { return *statement_; }

private:
    Statement* statement_;
};

class Connection {
public:
    // Opens (creating when absent) the database file at `path` for reading and
    // writing, usable from any thread. Throws Error when SQLite refuses.
    explicit Connection(const std::string& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs a script of one or more statements without parameters.
    void exec(std::string_view script);
    Statement prepare(std::string_view sql);
    // The prepared statement for `sql`, kept for the life of the connection.
    CachedStatement cached(const std::string& sql);

    bool is_open() const noexcept { return db_ != nullptr; }
    bool is_readonly() const noexcept;
    bool in_transaction() const noexcept;
    std::int64_t changes() const noexcept;
    void set_busy_timeout(int milliseconds);
    const std::string& path() const noexcept { return path_; }
    // Finalises every statement and closes the connection. Safe to repeat.
    void close() noexcept;

private:
    friend class Transaction;
    sqlite3* db_ = nullptr;
    std::string path_;
    std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
    int transaction_depth_ = 0;
};

// Opens a transaction (BEGIN IMMEDIATE) or, inside one, a savepoint. Without
// commit() the destructor rolls back: the whole transaction, or only the
// savepoint's part, so an error inside a nested call undoes just that call.
// A guard belongs to one thread; the caller serialises use of the connection.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback() noexcept;
    bool nested() const noexcept { return nested_; }

private:
    Connection& connection_;
    bool nested_ = false;
    bool open_ = true;
};

}  // namespace corvane::sqlite

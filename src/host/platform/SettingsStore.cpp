/*
 * Stores typed key-value settings in an SQLite file in the persistent-data folder. Each get, set
 * or delete goes through Store::With, which takes the lock, makes sure the right database is open
 * and then runs the operation on prepared statements. The first write opens a transaction that
 * gathers later writes until Save, Reset, a change of folder or process exit commits it. Reads use
 * the same connection and so see writes not yet committed. A file that cannot be opened is
 * replaced by an in-memory database.
 */
#include "host/platform/SettingsStore.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "host/platform/Application.h"
#include "host/platform/Console.h"

namespace Host {
namespace {

namespace fs = std::filesystem;

// These numbers are written to the kind column, so renumbering them would make existing files read
// back wrongly.
enum class Kind : int { Int = 0, Float = 1, String = 2 };

// The value column has no declared type, so SQLite keeps each value in the form it was bound. With
// key as primary key, storing a different type under a key replaces the old entry.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)";

// One prepared statement, finalised with its owner.
class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(_stmt); }

  bool Prepare(sqlite3* db, const char* sql) {
    // Finalising a null statement does nothing, so this works for first use and for preparing
    // again after a reopen.
    sqlite3_finalize(_stmt);
    _stmt = nullptr;
    return sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr) == SQLITE_OK;
  }
  sqlite3_stmt* get() const { return _stmt; }
  void Release() {
    sqlite3_finalize(_stmt);
    _stmt = nullptr;
  }

 private:
  sqlite3_stmt* _stmt = nullptr;
};

// Resets a statement when a use of it ends, whatever the outcome.
struct Use {
  sqlite3_stmt* stmt;
  explicit Use(const Statement& s) : stmt(s.get()) {}
  ~Use() {
    // Resetting ends the statement's hold on the database but keeps its bindings, hence the
    // separate clear.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
  void Key(int index, const std::string& key) const {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string need not outlive the
    // call.
    sqlite3_bind_text(stmt, index, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  }
};

// Only the member that matches kind carries data. Callers fill this by position, so the field
// order matters.
struct Value {
  Kind kind;
  sqlite3_int64 integer = 0;
  double real = 0;
  std::string text;
};

// The mutex is not recursive. Code run inside With may call Read, Write, Delete, DeleteAll and
// Commit, which take no lock, but calling With, Save, Close or FilePath there would lock it twice.
class Store {
 public:
  ~Store() { Close(); }

  // Every public operation runs under the lock, on a database open in the current persistent-data folder.
  template <class F>
  auto With(F&& f) {
    std::lock_guard guard(_lock);
    EnsureOpen();
    return f(*this);
  }

  void Close() {
    std::lock_guard guard(_lock);
    CloseLocked();
  }

  // Only a write opens a transaction, so with none open there is nothing to save, and a run that never
  // touches a setting never opens (or maps the code of) the database.
  void Save() {
    std::lock_guard guard(_lock);
    Commit();
  }

  std::string FilePath() {
    std::lock_guard guard(_lock);
    // Does not open the database: the path is empty before the first open, and ":memory:" while
    // the fallback is in use.
    return _file;
  }

  void Write(const std::string& key, const Value& value) {
    if (!BeginWrite()) return;
    Use use(_upsert);
    use.Key(1, key);
    sqlite3_bind_int(use.stmt, 2, static_cast<int>(value.kind));
    switch (value.kind) {
      case Kind::Int: sqlite3_bind_int64(use.stmt, 3, value.integer); break;
      case Kind::Float: sqlite3_bind_double(use.stmt, 3, value.real); break;
      case Kind::String:
        sqlite3_bind_text(use.stmt, 3, value.text.data(), static_cast<int>(value.text.size()), SQLITE_TRANSIENT);
        break;
    }
    if (sqlite3_step(use.stmt) != SQLITE_DONE) Fail("cannot store '" + key + "'");
  }

  // A missing key and a failed read both give nullopt, so getters fall back to their default; only
  // the failure is logged.
  std::optional<Value> Read(const std::string& key) {
    Use use(_select);
    use.Key(1, key);
    int rc = sqlite3_step(use.stmt);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) {
      Fail("cannot read '" + key + "'");
      return std::nullopt;
    }
    Value value{static_cast<Kind>(sqlite3_column_int(use.stmt, 0))};
    switch (value.kind) {
      case Kind::Int: value.integer = sqlite3_column_int64(use.stmt, 1); break;
      case Kind::Float: value.real = sqlite3_column_double(use.stmt, 1); break;
      case Kind::String: {
        // The text is fetched before its byte count because fetching may convert the value and
        // change its length. It is copied here since the pointer dies when the statement is reset.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(use.stmt, 1));
        value.text.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(use.stmt, 1)));
        break;
      }
      // The kind comes from the file unchecked; an unknown number such as 7 is treated as a
      // missing key.
      default: return std::nullopt;
    }
    return value;
  }

  void Delete(const std::string& key) {
    if (!BeginWrite()) return;
    Use use(_delete);
    use.Key(1, key);
    if (sqlite3_step(use.stmt) != SQLITE_DONE) Fail("cannot delete '" + key + "'");
  }

  void DeleteAll() {
    if (!BeginWrite()) return;
    Use use(_deleteAll);
    if (sqlite3_step(use.stmt) != SQLITE_DONE) Fail("cannot delete every key");
  }

  void Commit() {
    if (!_inTransaction) return;
    Use use(_commit);
    if (sqlite3_step(use.stmt) != SQLITE_DONE) {
      Fail("cannot save");
      return;
    }
    // Reached only on success, so after a failed COMMIT the flag stays set and a later Save tries
    // again.
    _inTransaction = false;
  }

 private:
  void EnsureOpen() {
    std::string folder = Application::persistentDataPath();
    // Compared on every operation, so a changed data folder commits and closes the old store and
    // opens the one in the new folder. After a fall back to memory the folder still matches, and
    // the file is not tried again until Close or a folder change.
    if (_db && folder == _folder) return;
    CloseLocked();
    _folder = folder;
    std::error_code error;
    // The error code overload does not throw; if the folder is unusable, the open below fails and
    // leads to the fallback.
    fs::create_directories(folder, error);
    std::string file = (fs::path(folder) / "settings.db").string();
    if (OpenFile(file)) return;
    // A damaged file is kept beside the new one rather than thrown away.
    if (_damaged) {
      std::string aside = file + ".damaged-" +
                          std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
      // The write-ahead log and shared-memory files belong to the database by name, so they move
      // with it and cannot be taken for the new file's. Either may be absent, and that error is
      // ignored.
      for (const char* suffix : {"", "-wal", "-shm"}) fs::rename(file + suffix, aside + suffix, error);
      Console::LogError("SettingsStore: '" + file + "' is damaged; it was moved to '" + aside +
                        "' and a new store was started");
      if (OpenFile(file)) return;
    }
    Console::LogError("SettingsStore: cannot open '" + file + "'; settings are kept in memory for this run only");
    OpenFile(":memory:");
  }

  bool OpenFile(const std::string& file) {
    _damaged = false;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      // SQLite usually hands back a connection even when opening fails, and it has to be closed.
      sqlite3_close(db);
      return false;
    }
    _db = db;
    _file = file;
    // Waits up to 2000 ms for another connection's lock before a step fails as busy.
    sqlite3_busy_timeout(_db, 2000);
    // The schema is a fixed text; keys and values only ever reach the database as bound parameters.
    bool ready = Exec("PRAGMA journal_mode=WAL") && Exec("PRAGMA synchronous=FULL") && Exec(kSchema) &&
                 _select.Prepare(_db, "SELECT kind, value FROM settings WHERE key = ?1") &&
                 _upsert.Prepare(_db,
                                 "INSERT INTO settings (key, kind, value) VALUES (?1, ?2, ?3) "
                                 "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value") &&
                 _delete.Prepare(_db, "DELETE FROM settings WHERE key = ?1") &&
                 _deleteAll.Prepare(_db, "DELETE FROM settings") && _begin.Prepare(_db, "BEGIN IMMEDIATE") &&
                 _commit.Prepare(_db, "COMMIT");
    if (!ready) {
      // The low byte of an extended code is its primary code: 267 & 0xff is 11, SQLITE_CORRUPT. It
      // must be read before the connection closes. Other failures, such as a locked file, do not
      // count as damage, so the file is left in place.
      int code = sqlite3_extended_errcode(_db) & 0xff;
      _damaged = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
      CloseLocked();
    }
    return ready;
  }

  bool Exec(const char* sql) {
    Statement statement;
    if (!statement.Prepare(_db, sql)) return false;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
  }

  // Writes gather in one transaction, which Save commits.
  bool BeginWrite() {
    // Ten sets followed by one Save make a single commit. BEGIN IMMEDIATE takes the write lock at
    // once, so a clash with another writer shows here, before any change is made.
    if (_inTransaction) return true;
    Use use(_begin);
    if (sqlite3_step(use.stmt) != SQLITE_DONE) {
      Fail("cannot start writing");
      return false;
    }
    _inTransaction = true;
    return true;
  }

  void Fail(const std::string& what) {
    // Call this straight after the failing step, as sqlite3_errmsg describes the most recent call
    // on the connection.
    Console::LogError("SettingsStore: " + what + " in '" + _file + "': " + sqlite3_errmsg(_db));
  }

  void CloseLocked() {
    if (!_db) return;
    // The order matters: committing needs its prepared statement, and sqlite3_close refuses to
    // close while statements remain unfinalised. The caller holds the lock.
    Commit();
    for (Statement* s : {&_select, &_upsert, &_delete, &_deleteAll, &_begin, &_commit}) s->Release();
    sqlite3_close(_db);
    _db = nullptr;
    _inTransaction = false;
  }

  std::mutex _lock;  // guards the connection and everything below
  sqlite3* _db = nullptr;
  std::string _folder, _file;
  bool _inTransaction = false;
  bool _damaged = false;
  Statement _select, _upsert, _delete, _deleteAll, _begin, _commit;
};

Store& Shared() {
  // Destroyed at process exit, which commits what was written since the last Save.
  static Store store;
  return store;
}

}  // namespace

void SettingsStore::SetInt(const std::string& key, int value) {
  Shared().With([&](Store& s) { s.Write(key, Value{Kind::Int, value}); });
}

int SettingsStore::GetInt(const std::string& key, int defaultValue) {
  return Shared().With([&](Store& s) {
    auto value = s.Read(key);
    // Kinds are not converted: after SetFloat on a key, GetInt on it returns the default.
    return value && value->kind == Kind::Int ? static_cast<int>(value->integer) : defaultValue;
  });
}

void SettingsStore::SetFloat(const std::string& key, float value) {
  // The 0 fills the unused integer member. A float widens to double exactly, so GetFloat returns
  // the same value.
  Shared().With([&](Store& s) { s.Write(key, Value{Kind::Float, 0, value}); });
}

float SettingsStore::GetFloat(const std::string& key, float defaultValue) {
  return Shared().With([&](Store& s) {
    auto value = s.Read(key);
    return value && value->kind == Kind::Float ? static_cast<float>(value->real) : defaultValue;
  });
}

void SettingsStore::SetString(const std::string& key, const std::string& value) {
  Shared().With([&](Store& s) { s.Write(key, Value{Kind::String, 0, 0, value}); });
}

std::string SettingsStore::GetString(const std::string& key, const std::string& defaultValue) {
  return Shared().With([&](Store& s) {
    auto value = s.Read(key);
    return value && value->kind == Kind::String ? value->text : defaultValue;
  });
}

bool SettingsStore::HasKey(const std::string& key) {
  return Shared().With([&](Store& s) { return s.Read(key).has_value(); });
}

void SettingsStore::DeleteKey(const std::string& key) {
  Shared().With([&](Store& s) { s.Delete(key); });
}

void SettingsStore::DeleteAll() {
  Shared().With([](Store& s) { s.DeleteAll(); });
}

void SettingsStore::Save() { Shared().Save(); }

// Commits and closes but deletes no settings; the next operation opens the store again.
void SettingsStore::Reset() { Shared().Close(); }

std::string SettingsStore::FilePath() { return Shared().FilePath(); }

}  // namespace Host

#pragma once
// Stored preferences: integer and string values by key, kept in one file and rewritten
// atomically (temporary file + fsync + rename, mode 0600) after every change. The write runs
// on a background thread so a change never waits for the disk; only the newest state is
// written when changes come faster than the disk. A missing, unreadable, oversized or corrupt
// file yields an empty store (defaults) and is replaced by the next write; a failed write is
// logged and the values stay in memory. Values are never logged. Use from one thread.
//
// File format (text, one entry a line, bytes outside '!'..'~' and '%' written as %XX):
//   skarvel-prefs 1
//   i <key> <decimal int32>
//   s <key> <string>
//   end <FNV-1a 64 of all preceding bytes, 16 hex digits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class Prefs {
 public:
  static constexpr std::size_t kMaxKeyBytes = 256;
  static constexpr std::size_t kMaxValueBytes = 64 * 1024;
  static constexpr std::size_t kMaxEntries = 4096;
  static constexpr std::uintmax_t kMaxFileBytes = 1024 * 1024;

  // Reads `file` now. An empty path keeps the values in memory only.
  explicit Prefs(std::filesystem::path file);
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;
  // Waits for the last change to reach the disk.
  ~Prefs();

  // The process's store, opened on first use at DefaultPath().
  static Prefs& Shared();
  // Points the shared store at another file (tests, --config): reads it now.
  static void UseFile(const std::filesystem::path& file);
  // $XDG_CONFIG_HOME/skarvel/prefs, else $HOME/.config/skarvel/prefs; empty when neither is set.
  static std::filesystem::path DefaultPath();

  int GetInt(std::string_view key, int defaultValue = 0) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
  bool HasKey(std::string_view key) const;
  // Setters return false (and change nothing) for an empty or oversized key or value, or when
  // the store is full. Setting the value already stored writes nothing.
  bool SetInt(std::string_view key, int value);
  bool SetString(std::string_view key, std::string_view value);
  void DeleteKey(std::string_view key);
  void DeleteAll();
  // Writes the current state now and waits for it; false when the write failed.
  bool Save();
  // Waits until every change so far is on disk (or failed); false when the last write failed.
  bool Flush();

  const std::filesystem::path& path() const { return file_; }
  // The file existed but could not be used (read error or corrupt) when it was read.
  bool loadedCorrupt() const { return loadedCorrupt_; }

 private:
  using Value = std::variant<int, std::string>;
  class Writer;
  bool Set(std::string_view key, Value value);
  void Load();
  std::string Serialize() const;
  void Post();

  std::filesystem::path file_;
  std::map<std::string, Value, std::less<>> values_;
  bool loadedCorrupt_ = false;
  std::unique_ptr<Writer> writer_;
};

}  // namespace engine

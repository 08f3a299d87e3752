// The accounts a server keeps across runs, in a small text file of its own: a header line, then
// one line per account with the account's key (a hash of its ID, never the ID itself, which is
// the account's only credential) and its display name.
//
// Reading is bounded (file size, line count, field shapes); a malformed line is skipped and
// counted, and a file that is not ours is moved aside to "<file>.unreadable" so that nothing in
// it is overwritten. Writing is atomic (a fresh temporary file, made readable only by the
// owner, flushed to disk and renamed over the old one), so a crash leaves the old or the new
// file, never a mix.
//
// Blocking file I/O: call it from the server's own thread, never the client's main thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace server {

class AccountStore {
 public:
  struct Entry {
    std::string key;   // kKeyHexLength lower-case hex digits
    std::string name;  // a valid display name
  };
  static constexpr std::size_t kKeyHexLength = 64;
  static constexpr std::size_t kMaxFileBytes = 16u << 20;

  explicit AccountStore(std::filesystem::path file) : file_(std::move(file)) {}
  const std::filesystem::path& File() const { return file_; }

  struct LoadResult {
    std::vector<Entry> entries;
    std::size_t skipped = 0;  // malformed lines, and entries past maxEntries
    std::string error;        // why the file as a whole was not read; empty when it was
  };
  // A missing file reads as no accounts and no error.
  LoadResult Load(std::size_t maxEntries) const;
  // Replaces the file with these entries, creating its folder (owner only) when missing.
  bool Save(const std::vector<Entry>& entries, std::string& error) const;

  // The key under which an account ID is kept: hex of a 256-bit BLAKE2b hash of the ID.
  static std::string KeyOf(std::string_view id);

  // The practice server's file: $XDG_DATA_HOME/skarvel/practice-accounts, or
  // ~/.local/share/skarvel/practice-accounts; empty when neither can be found.
  static std::filesystem::path DefaultPracticeFile();

 private:
  std::filesystem::path file_;
};

}  // namespace server

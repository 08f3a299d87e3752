/*
 * Keeps account entries in a text file and turns an account ID into the key that stands for it
 * there. Load and Save put each key and name through the same tests, so a malformed entry is
 * dropped in either direction. The store holds the file's path but not the entries: a caller gets
 * the list from Load and has to hand a whole list to Save, which replaces what was on disk. Load
 * reports trouble inside its result, Save through its return value and error text.
 */
#include "server/AccountStore.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "server/UserIdentity.h"

namespace server {
namespace {

// Load moves aside a file that starts with other bytes, so changing this text drops the accounts
// in existing files.
constexpr std::string_view kHeader = "skarvel accounts 1\n";

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool ValidKey(std::string_view key) {
  if (key.size() != AccountStore::kKeyHexLength) return false;
  for (char c : key) {
    if (!IsLowerHex(c)) return false;
  }
  return true;
}

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// write may take just part of the text, so the loop removes what was taken and goes on; a call
// interrupted by a signal is tried again.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

// The hash is unkeyed, so an ID gives the same key in each run. Its 32 bytes become 64 digits,
// high half first: byte 0xa7 gives "a7".
std::string AccountStore::KeyOf(std::string_view id) {
  unsigned char hash[32];
  crypto_generichash(hash, sizeof(hash), reinterpret_cast<const unsigned char*>(id.data()),
                     id.size(), nullptr, 0);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(kKeyHexLength);
  for (unsigned char b : hash) {
    key.push_back(kHex[b >> 4]);
    key.push_back(kHex[b & 15]);
  }
  return key;
}

std::filesystem::path AccountStore::DefaultPracticeFile() {
  // Relative XDG paths are to be ignored, as with the preferences.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg) / "skarvel" / "practice-accounts";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / ".local" / "share" / "skarvel" / "practice-accounts";
  }
  return {};
}

AccountStore::LoadResult AccountStore::Load(std::size_t maxEntries) const {
  LoadResult result;
  std::error_code ec;
  const auto status = std::filesystem::status(file_, ec);
  // Tested before ec, since a missing file may set ec as well and is no error.
  if (status.type() == std::filesystem::file_type::not_found) return result;
  std::string text;
  if (ec) {
    result.error = "cannot be read";
  } else if (status.type() != std::filesystem::file_type::regular) {
    result.error = "not a regular file";
  } else if (std::filesystem::file_size(file_, ec) > kMaxFileBytes || ec) {
    result.error = "too large";
  } else {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (!in.good() && !in.eof()) {
      result.error = "read error";
    } else {
      text = buffer.str();
      if (!std::string_view(text).starts_with(kHeader)) result.error = "not an account file";
    }
  }
  if (!result.error.empty()) {
    // Keep what is there for a person to look at; the next save starts a fresh file.
    if (status.type() == std::filesystem::file_type::regular) {
      std::filesystem::path aside = file_;
      aside += ".unreadable";
      std::filesystem::rename(file_, aside, ec);
    }
    return result;
  }
  std::string_view rest = std::string_view(text).substr(kHeader.size());
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // The last line may lack its newline; npos then ends the loop after it.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    const auto space = line.find(' ');
    const std::string_view key = line.substr(0, space);
    const std::string_view name =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    // Lines past the limit are still counted: with maxEntries 2 and five good lines, two are kept
    // and skipped is 3. Repeated keys are kept as separate entries.
    if (!ValidKey(key) || !UserIdentity::ValidName(name) || result.entries.size() >= maxEntries) {
      ++result.skipped;
      continue;
    }
    result.entries.push_back({std::string(key), std::string(name)});
  }
  return result;
}

bool AccountStore::Save(const std::vector<Entry>& entries, std::string& error) const {
  std::string text(kHeader);
  for (const Entry& e : entries) {
    if (!ValidKey(e.key) || !UserIdentity::ValidName(e.name)) continue;
    text += e.key;
    text.push_back(' ');
    text += e.name;
    text.push_back('\n');
  }
  const std::filesystem::path folder = file_.parent_path();
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      error = "cannot create the folder: " + ec.message();
      return false;
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  }
  // Made beside the target, because rename cannot cross file systems.
  std::string temp = file_.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) {
    error = Errno("cannot create a temporary file");
    return false;
  }
  // Flushed before the rename below, so that the file's name does not come to point at contents
  // not yet on disk.
  const bool written =
      ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  // close may overwrite errno, so the cause of an earlier failure is kept for the message.
  const int savedErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    errno = written ? errno : savedErrno;
    error = Errno("cannot write");
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), file_.c_str()) != 0) {
    error = Errno("cannot replace the file");
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace server

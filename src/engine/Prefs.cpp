/*
 * Keeps integer and string settings in a sorted map and mirrors the whole map to one checksummed
 * text file. Load reads the file at construction, and Parse accepts it whole or not at all. A
 * change to the map goes through Post, which serializes all entries on the calling thread and
 * hands the finished text to a Writer, whose own thread does the disk work without touching the
 * map. Flush and the destructor wait on counters until the newest text has been tried.
 */
#include "engine/Prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/Log.h"
#include "util/ThreadName.h"

namespace engine {
namespace {

constexpr std::string_view kHeader = "skarvel-prefs 1\n";

// The cast to unsigned char matters: where char is signed, a byte such as 0xE9 would otherwise
// flip the upper bits of the sum as well.
std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char ch : bytes) {
    h ^= static_cast<unsigned char>(ch);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// Appends to `out` without clearing it. Space, newline and '%' are escaped because they separate
// fields, lines and escapes: "a b%" becomes a%20b%25.
void Encode(std::string_view in, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : in) {
    const auto b = static_cast<unsigned char>(ch);
    if (b > 0x20 && b < 0x7F && b != '%') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reverses Encode, replacing the contents of `out`. `limit` counts decoded bytes, so %41%42 counts
// as two, and a raw space, control or non-ASCII byte fails the whole field.
bool Decode(std::string_view in, std::string& out, std::size_t limit) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b == '%') {
      if (i + 2 >= in.size()) return false;
      const int hi = HexDigit(in[i + 1]);
      const int lo = HexDigit(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out.push_back(static_cast<char>((hi << 4) | lo));
      i += 2;
    } else if (b > 0x20 && b < 0x7F) {
      out.push_back(static_cast<char>(b));
    } else {
      return false;
    }
    if (out.size() > limit) return false;
  }
  return true;
}

// Parses a whole file; false leaves `values` unspecified.
template <class Map>
bool Parse(std::string_view text, Map& values, const char** why) {
  if (!text.starts_with(kHeader)) {
    *why = "unknown header";
    return false;
  }
  // Searching from the back finds the checksum line even when a key is named "end". The newline
  // required before it ensures that the last entry is terminated, so the loop below finds a '\n'
  // for each line.
  const std::size_t endLine = text.rfind("end ");
  if (endLine == std::string_view::npos || endLine < kHeader.size() || text[endLine - 1] != '\n' ||
      !text.ends_with('\n')) {
    *why = "truncated";
    return false;
  }
  // Drops "end " and the final newline; the check above guarantees both exist, so the subtraction
  // cannot wrap.
  const std::string_view sum = text.substr(endLine + 4, text.size() - endLine - 5);
  std::uint64_t stored = 0;
  const auto [p, ec] = std::from_chars(sum.data(), sum.data() + sum.size(), stored, 16);
  if (sum.size() != 16 || ec != std::errc() || p != sum.data() + sum.size() ||
      stored != Fnv1a(text.substr(0, endLine))) {
    *why = "checksum mismatch";
    return false;
  }
  std::string_view body = text.substr(kHeader.size(), endLine - kHeader.size());
  std::string key;
  std::string value;
  while (!body.empty()) {
    const std::size_t nl = body.find('\n');
    const std::string_view line = body.substr(0, nl);
    body.remove_prefix(nl + 1);
    // Four characters is the shortest entry: "s k " stores an empty string under k.
    if (line.size() < 4 || (line[0] != 'i' && line[0] != 's') || line[1] != ' ') {
      *why = "malformed entry";
      return false;
    }
    const std::size_t space = line.find(' ', 2);
    if (space == std::string_view::npos ||
        !Decode(line.substr(2, space - 2), key, Prefs::kMaxKeyBytes) || key.empty()) {
      *why = "malformed key";
      return false;
    }
    const std::string_view raw = line.substr(space + 1);
    if (line[0] == 'i') {
      int v = 0;
      const auto [q, e] = std::from_chars(raw.data(), raw.data() + raw.size(), v);
      if (raw.empty() || e != std::errc() || q != raw.data() + raw.size()) {
        *why = "malformed integer";
        return false;
      }
      values.insert_or_assign(key, v);
    } else {
      if (!Decode(raw, value, Prefs::kMaxValueBytes)) {
        *why = "malformed string";
        return false;
      }
      values.insert_or_assign(key, value);
    }
    if (values.size() > Prefs::kMaxEntries) {
      *why = "too many entries";
      return false;
    }
  }
  return true;
}

// write may take only part of the data, so the rest is offered again. On false, errno still holds
// the cause for the caller.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::unique_ptr<Prefs>& SharedSlot() {
  static std::unique_ptr<Prefs> shared;
  return shared;
}

}  // namespace

Prefs::Prefs(std::filesystem::path file) : file_(std::move(file)) { Load(); }

Prefs& Prefs::Shared() {
  auto& slot = SharedSlot();
  if (!slot) slot = std::make_unique<Prefs>(DefaultPath());
  return *slot;
}

// The new store is read before the assignment destroys the old one, whose destructor waits for its
// pending write. References from an earlier Shared() dangle afterwards.
void Prefs::UseFile(const std::filesystem::path& file) {
  SharedSlot() = std::make_unique<Prefs>(file);
}

// Relative values are ignored: XDG_CONFIG_HOME=cfg falls through to HOME. An empty result makes
// the store memory-only.
std::filesystem::path Prefs::DefaultPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg) / "skarvel" / "prefs";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / ".config" / "skarvel" / "prefs";
  }
  return {};
}

void Prefs::Load() {
  values_.clear();
  loadedCorrupt_ = false;
  if (file_.empty()) return;
  std::error_code ec;
  const auto status = std::filesystem::status(file_, ec);
  if (ec || status.type() == std::filesystem::file_type::not_found) return;
  const char* why = nullptr;
  std::string text;
  // Type and size are checked before the read, so a directory or pipe is not opened and a huge
  // file is not pulled into memory.
  if (status.type() != std::filesystem::file_type::regular) {
    why = "not a regular file";
  } else if (std::filesystem::file_size(file_, ec) > kMaxFileBytes || ec) {
    why = "too large";
  } else {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    if (!in.good() && !in.eof()) {
      why = "read error";
    } else {
      text = buf.str();
    }
  }
  // Parse may have stored some entries before failing, hence the clearing; it sets `why` on each
  // failure, which leads into the branch below.
  if (why == nullptr && !Parse(text, values_, &why)) values_.clear();
  if (why != nullptr) {
    values_.clear();
    loadedCorrupt_ = true;
    Log::Warning("stored preferences %s unusable (%s); using defaults", file_.c_str(), why);
  }
}

// A string stored under the key counts as absent: no conversion is tried, so "5" yields the
// default.
int Prefs::GetInt(std::string_view key, int defaultValue) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const int* v = std::get_if<int>(&it->second);
  return v != nullptr ? *v : defaultValue;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) const {
  const auto it = values_.find(key);
  if (it != values_.end()) {
    if (const auto* v = std::get_if<std::string>(&it->second)) return *v;
  }
  return std::string(defaultValue);
}

bool Prefs::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

bool Prefs::SetInt(std::string_view key, int value) { return Set(key, value); }

bool Prefs::SetString(std::string_view key, std::string_view value) {
  if (value.size() > kMaxValueBytes) {
    Log::Warning("stored preference \"%.*s\" refused: value too long",
                 static_cast<int>(std::min<std::size_t>(key.size(), 64)), key.data());
    return false;
  }
  return Set(key, std::string(value));
}

// An existing key is looked up before the capacity check, so a full store still accepts new values
// for it. The comparison includes the type: replacing int 1 by string "1" is a change and gets
// written.
bool Prefs::Set(std::string_view key, Value value) {
  if (key.empty() || key.size() > kMaxKeyBytes) {
    Log::Warning("stored preference refused: key empty or too long");
    return false;
  }
  const auto it = values_.find(key);
  if (it != values_.end()) {
    if (it->second == value) return true;
    it->second = std::move(value);
  } else {
    if (values_.size() >= kMaxEntries) {
      Log::Warning("stored preference refused: store full");
      return false;
    }
    values_.emplace(std::string(key), std::move(value));
  }
  Post();
  return true;
}

void Prefs::DeleteKey(std::string_view key) {
  const auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  Post();
}

void Prefs::DeleteAll() {
  values_.clear();
  Post();
}

// Writes entries in key order, so equal contents give equal bytes: 5 under "max hp" becomes "i
// max%20hp 5". The checksum covers the header and all entries, but not its own line.
std::string Prefs::Serialize() const {
  std::string text(kHeader);
  for (const auto& [key, value] : values_) {
    text.push_back(std::holds_alternative<int>(value) ? 'i' : 's');
    text.push_back(' ');
    Encode(key, text);
    text.push_back(' ');
    if (const int* i = std::get_if<int>(&value)) {
      text += std::to_string(*i);
    } else {
      Encode(std::get<std::string>(value), text);
    }
    text.push_back('\n');
  }
  // Sixteen digits and the NUL; the zero padding is needed because Parse refuses a sum of any
  // other length.
  char sum[17];
  std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(Fnv1a(text)));
  text += "end ";
  text += sum;
  text.push_back('\n');
  return text;
}

namespace {

// Writes `text` to `file` through a temporary file in the same folder, so a reader (or a
// crash) sees either the old or the new file, never a partial one.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& text) {
  const std::filesystem::path dir = file.parent_path();
  std::error_code ec;
  if (!dir.empty() && !std::filesystem::exists(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
    if (!ec) {
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, ec);
    }
  }
  // Same folder, because rename is atomic only within one file system; the process id keeps two
  // running processes from sharing a temporary file.
  const std::string tmp = file.string() + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    Log::Warning("stored preferences not written to %s: %s", file.c_str(), std::strerror(errno));
    return false;
  }
  // fsync comes before the rename; otherwise a crash could leave the final name pointing at data
  // that never reached the disk.
  const bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  // close may overwrite errno, so the cause is kept first.
  const int savedErrno = errno;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
    const int err = ok ? errno : savedErrno;
    ::unlink(tmp.c_str());
    Log::Warning("stored preferences not written to %s: %s", file.c_str(), std::strerror(err));
    return false;
  }
  // Makes the rename itself durable.
  const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace

// One thread per store, started at the first change; holds at most one pending state.
class Prefs::Writer {
 public:
  explicit Writer(std::filesystem::path file)
      : file_(std::move(file)), thread_([this] {
          Utils::NameThisThread("skarvel-prefs");
          Run();
        }) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // Replaces a text not yet picked up, since each text is a complete state. The counter still
  // rises, which tells Flush that something newer is due.
  void Post(std::string text) {
    {
      const std::lock_guard lock(mutex_);
      pending_ = std::move(text);
      ++posted_;
    }
    wake_.notify_all();
  }

  bool Flush() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return written_ == posted_; });
    return lastOk_;
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
      if (!pending_) return;  // stopping with nothing left to write
      std::string text = std::move(*pending_);
      pending_.reset();
      // Read under the same lock as the text, so it covers each state merged into it. If posts 2
      // and 3 arrive while 1 is being written, the next round writes the third text and moves
      // `written_` from 1 to 3.
      const std::uint64_t seq = posted_;
      // Post can queue a newer text while the disk is busy.
      lock.unlock();
      const bool ok = WriteFileAtomically(file_, text);
      lock.lock();
      // Advances after a failure as well; otherwise Flush would wait forever.
      written_ = seq;
      lastOk_ = ok;
      done_.notify_all();
    }
  }

  const std::filesystem::path file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::optional<std::string> pending_;
  std::uint64_t posted_ = 0;
  std::uint64_t written_ = 0;
  bool lastOk_ = true;
  bool stop_ = false;
  std::thread thread_;  // last: starts after the state above exists
};

Prefs::~Prefs() {
  if (writer_) writer_->Flush();
}

void Prefs::Post() {
  if (file_.empty()) return;
  if (!writer_) writer_ = std::make_unique<Writer>(file_);
  writer_->Post(Serialize());
}

// Posts even when nothing changed, which retries a write that failed earlier. With a path set,
// Post guarantees that `writer_` exists.
bool Prefs::Save() {
  if (file_.empty()) return true;
  Post();
  return writer_->Flush();
}

bool Prefs::Flush() { return writer_ ? writer_->Flush() : true; }

}  // namespace engine

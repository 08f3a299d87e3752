// Stored-preference files are outside input: any bytes must load as either their values or
// the defaults, and a store loaded from them must write a file that loads back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Log.h"
#include "engine/Prefs.h"

namespace {

// FNV-1a 64, as the file's closing line carries it.
std::uint64_t Checksum(const std::string& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char ch : bytes) {
    h ^= static_cast<unsigned char>(ch);
    h *= 0x100000001b3ULL;
  }
  return h;
}

}  // namespace

// First byte 0: the rest is the whole file. Otherwise the rest is the body of entries, framed
// with a valid header and checksum so the entry parser itself is reached.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] != 0) {
    bytes = "skarvel-prefs 1\n" + bytes;
    char sum[32];
    std::snprintf(sum, sizeof sum, "end %016llx\n",
                  static_cast<unsigned long long>(Checksum(bytes)));
    bytes += sum;
  }
  static const std::filesystem::path dir = [] {
    engine::Log::SetSink([](engine::LogLevel, const std::string&) {});
    auto d = std::filesystem::temp_directory_path() /
             ("skarvel-fuzz-prefs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  const auto file = dir / "prefs";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  engine::Prefs prefs(file);
  if (prefs.loadedCorrupt() || !prefs.HasKey("k")) return 0;
  const int i = prefs.GetInt("k", 7);
  const std::string s = prefs.GetString("k", "d");
  if (!prefs.Save()) std::abort();
  const engine::Prefs again(file);
  if (again.loadedCorrupt() || again.GetInt("k", 7) != i || again.GetString("k", "d") != s) {
    std::abort();
  }
  return 0;
}

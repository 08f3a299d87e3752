/*
 * Probes candidate folders in turn, accepting one only if it holds the tasks table; the
 * environment's value alone is returned unchecked.
 */
#include "sim/AssetsDir.h"

#include <cstdlib>
#include <system_error>

namespace skarvel::sim {

namespace {

bool HoldsAssets(const std::filesystem::path& dir) {
  // With an error code passed in, a missing or unreadable path yields false instead of throwing,
  // so the search moves on to the next candidate.
  std::error_code ec;
  return std::filesystem::is_regular_file(dir / "Configs" / "TasksConfig.bin", ec);
}

}  // namespace

std::filesystem::path AssetsDir() {
  if (const char* env = std::getenv("SKARVEL_ASSETS"); env != nullptr && *env != '\0') {
    return env;
  }
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    dir = dir.parent_path();
#ifdef SKARVEL_INSTALLED_ASSETS_FROM_BIN
    // An installed program: <prefix>/bin/skarvel reads <prefix>/share/skarvel/assets.
    if (const auto installed = (dir / SKARVEL_INSTALLED_ASSETS_FROM_BIN).lexically_normal();
        HoldsAssets(installed)) {
      return installed;
    }
#endif
    for (int up = 0; up <= 3 && !dir.empty(); ++up) {
      if (HoldsAssets(dir / "assets")) return dir / "assets";
      // The root is its own parent, so climbing further would only probe it again.
      if (dir == dir.parent_path()) break;
      dir = dir.parent_path();
    }
  }
#ifdef SKARVEL_BUILD_ASSETS_DIR
  if (HoldsAssets(SKARVEL_BUILD_ASSETS_DIR)) return SKARVEL_BUILD_ASSETS_DIR;
#endif
  return {};
}

}  // namespace skarvel::sim

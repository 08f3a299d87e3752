#pragma once
// Finds font files of the operating system through fontconfig.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class FontLocator {
 public:
  // Every scalable font file fontconfig knows, sorted by path. Cost: one fontconfig listing
  // (tens of milliseconds on a cold cache); call once at start-up.
  static std::vector<std::string> SystemFontFiles();

  // The file fontconfig picks for a family pattern such as "sans" or "DejaVu Sans"; empty if none.
  static std::string Match(const std::string& pattern);

  // The first / last path in `paths` that contains `needle`; empty if none.
  static std::string FirstContaining(const std::vector<std::string>& paths,
                                     std::string_view needle);
  static std::string LastContaining(const std::vector<std::string>& paths, std::string_view needle);

  // The CJK fallback: the first "NotoSansCJK-Regular", else the last "DroidSansFallback".
  static std::string FindCjk(const std::vector<std::string>& paths);
  // The Arabic fallback: the first "NotoNaskhArabic-Regular".
  static std::string FindArabic(const std::vector<std::string>& paths);
};

}  // namespace engine

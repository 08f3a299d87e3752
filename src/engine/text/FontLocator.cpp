/*
 * Asks fontconfig for font files and searches path lists by file name. The two query functions
 * each load a configuration of their own and destroy it before they return, so they share no state
 * and each call pays for the loading. The search helpers never touch the disk: they take a path
 * list such as the sorted one built here, and that order decides which of several hits wins.
 */
#include "engine/text/FontLocator.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace engine {

std::vector<std::string> FontLocator::SystemFontFiles() {
  std::vector<std::string> files;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return files;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_SCALABLE, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      FcBool scalable = FcFalse;
      // A pattern that doesn't state whether it is scalable is kept; only an explicit false drops
      // the file.
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
          (FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable) != FcResultMatch ||
           scalable)) {
        // The string belongs to the pattern, so it is copied before the set is destroyed.
        files.emplace_back(reinterpret_cast<const char*>(file));
      }
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  // A collection file is listed once per face. Sorting puts equal paths side by side, which
  // std::unique needs to remove them.
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

std::string FontLocator::Match(const std::string& family) {
  std::string result;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return result;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  if (pattern) {
    // FcFontMatch expects a pattern that has been through both substitutions, configuration rules
    // first, then defaults.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &res);
    if (match) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        // Copied while `match` is alive, since destroying it frees the string.
        result = reinterpret_cast<const char*>(file);
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return result;
}

std::string FontLocator::FirstContaining(const std::vector<std::string>& paths,
                                         std::string_view needle) {
  for (const auto& p : paths) {
    if (p.find(needle) != std::string::npos) return p;
  }
  return {};
}

std::string FontLocator::LastContaining(const std::vector<std::string>& paths,
                                        std::string_view needle) {
  for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
    if (it->find(needle) != std::string::npos) return *it;
  }
  return {};
}

std::string FontLocator::FindCjk(const std::vector<std::string>& paths) {
  std::string p = FirstContaining(paths, "NotoSansCJK-Regular");
  return p.empty() ? LastContaining(paths, "DroidSansFallback") : p;
}

std::string FontLocator::FindArabic(const std::vector<std::string>& paths) {
  return FirstContaining(paths, "NotoNaskhArabic-Regular");
}

}  // namespace engine

/*
 * Holds one process-wide set of options that Load fills from stored preferences and the setters
 * change afterwards. Each accepted change goes to memory first, then to the shared preferences.
 * Only the text scale has to be pushed elsewhere, through Apply; the other two options are read
 * from the state when needed.
 */
#include "engine/Accessibility.h"

#include <algorithm>

#include "engine/Prefs.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {

bool Offered(int percent) {
  return std::find(Accessibility::kTextScales.begin(), Accessibility::kTextScales.end(), percent) !=
         Accessibility::kTextScales.end();
}

// A stored switch reads only 0 or 1; anything else is the default (off).
bool Switch(const Prefs& prefs, const char* key) { return prefs.GetInt(key, 0) == 1; }

}  // namespace

Accessibility::Options& Accessibility::State() {
  static Options options;
  return options;
}

void Accessibility::Apply() { Text::SetTextScale(TextScale()); }

void Accessibility::Load(const Prefs& prefs) {
  Options& o = State();
  o.colourNames = Switch(prefs, kColourNamesKey);
  o.reducedMotion = Switch(prefs, kReducedMotionKey);
  const int scale = prefs.GetInt(kTextScaleKey, kTextScales.front());
  // A stored 110 is not in the table, so it becomes 100; it is not rounded to a neighbour.
  o.textScalePercent = Offered(scale) ? scale : kTextScales.front();
  Apply();
}

void Accessibility::SetColourNames(bool on) {
  State().colourNames = on;
  Prefs::Shared().SetInt(kColourNamesKey, on ? 1 : 0);
}

bool Accessibility::SetTextScale(int percent) {
  // Refusing before any write leaves the state, the preferences and the applied scale untouched.
  if (!Offered(percent)) return false;
  State().textScalePercent = percent;
  Prefs::Shared().SetInt(kTextScaleKey, percent);
  Apply();
  return true;
}

void Accessibility::SetReducedMotion(bool on) {
  State().reducedMotion = on;
  Prefs::Shared().SetInt(kReducedMotionKey, on ? 1 : 0);
}

// Relies on kTextScales being in ascending order: 100 gives 125, 110 gives 125, and 150 wraps to
// 100. A value above the largest matches nothing in the loop and also gives 100.
int Accessibility::NextTextScale(int percent) {
  for (std::size_t i = 0; i < kTextScales.size(); ++i) {
    if (kTextScales[i] == percent) return kTextScales[(i + 1) % kTextScales.size()];
    if (kTextScales[i] > percent) return kTextScales[i];
  }
  return kTextScales.front();
}

std::string Accessibility::WithColourName(const std::string& name, const char* colourName) {
  if (!State().colourNames || colourName == nullptr || *colourName == '\0' || name.empty()) {
    return name;
  }
  return name + " (" + colourName + ")";
}

}  // namespace engine

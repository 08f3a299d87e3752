#pragma once
// The player's accessibility options, stored in the preferences and applied to the whole
// program: colour names beside the players' names, a larger text scale (every label), and
// reduced motion (shorter slides, no shakes). Read once at start-up; a stored value that is
// unknown or out of range reads as its default. Main thread only.
#include <array>
#include <string>

namespace engine {

class Prefs;

class Accessibility {
 public:
  static constexpr const char* kColourNamesKey = "ColourNames";
  static constexpr const char* kTextScaleKey = "TextScale";
  static constexpr const char* kReducedMotionKey = "ReducedMotion";
  // The text scales offered, in per cent; the first is the default.
  static constexpr std::array<int, 3> kTextScales{100, 125, 150};
  // Share of a slide's or shake's length kept with reduced motion.
  static constexpr float kReducedMotionShare = 0.25f;

  struct Options {
    bool colourNames = false;
    int textScalePercent = 100;
    bool reducedMotion = false;
  };

  static const Options& Get() { return State(); }
  // Reads the options from `prefs` (defaults for missing or invalid values) and applies them.
  static void Load(const Prefs& prefs);
  // Each stores the choice in the shared preferences and applies it now. An unknown text scale
  // is refused (false).
  static void SetColourNames(bool on);
  static bool SetTextScale(int percent);
  static void SetReducedMotion(bool on);
  // The text scale after `percent` (an offered one, else the next larger offered one, or the last).
  static int NextTextScale(int percent);

  // Seconds a motion of `seconds` takes now (shortened with reduced motion).
  static float MotionSeconds(float seconds) {
    return State().reducedMotion ? seconds * kReducedMotionShare : seconds;
  }
  // How far a shake moves now: none with reduced motion.
  static float ShakeAmount(float amount) { return State().reducedMotion ? 0.0f : amount; }
  // The text scale as a factor (1, 1.25, 1.5).
  static float TextScale() { return static_cast<float>(State().textScalePercent) / 100.0f; }

  // "Name (Red)" when colour names are on and the colour has a name, else the name as given.
  static std::string WithColourName(const std::string& name, const char* colourName);

 private:
  static Options& State();
  static void Apply();
};

}  // namespace engine

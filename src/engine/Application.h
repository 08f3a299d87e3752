#pragma once
// Process-wide services of the application. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/Signal.h"

namespace engine {

class Application {
 public:
  // Platform codes as the router expects them.
  enum Platform : std::int8_t {
    kOther = 0,
    kWindows = 1,
    kMacOS = 3,
    kAndroid = 4,
    kIOS = 5,
    kLinux = 5,
  };

  // The build's version string, e.g. "0.1.0".
  static const std::string& version();
  // Code of the platform this build runs on (table above).
  static std::int8_t platform();
  // A stable per-user identifier: random 128 bits made on first use and kept in the stored
  // preferences. It is derived from no hardware or system identifier.
  static std::string deviceUniqueIdentifier();

  // Frames per second the loop paces to; <= 0 means the default of 60.
  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);
  // 0: no vertical sync; 1: present waits for the display (the presenter paces the loop).
  static int vSyncCount();
  static void SetVSyncCount(int count);
  // Whether the screen should be kept from sleeping; the presentation layer applies it.
  static bool keepScreenOn();
  static void SetKeepScreenOn(bool value);
  static Signal<bool>& keepScreenOnChanged();

  // Raised by the platform layer when the system is short of memory.
  static Signal<>& lowMemory();
  static void NotifyLowMemory();
  // Whether the application is paused (its window minimised or sent to the background); the
  // platform layer sets it, and `paused` is raised on every change with the new value.
  static bool isPaused();
  static void SetPaused(bool paused);
  static Signal<bool>& paused();

  // Opens an http:// or https:// address in the system browser (xdg-open, started without a
  // shell with the address as a single argument). Refuses (false, logged) anything else,
  // addresses over 2048 bytes, and addresses with spaces or control characters.
  static bool OpenURL(std::string_view url);
  static bool IsOpenableUrl(std::string_view url);
  // Collects browser launchers that have exited; the main loop calls it once per frame.
  static void ReapLaunchers();
  // Replaces how an accepted address is opened (tests); nullptr restores xdg-open.
  using UrlOpener = std::function<bool(const std::string&)>;
  static void SetUrlOpener(UrlOpener opener);

  // Asks the main loop to stop after the current frame. Safe in a signal handler.
  static void Quit();
  static bool isQuitting();
  // Clears the quit request (a new loop in the same process, tests).
  static void ResetQuit();

  // Seconds since 1970-01-01 UTC (wall clock; may jump).
  static double WallClockSeconds();
  static std::int64_t WallClockMilliseconds();
};

}  // namespace engine

#pragma once

#include <cstdint>
#include <string>

namespace net {

// Tells the router which platform, build and installation this client is.
class PlatformManager {
 public:
  // The one instance, made on first use.
  static PlatformManager* Make();
  static PlatformManager* i();

  // 1 Windows, 3 macOS, 4 Android, 5 iOS or Linux, 0 anything else.
  std::int8_t GetPlatform() const;
  // The application's version string.
  std::string GetBuildVersion() const;
  // The application's own stable installation identifier (never a hardware or system ID).
  std::string GetDeviceID() const;

 private:
  PlatformManager() = default;
  static PlatformManager* s_Instance;
};

}  // namespace net

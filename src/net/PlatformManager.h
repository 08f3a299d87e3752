#pragma once

#include <cstdint>
#include <string>

namespace net {

// Tells the router which platform, build and installation this client is.
class PlatformManager {
 public:
  // Codes of the platforms the router knows.
  enum class Code : std::int8_t { Other = 0, Windows = 1, MacOS = 3, Android = 4, IOSOrLinux = 5 };

  static PlatformManager* Make();
  static PlatformManager* i();

  // The code of the platform the client runs on.
  std::int8_t GetPlatform() const;
  // The application's version string.
  std::string GetBuildVersion() const;
  // The application's own stable installation identifier (never a hardware or system ID).
  std::string GetDeviceID() const;

  // Overrides for tests and for tools that speak for another device; empty clears.
  static void SetDeviceIDOverride(std::string id);

 private:
  static std::string& DeviceIDOverride();
};

}  // namespace net

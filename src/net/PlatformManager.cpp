#include "net/PlatformManager.h"

#include "BuildInfo.h"

#include <memory>

namespace net {

PlatformManager* PlatformManager::Make() {
  static PlatformManager instance;
  return &instance;
}

PlatformManager* PlatformManager::i() { return Make(); }

std::int8_t PlatformManager::GetPlatform() const {
#if defined(_WIN32)
  return static_cast<std::int8_t>(Code::Windows);
#elif defined(__ANDROID__)
  return static_cast<std::int8_t>(Code::Android);
#elif defined(__APPLE__)
  return static_cast<std::int8_t>(Code::MacOS);
#elif defined(__linux__)
  return static_cast<std::int8_t>(Code::IOSOrLinux);
#else
  return static_cast<std::int8_t>(Code::Other);
#endif
}

std::string PlatformManager::GetBuildVersion() const { return skarvel::build::kVersion; }

std::string PlatformManager::GetDeviceID() const { return DeviceIDOverride(); }

void PlatformManager::SetDeviceIDOverride(std::string id) { DeviceIDOverride() = std::move(id); }

std::string& PlatformManager::DeviceIDOverride() {
  static std::string id;
  return id;
}

}  // namespace net

/*
 * Answers by asking engine::Application on each call, keeping no copy of the values. Make() has to
 * run before i(), which returns null until then.
 */
#include "net/PlatformManager.h"

#include "engine/Application.h"

namespace net {

PlatformManager* PlatformManager::s_Instance = nullptr;

PlatformManager* PlatformManager::Make() {
  static PlatformManager instance;
  s_Instance = &instance;
  return s_Instance;
}

PlatformManager* PlatformManager::i() { return s_Instance; }

std::int8_t PlatformManager::GetPlatform() const { return engine::Application::platform(); }

std::string PlatformManager::GetBuildVersion() const { return engine::Application::version(); }

std::string PlatformManager::GetDeviceID() const {
  return engine::Application::deviceUniqueIdentifier();
}

}  // namespace net

/*
 * Keeps the process-wide settings in one state object built on first use, and the quit request in
 * a separate atomic. A web address passes a strict check, then goes to the installed opener or to
 * a child process whose pid is kept until a later reap collects it. The device identifier comes
 * from the preferences, or is made and stored there, and is then cached for the rest of the run.
 */
#include "engine/Application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <vector>

#include "BuildInfo.h"
#include "engine/Log.h"
#include "engine/Prefs.h"

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

extern char** environ;

namespace engine {
namespace {

constexpr std::string_view kDeviceIdKey = "skarvel_device_id";
constexpr std::size_t kMaxUrlBytes = 2048;

struct AppState {
  int targetFrameRate = -1;
  int vSyncCount = 0;
  bool keepScreenOn = false;
  Signal<bool> keepScreenOnChanged;
  Signal<> lowMemory;
  bool paused = false;
  Signal<bool> pausedChanged;
  Application::UrlOpener opener;
  std::vector<pid_t> children;  // browser launchers not yet reaped
  std::string deviceId;
};

// Outside AppState so a signal handler may set it.
std::atomic<bool> g_quitting{false};
// An atomic built on a lock could deadlock if the signal arrived while the lock was held.
static_assert(std::atomic<bool>::is_always_lock_free);

AppState& State() {
  static AppState state;
  return state;
}

// Accepts exactly the form deviceUniqueIdentifier writes: 32 lowercase hex digits. Uppercase
// digits fail.
bool IsHex32(const std::string& s) {
  if (s.size() != 32) return false;
  for (const char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void ReapChildren() {
  auto& children = State().children;
  if (children.empty()) return;
  std::erase_if(children, [](pid_t pid) {
    int status = 0;
    // With WNOHANG, 0 means still running, so the pid stays. The pid itself (exited) or -1 (an
    // error, such as no such child) drops it from the list, so a collected pid is not waited on
    // again.
    return ::waitpid(pid, &status, WNOHANG) != 0;
  });
}

bool SpawnBrowser(const std::string& url) {
  ReapChildren();
  std::string program = "xdg-open";
  // The list needs its closing null. It only borrows the characters, so `program` and `url` must
  // stay alive through the spawn call.
  std::array<char*, 3> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so errno is not consulted. Success means only
  // that a child was started, not that a page opened.
  const int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    Log::Warning("could not start xdg-open to open a web address (error %d)", rc);
    return false;
  }
  State().children.push_back(pid);
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

const std::string& Application::version() {
  static const std::string v = skarvel::build::kVersion;
  return v;
}

std::int8_t Application::platform() {
#if defined(__ANDROID__)
  return kAndroid;
#elif defined(__APPLE__)
#if TARGET_OS_IPHONE
  return kIOS;
#else
  return kMacOS;
#endif
#elif defined(_WIN32)
  return kWindows;
#elif defined(__linux__)
  return kLinux;
#else
  return kOther;
#endif
}

std::string Application::deviceUniqueIdentifier() {
  AppState& s = State();
  if (!s.deviceId.empty()) return s.deviceId;
  Prefs& prefs = Prefs::Shared();
  std::string id = prefs.GetString(kDeviceIdKey);
  if (!IsHex32(id)) {
    std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    id.clear();
    // Four 32-bit words of eight digits each make 32 digits, lowest four bits first: 0x1234abcd
    // becomes "dcba4321".
    for (int i = 0; i < 4; ++i) {
      std::uint32_t word = device();
      for (int j = 0; j < 8; ++j) {
        id.push_back(kHex[word & 0xF]);
        word >>= 4;
      }
    }
    prefs.SetString(kDeviceIdKey, id);
  }
  // Later calls return this copy without reading the preferences again.
  s.deviceId = id;
  return id;
}

int Application::targetFrameRate() { return State().targetFrameRate; }
void Application::SetTargetFrameRate(int fps) { State().targetFrameRate = fps; }
int Application::vSyncCount() { return State().vSyncCount; }
void Application::SetVSyncCount(int count) { State().vSyncCount = count < 0 ? 0 : count; }
bool Application::keepScreenOn() { return State().keepScreenOn; }

void Application::SetKeepScreenOn(bool value) {
  if (State().keepScreenOn == value) return;
  State().keepScreenOn = value;
  State().keepScreenOnChanged.Invoke(value);
}

Signal<bool>& Application::keepScreenOnChanged() { return State().keepScreenOnChanged; }
Signal<>& Application::lowMemory() { return State().lowMemory; }
void Application::NotifyLowMemory() { State().lowMemory.Invoke(); }

bool Application::isPaused() { return State().paused; }

// The new value is stored before the signal is raised, so a listener that asks isPaused() already
// sees it. Setting the same value again raises nothing.
void Application::SetPaused(bool paused) {
  if (State().paused == paused) return;
  State().paused = paused;
  State().pausedChanged.Invoke(paused);
}

Signal<bool>& Application::paused() { return State().pausedChanged; }

bool Application::IsOpenableUrl(std::string_view url) {
  if (url.size() > kMaxUrlBytes) return false;
  std::size_t rest = 0;
  if (StartsWithNoCase(url, "https://")) {
    rest = 8;
  } else if (StartsWithNoCase(url, "http://")) {
    rest = 7;
  } else {
    return false;
  }
  // A bare scheme with nothing after it is refused.
  if (url.size() == rest) return false;
  for (const char ch : url) {
    const auto b = static_cast<unsigned char>(ch);
    // Leaves 0x21 to 0x7E. A zero byte would cut the address short at c_str(), and non-ASCII
    // characters must arrive percent-encoded.
    if (b <= 0x20 || b >= 0x7F) return false;
  }
  return true;
}

bool Application::OpenURL(std::string_view url) {
  if (!IsOpenableUrl(url)) {
    Log::Warning("refused to open a web address that is not a plain http(s) address");
    return false;
  }
  // A string_view need not end in a zero byte; the copy does, as the spawned program's argument
  // requires.
  const std::string copy(url);
  const UrlOpener& opener = State().opener;
  return opener ? opener(copy) : SpawnBrowser(copy);
}

void Application::ReapLaunchers() { ReapChildren(); }

void Application::SetUrlOpener(UrlOpener opener) { State().opener = std::move(opener); }

// Relaxed order is enough because the flag publishes no other data.
void Application::Quit() { g_quitting.store(true, std::memory_order_relaxed); }
bool Application::isQuitting() { return g_quitting.load(std::memory_order_relaxed); }
void Application::ResetQuit() { g_quitting.store(false, std::memory_order_relaxed); }

double Application::WallClockSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t Application::WallClockMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace engine

#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/Component.h"
#include "engine/Signal.h"
#include "net/RouterCommandLine.h"
#include "net/RouterSettings.h"

namespace engine {
class Font;
}
namespace net {
class RouterSocketFactory;
}

namespace ui {

// The start-up component of the first scene. When created it applies the stored frame rate,
// keeps its object across scene changes, makes the main-thread work queues and registers the
// low-memory handler; before its first frame it makes the process-wide managers in the order of
// StartupSteps() and looks for the system fallback fonts. Both halves run once per process
// (s_Initialized); a second GameSystem (the first scene loaded again) does nothing.
class GameSystem final : public engine::Component {
 public:
  // Stored preference with the target frame rate; the settings dialog writes 30 or 60.
  static constexpr const char* kFpsKey = "FPS";
  static constexpr int kDefaultFps = 30;
  // A stored rate outside this range (an edited or damaged file) is not applied.
  static constexpr int kMinFps = 15;
  static constexpr int kMaxFps = 240;

  struct StartupStep {
    std::string_view name;
    void (*run)();
  };
  // The managers in the order they are made; later ones rely on the earlier (the account
  // manager and the router connection publish on the event bus, the router join reads the
  // platform facts).
  static const std::array<StartupStep, 6>& StartupSteps();

  // Makers of managers that live in other folders (sound service, popup manager); an unset
  // sound maker is skipped, an unset popup maker leaves the game's own popups (PopupViews).
  static void SetSoundServiceMaker(std::function<void()> maker);
  static void SetPopupManagerMaker(std::function<void()> maker);

  // Starts the embedded local server and returns router settings that point at it, or nothing
  // when it could not start. Called when no router is configured (no --router and no stored
  // "router_url").
  using LocalServerStarter = std::function<std::optional<net::RouterSettings>()>;
  static void SetLocalServerStarter(LocalServerStarter starter);
  // Router sockets come from this factory instead of real WebSockets (an in-process router,
  // tests); null restores real ones.
  static void UseSocketFactory(std::shared_ptr<net::RouterSocketFactory> factory);
  // What the user gave on the command line about the router.
  static void SetRouterCommandLine(net::RouterCommandLine commandLine);
  // True when neither the command line nor the stored preferences name a router.
  static bool RouterConfigured();

  // Opens the router connection with the configured settings (or the embedded server's).
  // False, logged, when the settings must not be used; nothing is opened then.
  static bool OpenRouterConnection();

  // Test hook: forgets the start-up so that a test can run it again.
  static void ResetForTests();

  static inline bool s_Initialized = false;
  // Fallback fonts of the chat list for scripts the default font lacks; empty until found.
  static inline std::shared_ptr<engine::Font> SystemFontCJK;
  static inline std::shared_ptr<engine::Font> SystemFontArabic;
  // Times the low-memory handler ran.
  static inline int s_LowMemoryReleases = 0;

  void Awake() override;
  void Start() override;

 private:
  static void OnLowMemory();
  static void FindSystemFonts();

  static inline bool s_Created = false;
  static inline engine::SubscriptionId s_LowMemoryHandler = 0;
};

}  // namespace ui

#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/Signal.h"
#include "match/MatchFeature.h"
#include "match/Singleton.h"

namespace engine {
class GameObject;
}

namespace popups {

// The kinds of dialog, in the order of their names.
enum class Popup : int { Settings = 0, Generic = 1, PlayerCustomization = 2, RateUs = 3 };
inline constexpr std::size_t kPopupKinds = 4;

// What a popup is handed when it opens; each kind derives its own record.
struct PopupData {
  virtual ~PopupData() = default;
};

// Common base of the dialogs: a full-screen object (its backdrop takes the pointer) whose child
// "Body" is the panel that slides in.
class BasePopup : public engine::Component {
 public:
  static constexpr float kSlideSeconds = 0.3f;
  static constexpr float kSlideDistance = 1000.0f;

  Popup Type = Popup::Settings;

  // Base: activates the popup object. The kinds show with the entrance.
  virtual void Show();
  // Base: deactivates it.
  virtual void Hide();
  virtual void Initialize(std::shared_ptr<PopupData> data) = 0;
  // Whether an opening with `incoming` while this popup is open takes its place (a notice that
  // must not be lost behind a question); the base never does.
  virtual bool YieldsTo(const PopupData* /*incoming*/) const { return false; }
  // Esc over this popup. Base: it closes.
  virtual void OnEscape();

 protected:
  // Activates the object and slides "Body" down into its place from kSlideDistance above.
  void Entrance();
  engine::GameObject* Body() const;

 private:
  std::optional<engine::Vector2> bodyHome_;  // where "Body" rests, read on the first entrance
};

// Opens and closes the dialogs by kind on the "PopupLayer" of the current scene. Each kind's
// object is built on first use from its builder (by resource name "Popups/" + the kind's name),
// kept for the life of the scene and reused. An opening asked for while the scene changes waits,
// with its record, until the next scene has loaded. While any popup is open in a match the
// local figure does not walk (the popup reason of the world's input blocks).
class PopupManager final : public Game::Singleton<PopupManager> {
 public:
  static constexpr std::array<std::string_view, kPopupKinds> PopupNames = {
      "Settings", "Generic", "PlayerCustomization", "RateUs"};
  static constexpr const char* kLayerName = "PopupLayer";
  // Above the match's overlay, below the menu's black transition curtain.
  static constexpr int kLayerSortingOrder = 90;

  // Builds the object of a kind under `layer` and returns its popup component (inactive).
  using Builder = std::function<BasePopup*(engine::GameObject* layer)>;
  // Registers what the resource "Popups/<name>" builds; replaces an earlier one.
  static void SetBuilder(std::string_view resource, Builder builder);
  static std::optional<Popup> FromName(std::string_view name);
  static std::string ResourceOf(Popup popup);

  void Open(Popup popup, std::shared_ptr<PopupData> data = {});
  void Close(Popup popup);
  bool IsOpen(Popup popup) const;
  // The popup of that kind, built if need be; nullptr when its kind has no builder.
  BasePopup* GetPopup(Popup popup);
  template <class T>
  T* Get(Popup popup) {
    return dynamic_cast<T*>(GetPopup(popup));
  }
  // The open popup of that kind, or nullptr.
  BasePopup* OpenPopup(Popup popup) const;
  std::size_t OpenCount() const { return _activePopups.size(); }
  // Esc goes to the popup opened last; true when one was open to take it.
  bool Escape();

  // Openings waiting for the end of a scene change.
  std::size_t Waiting() const { return _postLoad.size(); }
  // Holds openings back until the next scene has loaded: the menu calls it when its transition
  // to the match starts, so nothing shows under the curtain and vanishes with the menu.
  void HoldUntilSceneLoaded() { _held = true; }
  bool SceneChanging() const;

 private:
  void OnInstanceAwake() override;
  void OnInstanceDestroy() override;
  void OnActiveSceneChanged();
  void OnSceneLoaded();
  void CheckParent();
  engine::GameObject* Layer();
  void UpdateInputBlock();

  std::map<int, engine::Handle<BasePopup>> _activePopups;
  std::array<engine::Handle<BasePopup>, kPopupKinds> _popupCache;
  // At most one waiting opening per kind (the first asked for), so the list stays bounded
  // whatever the network sends during a change.
  std::vector<std::pair<Popup, std::shared_ptr<PopupData>>> _postLoad;
  engine::Handle<engine::GameObject> _popupsParent;
  int _popupCounter = 0;
  bool _busy = false;
  bool _held = false;
  bool _blocking = false;
  engine::SubscriptionId _changedSub = 0;
  engine::SubscriptionId _loadedSub = 0;
};

// The popups as a feature of the match scene, on top of the others in input priority: while one
// is open it takes Esc (the popup's own answer to it); with none open Esc falls through to the
// features below (the HUD opens the settings with it).
class PopupKeys final : public Game::MatchFeature {
 public:
  void Attach(Game::MessageRouter&) override {}
  bool OnKey(engine::Key key) override;
};

}  // namespace popups

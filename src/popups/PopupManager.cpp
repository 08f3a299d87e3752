/*
 * Keeps the open popups in a map ordered by opening number and the built ones in a cache by kind.
 * Open either queues the request during a scene change, offers it to a popup of that kind already
 * open, or fetches the popup, lists it, initialises it and shows it. Close takes it off the list
 * and hides it, but leaves it cached for the next opening. A scene change empties both stores, and
 * the queue is replayed once the new scene has loaded.
 */
#include "popups/PopupManager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "engine/Accessibility.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/anim/Tweens.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "match/InputBlock.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"
#include "match/World.h"

namespace popups {

namespace {

// A static inside the function exists from the first call on, so builders can be registered before
// any manager does, even during static initialisation.
std::unordered_map<std::string, PopupManager::Builder>& Builders() {
  static std::unordered_map<std::string, PopupManager::Builder> builders;
  return builders;
}

std::size_t Index(Popup popup) { return static_cast<std::size_t>(popup); }

}  // namespace

// --- BasePopup ---

void BasePopup::Show() { gameObject()->SetActive(true); }

void BasePopup::Hide() { gameObject()->SetActive(false); }

engine::GameObject* BasePopup::Body() const { return gameObject()->Find("Body"); }

void BasePopup::Entrance() {
  gameObject()->SetActive(true);
  Game::Sounds::Get().PlayEffect(Game::SoundClips::kPopupOpen);
  engine::GameObject* body = Body();
  auto* rect = body != nullptr ? body->GetComponent<engine::RectTransform>() : nullptr;
  if (rect == nullptr) return;
  engine::Tweens::KillAll(body);
  // The resting place is read once, before the first offset. Read again on a reopening in
  // mid-slide, it would be wrong: with a home of y = 0 and the body at y = 400 on its way down,
  // the dialog would settle at 400.
  if (!bodyHome_) bodyHome_ = rect->anchoredPosition;
  const engine::Vector2 home = *bodyHome_;
  rect->anchoredPosition = {home.x, home.y + kSlideDistance};
  const engine::TweenHandle slide = engine::Tweens::Play(
      body,
      engine::TweenSteps::AnchorPos(rect, home, engine::Accessibility::MotionSeconds(kSlideSeconds),
                                    Utils::EaseType::CubicOut),
      [rect, home] {
        rect->anchoredPosition = {std::round(home.x), std::round(home.y)};
      });
  if (!slide) rect->anchoredPosition = home;  // no tween runner: in place at once
}

void BasePopup::OnEscape() {
  if (PopupManager* manager = PopupManager::i()) manager->Close(Type);
}

bool PopupKeys::OnKey(engine::Key key) {
  PopupManager* manager = PopupManager::i();
  return key == engine::Key::Escape && manager != nullptr && manager->Escape();
}

// --- PopupManager ---

void PopupManager::SetBuilder(std::string_view resource, Builder builder) {
  Builders()[std::string(resource)] = std::move(builder);
}

std::optional<Popup> PopupManager::FromName(std::string_view name) {
  for (std::size_t i = 0; i < PopupNames.size(); ++i) {
    if (PopupNames[i] == name) return static_cast<Popup>(i);
  }
  return std::nullopt;
}

// Popup::Generic gives "Popups/Generic". The value is not range-checked, so it must be one of the
// declared kinds.
std::string PopupManager::ResourceOf(Popup popup) {
  return "Popups/" + std::string(PopupNames[Index(popup)]);
}

void PopupManager::OnInstanceAwake() {
  _postLoad.reserve(kPopupKinds);
  engine::SceneManager& scenes = engine::SceneManager::Get();
  _changedSub = scenes.activeSceneChanged.Add(
      [this](engine::Scene&, engine::Scene&) { OnActiveSceneChanged(); });
  _loadedSub =
      scenes.sceneLoaded.Add([this](engine::Scene&, engine::LoadSceneMode) { OnSceneLoaded(); });
}

void PopupManager::OnInstanceDestroy() {
  engine::SceneManager& scenes = engine::SceneManager::Get();
  scenes.activeSceneChanged.Remove(_changedSub);
  scenes.sceneLoaded.Remove(_loadedSub);
}

// Three signs cover the whole change: _held from the moment the menu announces it, the engine's
// own flag, and _busy from the switch of the active scene until the load is reported.
bool PopupManager::SceneChanging() const {
  return _busy || _held || engine::SceneManager::Get().IsChangingScene();
}

void PopupManager::CheckParent() {
  _popupsParent = engine::SceneManager::FindRootObject(kLayerName);
}

engine::GameObject* PopupManager::Layer() {
  if (_popupsParent.Get() == nullptr || _popupsParent.Get()->IsDestroying()) CheckParent();
  if (_popupsParent.Get() == nullptr) {
    // A scene built without a layer still shows its dialogs, on one made for it.
    engine::GameObject* layer = engine::GameObject::Create(kLayerName);
    layer->AddComponent<engine::RectTransform>();
    layer->AddComponent<engine::Canvas>()->sortingOrder = kLayerSortingOrder;
    _popupsParent = layer;
  }
  return _popupsParent.Get();
}

BasePopup* PopupManager::GetPopup(Popup popup) {
  engine::Handle<BasePopup>& cached = _popupCache[Index(popup)];
  if (BasePopup* p = cached.Get(); p != nullptr && !p->IsDestroying()) return p;
  const auto it = Builders().find(ResourceOf(popup));
  if (it == Builders().end() || !it->second) {
    engine::Log::Error("popups: nothing builds %s", ResourceOf(popup).c_str());
    return nullptr;
  }
  BasePopup* made = it->second(Layer());
  if (made == nullptr) return nullptr;
  // Set here and not left to the builder, because OpenPopup, Close and the base OnEscape all
  // identify a popup by this field.
  made->Type = popup;
  made->gameObject()->SetActive(false);
  cached = made;
  return made;
}

BasePopup* PopupManager::OpenPopup(Popup popup) const {
  for (const auto& [number, handle] : _activePopups) {
    BasePopup* p = handle.Get();
    if (p != nullptr && p->Type == popup) return p;
  }
  return nullptr;
}

bool PopupManager::IsOpen(Popup popup) const { return OpenPopup(popup) != nullptr; }

void PopupManager::Open(Popup popup, std::shared_ptr<PopupData> data) {
  if (Index(popup) >= kPopupKinds) return;
  if (SceneChanging()) {
    const bool queued =
        std::any_of(_postLoad.begin(), _postLoad.end(),
                    [popup](const auto& waiting) { return waiting.first == popup; });
    if (!queued) _postLoad.emplace_back(popup, std::move(data));
    return;
  }
  if (BasePopup* open = OpenPopup(popup)) {
    if (!open->YieldsTo(data.get())) return;
    open->Initialize(std::move(data));
    open->Show();
    return;
  }
  BasePopup* p = GetPopup(popup);
  if (p == nullptr) return;
  engine::GameObject* layer = Layer();
  if (p->transform()->parent() != layer->GetTransform()) {
    p->transform()->SetParent(layer->GetTransform(), false);
  }
  p->transform()->SetAsLastSibling();
  // Listed before Show, since Show may itself call Close, as the message dialog does without a
  // record, and Close must find the entry. The rising number records the opening order that Escape
  // follows.
  _activePopups[_popupCounter++] = p;
  p->Initialize(std::move(data));
  p->Show();
  UpdateInputBlock();
}

bool PopupManager::Escape() {
  for (auto it = _activePopups.rbegin(); it != _activePopups.rend(); ++it) {
    if (BasePopup* p = it->second.Get(); p != nullptr && p->gameObject()->ActiveInHierarchy()) {
      // OnEscape may close the popup and erase the entry the iterator points to, so the loop must
      // end right after it. The key counts as used even if the popup ignores it.
      p->OnEscape();
      return true;
    }
  }
  return false;
}

void PopupManager::Close(Popup popup) {
  for (auto it = _activePopups.begin(); it != _activePopups.end(); ++it) {
    BasePopup* p = it->second.Get();
    if (p == nullptr || p->Type != popup) continue;
    _activePopups.erase(it);
    p->Hide();
    break;
  }
  // Popups destroyed with their object leave empty entries behind.
  std::erase_if(_activePopups, [](const auto& entry) { return entry.second.Get() == nullptr; });
  // Numbers restart only when nothing is open. With 0 and 1 open and 0 closed, the next popup gets
  // 2; a restart at that point would soon reuse 1 and overwrite an open entry.
  if (_activePopups.empty()) _popupCounter = 0;
  UpdateInputBlock();
}

void PopupManager::UpdateInputBlock() {
  Game::World* world = Game::World::i();
  if (world == nullptr) return;
  const bool any = !_activePopups.empty();
  // Calls the world only when the state changes: closing one of two open popups leaves the block
  // as it is.
  if (world->LocalInputBlocks().Holds(Game::InputBlock::Popup) == any) return;
  world->BlockLocalInput(Game::InputBlock::Popup, any);
}

void PopupManager::OnActiveSceneChanged() {
  // The old scene's objects, the popups among them, are gone with it.
  _activePopups.clear();
  for (auto& cached : _popupCache) {
    // A popup that outlived the switch is destroyed, so that GetPopup builds a new one under the
    // new scene's layer. The queue in _postLoad is left alone, because its entries are meant for
    // the next scene.
    if (BasePopup* p = cached.Get(); p != nullptr && !p->IsDestroying()) {
      engine::Object::Destroy(p->gameObject());
    }
    cached.Reset();
  }
  _popupsParent.Reset();
  // Cleared only by OnSceneLoaded, so the switch has to be reported before the load; in the other
  // order openings would keep waiting until another load.
  _busy = true;
  _popupCounter = 0;
}

void PopupManager::OnSceneLoaded() {
  CheckParent();
  _busy = false;
  _held = false;
  // Each waits with the record it was asked with: a notice that arrived during the change
  // shows what it was opened for.
  std::vector<std::pair<Popup, std::shared_ptr<PopupData>>> waiting;
  // Open puts a request back on _postLoad if the engine still reports a change. Walking a separate
  // list keeps that from disturbing the loop, and the swap leaves _postLoad without its capacity,
  // hence the new reserve.
  waiting.swap(_postLoad);
  for (auto& [popup, data] : waiting) Open(popup, std::move(data));
  _postLoad.reserve(kPopupKinds);
}

}  // namespace popups

/*
 * Builds and runs the security-camera view: a full-size backdrop with two page objects, four feeds
 * and a live and a grey arrow on each side. Build creates everything once and wires the buttons;
 * after that, activating the root drives the view through OnEnable and OnDisable. Pages are
 * flipped by switching the page objects, while the feeds have their own switches, set only when
 * the view is shown or hidden. The close button merely calls onClose, and hiding the root is left
 * to the owner.
 */
#include "hud/SecurityCameraManager.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "hud/CameraFeed.h"
#include "hud/ViewKit.h"
#include "sim/Station.h"

namespace hud {

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector2;

constexpr Vector2 kFeedSize{520, 400};
// With feeds 520 wide, the left one spans -535 to -15 and the right one 15 to 535, leaving a gap
// of 30 between them and room for the arrows at 600 on either side.
constexpr float kFeedX = 275.0f;  // feed centres left and right of the screen's centre
constexpr float kFeedY = -10.0f;
constexpr Color kArrowLive{0.95f, 0.85f, 0.3f, 1};
constexpr Color kArrowGrey{0.45f, 0.47f, 0.52f, 0.6f};

// Does nothing when the object is gone, so the callers need no checks of their own.
void Set(engine::Handle<GameObject>& go, bool show) {
  if (GameObject* g = go.Get()) g->SetActive(show);
}

// A triangle arrow at the screen's side; `turn` faces it (90 left, -90 right).
GameObject* Arrow(const std::string& name, GameObject* parent, float x, float turn, bool live) {
  auto* go = kit::Rect(name, parent, {0.5f, 0.5f}, {x, kFeedY}, {56, 72});
  go->GetTransform()->SetLocalRotation(turn);
  // Only the live arrow takes pointer hits and gets a Button below; the grey one is just a picture
  // in the same place.
  kit::AddImage(go, live ? kArrowLive : kArrowGrey, "Sprites/Shapes/Triangle")->raycastTarget =
      live;
  if (live) go->AddComponent<engine::Button>();
  return go;
}

}  // namespace

SecurityCameraManager* SecurityCameraManager::Build(GameObject* parent,
                                                    const skarvel::sim::Station& station,
                                                    int maxPlayers) {
  auto* root = kit::Stretch("SecurityCameras", parent);
  kit::AddImage(root, {0.03f, 0.04f, 0.08f, 0.96f}, "Sprites/Shapes/Rect");  // takes the clicks
  auto* title = kit::Rect("Title", root, {0.5f, 1}, {0, -44}, {600, 48});
  kit::AddText(title, "SECURITY CAMERAS", 32, engine::TextAnchor::MiddleCenter,
               {0.85f, 0.88f, 0.98f, 1});
  auto* close = kit::Button("CloseButton", root, {1, 1}, {-90, -44}, {140, 52}, "CLOSE",
                            {0.55f, 0.2f, 0.2f, 1}, 24);

  auto* manager = root->AddComponent<SecurityCameraManager>();
  // Indexed by camera number minus one, so that the loop below can fill the four named handles.
  engine::Handle<GameObject>* slots[] = {&manager->Camera1, &manager->Camera2, &manager->Camera3,
                                         &manager->Camera4};
  GameObject* screens[2] = {kit::Stretch("Screen1", root), kit::Stretch("Screen2", root)};
  for (int page = 0; page < 2; ++page) {
    auto* label = kit::Rect("Page", screens[page], {0.5f, 0}, {0, 70}, {200, 36});
    kit::AddText(label, "Page " + std::to_string(page + 1) + " / 2", 24,
                 engine::TextAnchor::MiddleCenter, {0.7f, 0.74f, 0.82f, 1});
  }
  for (int number = 1; number <= 4; ++number) {
    // Cameras 1 and 2 go to the first page, 3 and 4 to the second; odd numbers sit on the left.
    // Camera 3 gives (3 - 1) / 2 = 1, the second page, and -275, its left half.
    GameObject* screen = screens[(number - 1) / 2];
    const Vector2 at{(number % 2 == 1 ? -kFeedX : kFeedX), kFeedY};
    const skarvel::sim::SecurityCamera* camera = nullptr;
    for (const auto& c : station.Cameras()) {
      // The search runs to the end, so if two cameras share a number the later one is shown.
      if (c.number == number) camera = &c;
    }
    GameObject* feed = nullptr;
    if (camera != nullptr) {
      feed = CameraFeed::Build(screen, station, *camera, at, kFeedSize, maxPlayers)->gameObject();
    } else {
      // A number the station lacks gets a placeholder of the same size and place. It goes into the
      // slot like a real feed, so showing and hiding need no special case.
      feed = kit::Rect("Camera" + std::to_string(number), screen, {0.5f, 0.5f}, at, kFeedSize);
      kit::AddImage(feed, {0.1f, 0.13f, 0.18f, 1});
      kit::AddText(kit::Stretch("NoSignal", feed), "NO SIGNAL", 30);
    }
    *slots[number - 1] = feed;
  }
  manager->Screen1 = screens[0];
  manager->Screen2 = screens[1];
  manager->LeftArrowActive = Arrow("LeftArrowActive", root, -600, 90, true);
  manager->LeftArrowInActive = Arrow("LeftArrowInActive", root, -600, 90, false);
  manager->RightArrowActive = Arrow("RightArrowActive", root, 600, -90, true);
  manager->RightArrowInActive = Arrow("RightArrowInActive", root, 600, -90, false);

  // The button callbacks hold a handle instead of the bare pointer, so a press after the manager
  // is gone finds null and does nothing.
  engine::Handle<SecurityCameraManager> self = manager;
  manager->LeftArrowActive->GetComponent<engine::Button>()->onClick.Add([self] {
    if (auto* m = self.Get()) m->OnNextScreen(true);
  });
  manager->RightArrowActive->GetComponent<engine::Button>()->onClick.Add([self] {
    if (auto* m = self.Get()) m->OnNextScreen(false);
  });
  close->onClick.Add([self] {
    if (auto* m = self.Get(); m != nullptr && m->onClose) m->onClose();
  });
  root->SetActive(false);
  return manager;
}

void SecurityCameraManager::OnEnable() {
  // Every showing starts on page 1, whatever page was open when the view was last hidden.
  OnNextScreen(true);
  ShowCameras(true);
}

void SecurityCameraManager::OnDisable() { DisableCameras(); }

// Exactly one arrow shows on each side. On page 1 the right arrow is live and the left one grey;
// on page 2 it is the other way round. The left arrow passes true, the right one false.
void SecurityCameraManager::OnNextScreen(bool left) {
  Set(Screen1, left);
  Set(Screen2, !left);
  Set(RightArrowActive, left);
  Set(LeftArrowInActive, left);
  Set(LeftArrowActive, !left);
  Set(RightArrowInActive, !left);
}

bool SecurityCameraManager::FirstPage() const {
  const GameObject* s = Screen1.Get();
  // Reads the page object's own flag, not its visibility, so the answer holds even while the whole
  // view is hidden.
  return s != nullptr && s->ActiveSelf();
}

void SecurityCameraManager::DisableCameras() { ShowCameras(false); }

void SecurityCameraManager::ShowCameras(bool show) {
  // Switches all four feeds, including the two on the hidden page. Those stay invisible through
  // their inactive parent, and a page flip need not touch them.
  for (auto* camera : {&Camera1, &Camera2, &Camera3, &Camera4}) Set(*camera, show);
}

}  // namespace hud

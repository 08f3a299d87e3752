/*
 * Assembles the menu's object tree in code and wires it to MainMenuUI. Build creates each panel,
 * stores its handle in the menu component and connects most buttons to that component's methods;
 * the remaining input handlers are added by MainMenuUI::Start, so the handles must be set before
 * Start runs. Several children are later found by name with Find, which makes their name strings
 * part of the contract. The curtain sits on a canvas of its own, where an Animator and a
 * LevelLoader share one object and work together through a trigger and an end event.
 */
#include "ui/MainMenuScene.h"

#include <memory>
#include <string>

#include "engine/GameObject.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/gfx/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "match/Constants.h"
#include "ui/GameSystem.h"
#include "ui/LanRooms.h"
#include "ui/LevelLoader.h"
#include "ui/MainMenuUI.h"
#include "ui/UiFactory.h"

namespace ui {

namespace {

using engine::Color;
using engine::GameObject;
using engine::TextAnchor;
using engine::Vector2;

constexpr Color kPanel{0.09f, 0.11f, 0.2f, 0.92f};
constexpr Color kPlay{0.16f, 0.72f, 0.33f, 1};
constexpr Color kBlue{0.2f, 0.45f, 0.9f, 1};
constexpr Color kGrey{0.3f, 0.33f, 0.42f, 1};
constexpr Color kAccent{1.0f, 0.2f, 0.2f, 1};

// Seconds of the fade to black before the match scene replaces the menu.
constexpr float kTransitionSeconds = 0.5f;

// Paints decoration only: the images have raycastTarget off so that they do not take clicks meant
// for the menu.
void StarField(GameObject* canvas) {
  auto* sky = UiFactory::Stretch("Backdrop", canvas);
  UiFactory::AddImage(sky, {0.03f, 0.04f, 0.1f, 1}, "Sprites/Shapes/Rect")->raycastTarget = false;
  // A fixed scatter from an integer hash (no randomness: screenshots stay comparable).
  for (unsigned i = 0; i < 110; ++i) {
    // Unsigned arithmetic wraps, so the same index gives the same star on each run. Index 0 hashes
    // to 0, which puts a star of size 2 and alpha 0.3 at the corner (0, 0).
    unsigned h = i * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    const float x = static_cast<float>(h % 1280u);
    // Dividing by 1280 first drops the part of the hash already used for x, so y does not simply
    // follow x. Positions stay within 0..1279 by 0..719.
    const float y = static_cast<float>((h / 1280u) % 720u);
    const float size = 2.0f + static_cast<float>(h % 3u);
    auto* star = UiFactory::Rect("Star", sky, {0, 0}, {x, y}, {size, size});
    // Gives one of four brightness steps: 0.3, 0.5, 0.7 or 0.9.
    const float a = 0.3f + 0.2f * static_cast<float>((h >> 7) % 4u);
    UiFactory::AddImage(star, {0.85f, 0.9f, 1, a}, "Sprites/Shapes/Circle")->raycastTarget = false;
  }
  // A planet rim low on the right.
  auto* planet = UiFactory::Rect("Planet", sky, {1, 0}, {-120, -80}, {520, 520});
  UiFactory::AddImage(planet, {0.2f, 0.12f, 0.32f, 1}, "Sprites/Shapes/Circle")->raycastTarget =
      false;
  // A little crew drifting about, in the match colours.
  const Vector2 spots[] = {{150, 170}, {260, 120}, {1010, 520}, {1130, 600}, {90, 560}};
  // The bound must match the lengths of both spots and kColours, which are indexed together.
  for (int i = 0; i < 5; ++i) {
    auto* figure = UiFactory::Rect("Figure", sky, {0, 0}, spots[i], {54, 70});
    // Spreads the tilts between -25 and 24 without randomness: the five figures get -25, 12, -1,
    // -14 and 23.
    figure->GetTransform()->SetLocalRotation(static_cast<float>(i * 37 % 50) - 25.0f);
    constexpr int kColours[] = {0, 3, 2, 6, 5};  // red, blue, yellow, cyan, pink
    UiFactory::AddImage(figure, Game::Constants::CharacterColor(kColours[i]),
                        "Sprites/Shapes/Figure")
        ->raycastTarget = false;
  }
}

void Title(GameObject* canvas) {
  auto* title = UiFactory::Rect("Title", canvas, {0.5f, 1}, {0, -120}, {900, 130});
  UiFactory::Label("Text", title, "SKARVEL", 110, TextAnchor::MiddleCenter, kAccent);
  auto* sub = UiFactory::Rect("Subtitle", canvas, {0.5f, 1}, {0, -200}, {900, 40});
  UiFactory::Label("Text", sub, "one of the crew is not what they seem", 26,
                   TextAnchor::MiddleCenter, {0.75f, 0.8f, 0.95f, 1});
}

// Builds the controller on the first call and hands out the same shared, constant instance
// afterwards.
std::shared_ptr<const engine::AnimatorController> Transition() {
  static const std::shared_ptr<const engine::AnimatorController> controller = [] {
    auto c = std::make_shared<engine::AnimatorController>();
    engine::AnimatorState idle;
    idle.name = "Idle";
    idle.length = 0.001f;
    idle.motion = engine::Motion::Fade;  // to alpha 0: the curtain is open
    idle.amount = 0;
    engine::AnimatorState start;
    start.name = LevelLoader::kStartTrigger;
    start.length = kTransitionSeconds;
    start.motion = engine::Motion::FadeIn;
    start.amount = 0;
    // The event sits at the very end of the state, so the scene switch waits for the full fade.
    // Its name must be kAnimationEndEvent, because LevelLoader::OnAnimationEvent ignores other
    // names and the held scene would then never activate.
    start.events = {{kTransitionSeconds, LevelLoader::kAnimationEndEvent}};
    c->states = {idle, start};
    // The trigger and the state it leads to share one name, which is why the constant appears
    // twice.
    c->transitions = {{"", LevelLoader::kStartTrigger, LevelLoader::kStartTrigger, "", true, 0}};
    return c;
  }();
  return controller;
}

}  // namespace

void MainMenuScene::Build(engine::Scene&) {
  engine::Resources::RegisterBuiltins();
  GameObject::Create("GameSystem")->AddComponent<GameSystem>();

  auto* canvas = UiFactory::Canvas("Canvas", 0);
  StarField(canvas);
  Title(canvas);
  auto* menu = GameObject::Create("MainMenu");
  // The click handlers below capture this pointer as it is, so the component has to live as long
  // as the buttons that call it.
  auto* ui = menu->AddComponent<MainMenuUI>();

  // Name (upper left).
  auto* nameView = UiFactory::Rect("NameView", canvas, {0, 1}, {200, -50}, {360, 64});
  UiFactory::AddImage(nameView, kPanel);
  // MainMenuUI::ShowLoadedName finds this label as "name" under the panel and fills it once the
  // account is known; until then it is empty.
  engine::Text* name = UiFactory::Label("name", nameView, "", 28, TextAnchor::MiddleLeft);
  name->supportRichText = false;  // the account's name, shown as typed
  name->GetComponent<engine::RectTransform>()->anchoredPosition = {20, 0};
  UiFactory::Button("EditButton", nameView, {1, 0.5f}, {-50, 0}, {80, 44}, "Edit", kBlue, 22)
      ->onClick.Add([ui] { ui->OnClickEdit(); });
  ui->m_NameView = nameView;

  // Main panel.
  auto* mainView = UiFactory::Rect("MainView", canvas, {0.5f, 0.5f}, {0, -110}, {460, 400});
  UiFactory::Button("PlayButton", mainView, {0.5f, 1}, {0, -60}, {380, 96}, "PLAY", kPlay, 48)
      ->onClick.Add([ui] { ui->OnClickPlay(); });
  UiFactory::Button("PlayWithFriendsButton", mainView, {0.5f, 1}, {0, -150}, {380, 64},
                    "Join with a code", kBlue, 30)
      ->onClick.Add([ui] { ui->OnClickPlayWithFriends(); });
  UiFactory::Button("PrivateRoomButton", mainView, {0.5f, 1}, {0, -224}, {380, 64},
                    "Create private room", kBlue, 30)
      ->onClick.Add([ui] { ui->OnClickCreatePrivateRoom(); });
  UiFactory::Button("SettingsButton", mainView, {0.5f, 1}, {-130, -306}, {120, 56}, "Settings",
                    kGrey, 22)
      ->onClick.Add([ui] { ui->ShowSettingPopup(); });
  UiFactory::Button("RateButton", mainView, {0.5f, 1}, {0, -306}, {120, 56}, "Rate us", kGrey, 22)
      ->onClick.Add([ui] { ui->OnClickRateUsButton(); });
  UiFactory::Button("CommunityButton", mainView, {0.5f, 1}, {130, -306}, {120, 56}, "Community",
                    kGrey, 18)
      ->onClick.Add([ui] { ui->OnDiscordButton(); });
  // Why the last room-code join or private room was refused; hidden until one is.
  auto* refusal = UiFactory::Rect("JoinRefusal", mainView, {0.5f, 1}, {0, -368}, {520, 44});
  UiFactory::AddImage(refusal, {0.35f, 0.06f, 0.08f, 0.9f});
  // ShowRefusal looks for a child called "Text" to write into, and shows the box only when the
  // message is not empty.
  UiFactory::Label("Text", refusal, "", 24, TextAnchor::MiddleCenter, {1, 0.85f, 0.85f, 1});
  refusal->SetActive(false);
  ui->m_MainView = mainView;

  // Room code panel.
  auto* joinView = UiFactory::Rect("JoinView", canvas, {0.5f, 0.5f}, {0, -90}, {620, 300});
  UiFactory::AddImage(joinView, kPanel);
  UiFactory::Label("Title", UiFactory::Rect("Header", joinView, {0.5f, 1}, {0, -45}, {600, 50}),
                   "Enter the room code", 34);
  for (int i = 0; i < MainMenuUI::kRoomCodeLength; ++i) {
    // Centres six boxes on the panel: x runs from -225 for the first to 225 for the last. With a
    // width of 70 and a step of 90, neighbours are 20 apart. Another code length needs a new start
    // value.
    const float x = -225.0f + 90.0f * static_cast<float>(i);
    auto* field = UiFactory::Input("Code" + std::to_string(i), joinView, {0.5f, 0.5f}, {x, 10},
                                   {70, 86}, "", 52);
    // The index is the character's place in the code, since the menu joins the fields' texts in
    // array order. The one-character limit and the typing handlers come from MainMenuUI::Start.
    ui->m_InputFields[static_cast<std::size_t>(i)] = field;
  }
  UiFactory::Button("BackButton", joinView, {0.5f, 0}, {0, 55}, {200, 60}, "Back", kGrey, 26)
      ->onClick.Add([ui] { ui->ShowMainView(); });
  joinView->SetActive(false);
  ui->m_JoinView = joinView;

  // Hosting on and joining from the local network, beside the main panel.
  LanRooms::Build(canvas, ui);

  // Name change dialog.
  auto* nameChange = UiFactory::Rect("NameChangeView", canvas, {0.5f, 0.5f}, {0, 0}, {560, 330});
  UiFactory::AddImage(nameChange, {0.07f, 0.08f, 0.16f, 0.97f});
  UiFactory::Label("Title", UiFactory::Rect("Header", nameChange, {0.5f, 1}, {0, -45}, {520, 50}),
                   "Your name", 34);
  auto* nameField = UiFactory::Input("NameField", nameChange, {0.5f, 0.5f}, {-40, 20}, {360, 64},
                                     "letters and digits", 30);
  // The button is a child of the input because SaveButton looks for "Button" there. It gets no
  // handler here: MainMenuUI::Start adds OnClickSave, and a second one would run the save twice
  // per click.
  UiFactory::Button("Button", nameField->gameObject(), {1, 0.5f}, {80, 0}, {120, 64}, "Save", kPlay,
                    26);
  ui->m_NamechangeField = nameField;
  // Left active here; MainMenuUI::Start hides it, and OnNameChanged shows it while the typed text
  // is invalid but not empty.
  UiFactory::AddText(UiFactory::Rect("Text (TMP)_1", nameChange, {0.5f, 0.5f}, {0, -40}, {520, 40}),
                     "Use letters and digits only", 22, TextAnchor::MiddleCenter, kAccent);
  UiFactory::Button("BackButton", nameChange, {0.5f, 0}, {0, 55}, {200, 60}, "Back", kGrey, 26)
      ->onClick.Add([ui] { ui->OnClickBack(); });
  nameChange->SetActive(false);
  ui->m_NameChangeView = nameChange;

  // Loading panel with its progress bar ("loader/loader_2", scaled along x from the left). It
  // fills the screen with its own opaque backdrop, which also catches the pointer, so the menu
  // underneath neither shows through nor takes clicks while it is up.
  auto* loading = UiFactory::Stretch("LoadingView", canvas);
  UiFactory::AddImage(loading, {0.03f, 0.04f, 0.1f, 1}, "Sprites/Shapes/Rect");
  // The opaque backdrop covers the title drawn on the canvas, so the panel carries its own.
  Title(loading);
  UiFactory::Label("Text", UiFactory::Rect("Caption", loading, {0.5f, 0.5f}, {0, -80}, {600, 40}),
                   "Loading", 28);
  auto* track = UiFactory::Rect("loader", loading, {0.5f, 0.5f}, {0, -130}, {600, 26});
  UiFactory::AddImage(track, {0.15f, 0.17f, 0.28f, 1});
  auto* fill = UiFactory::Rect("loader_2", track, {0, 0.5f}, {0, 0}, {600, 26});
  // With the pivot on the left edge, scaling x makes the bar grow to the right instead of from its
  // middle.
  fill->GetComponent<engine::RectTransform>()->pivot = {0, 0.5f};
  // Starts empty. MainMenuUI tweens x up to 1, the full 600 units; its first target of 0.4 fills
  // 240 of them.
  fill->GetTransform()->SetLocalScale({0, 1, 1});
  UiFactory::AddImage(fill, {1.0f, 0.78f, 0.2f, 1});
  // Shown only while a room-code join waits: the way back to the menu.
  auto* cancel = UiFactory::Button("BackButton", loading, {0.5f, 0.5f}, {0, -220}, {200, 60},
                                   "Back", kGrey, 26);
  // ShowMainView gives up the pending match only while a room-code join is waiting.
  // OnRoomCodeChanged shows this button after such a join starts, and ClearRoomCode hides it
  // again.
  cancel->onClick.Add([ui] { ui->ShowMainView(); });
  cancel->gameObject()->SetActive(false);
  ui->m_LoadingView = loading;

  auto* version = UiFactory::Rect("Version", canvas, {1, 0}, {-90, 24}, {160, 30});
  // Stays empty until MainMenuUI::Start writes the build's version into it.
  ui->m_Version =
      UiFactory::Label("Text", version, "", 18, TextAnchor::MiddleRight, {0.6f, 0.64f, 0.75f, 1});

  // The transition: a black curtain over everything, faded in by the loader's animator.
  auto* curtainCanvas = UiFactory::Canvas("LoaderCanvas", 100);
  auto* curtain = UiFactory::Stretch("LevelLoader", curtainCanvas);
  // The curtain spans the screen even while faded out, so it must not be a pointer target or it
  // would swallow the menu's clicks.
  UiFactory::AddImage(curtain, {0, 0, 0, 1}, "Sprites/Shapes/Rect")->raycastTarget = false;
  // The Animator has to be on the same object as LevelLoader, which fetches it with GetComponent;
  // without one the scene switches at once, with no fade.
  curtain->AddComponent<engine::Animator>()->SetController(Transition());
  curtain->AddComponent<LevelLoader>();
}

}  // namespace ui

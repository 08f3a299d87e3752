/*
 * Builds the whole match HUD in code and connects it to the UI component that runs it. BuildHud
 * creates the object tree, hands the parts the HUD must reach later to UI's fields, and keeps
 * handles to the HUD, the joystick and the name tag layer. Presses go from each engine button to a
 * UI method, and OnKey passes keys to the same UI. Attach adds the server's answers to station
 * starts, of which refusals reach the UI. Callbacks look the HUD up through a handle each time and
 * do nothing when it is gone.
 */
#include "hud/HudFeature.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/GameObject.h"
#include "engine/gfx/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/RectTransform.h"
#include "hud/ActionButton.h"
#include "hud/HudWidgets.h"
#include "hud/UI.h"

namespace hud {

namespace {

using engine::Color;
using engine::GameObject;
using engine::TextAnchor;
using engine::Vector2;
using Game::Consumer;
using Game::Endpoint;
using Game::Received;
namespace U = UDPPackets;
namespace w = widgets;

// Neighbouring context buttons are placed 140 apart, which leaves a gap of 20 between them.
constexpr Vector2 kButtonSize{120, 120};
constexpr Vector2 kLowerRight{1, 0};

// The faces of the context buttons: one shape each, told apart by the object (the HUD compares
// a button's face with its active sprite); the disabled look is the button's greyed tint.
struct Faces {
  ActionButton::Sprite active, inactive, altActive, altInactive;
};

const Faces& ButtonFaces() {
  // Made once, on the first call, and shared by all context buttons. The sprites must stay the
  // same objects, because a button's state is read by comparing its face with its active sprite; a
  // fresh set per call would not be shared between buttons.
  static const Faces faces = [] {
    Faces f;
    const auto make = [](const char* path, engine::SpriteShape shape, float rounding) {
      auto sprite = std::make_shared<engine::Sprite>(path, shape, rounding);
      engine::Resources::RegisterSprite(path, sprite);
      return std::shared_ptr<const engine::Sprite>(sprite);
    };
    f.active = make("Sprites/Hud/ButtonActive", engine::SpriteShape::RoundedRect, 0.22f);
    f.inactive = make("Sprites/Hud/ButtonInactive", engine::SpriteShape::RoundedRect, 0.22f);
    // The alternate faces differ from the normal ones in rounding, 0.5 against 0.22.
    f.altActive = make("Sprites/Hud/ButtonAltActive", engine::SpriteShape::RoundedRect, 0.5f);
    f.altInactive = make("Sprites/Hud/ButtonAltInactive", engine::SpriteShape::RoundedRect, 0.5f);
    return f;
  }();
  return faces;
}

// A context button: face, caption, key hint in the corner and (for the cooldown buttons) the
// seconds left across its middle.
template <class B>
B* ContextButton(const std::string& name, GameObject* parent, Vector2 at, std::string_view caption,
                 std::string_view key, Color color, UI* ui, void (UI::*click)(),
                 bool cooldown = false) {
  GameObject* go = w::Rect(name, parent, kLowerRight, at, kButtonSize);
  engine::Image* face = w::AddImage(go, color);
  const Faces& faces = ButtonFaces();
  // Face and interactable flag start out agreeing on "disabled", so a new button takes no press
  // until the HUD enables it.
  face->sprite = faces.inactive;
  auto* button = go->AddComponent<engine::Button>();
  button->interactable = false;
  go->AddComponent<engine::CanvasGroup>();
  auto* action = go->AddComponent<B>();
  action->ActiveSprite = faces.active;
  action->InactiveSprite = faces.inactive;
  action->AltActiveSprite = faces.altActive;
  action->AltInactiveSprite = faces.altInactive;
  action->Hud = ui;
  auto* label = w::Rect("Caption", go, {0.5f, 0}, {0, 24}, {kButtonSize.x - 8, 30});
  // Captions longer than six characters get the smaller type: "REPORT" (6) stays at 24, "MEETING"
  // (7) drops to 19.
  action->Caption = w::AddText(label, std::string(caption), caption.size() > 6 ? 19 : 24,
                               TextAnchor::MiddleCenter);
  action->ActiveCaption = caption;
  if (!key.empty()) {
    auto* hint = w::Rect("Key", go, {0, 1}, {22, -20}, {36, 28});
    // Lets presses on the hint's corner through to the button beneath.
    w::AddImage(hint, {0.05f, 0.06f, 0.1f, 0.75f})->raycastTarget = false;
    w::Label("Text", hint, std::string(key), 17, TextAnchor::MiddleCenter, {1, 0.92f, 0.55f, 1});
  }
  if (cooldown) {
    auto* seconds = w::Rect("Cooldown", go, {0.5f, 0.5f}, {0, 4}, {kButtonSize.x, 44});
    // Empty until a cooldown writes to it. Buttons made without `cooldown` keep an unset
    // CooldownText handle and HasCooldown false.
    action->CooldownText = w::AddText(seconds, "", 30, TextAnchor::MiddleCenter, {1, 1, 1, 1});
    action->HasCooldown = true;
  }
  // The press goes to the given UI method, not straight to the button's OnAction. The handle is
  // captured in place of the raw pointer, so a press after the HUD is destroyed does nothing.
  button->onClick.Add([ui = engine::Handle<UI>(ui), click] {
    if (UI* hud = ui.Get()) (hud->*click)();
  });
  return action;
}

// A plain button of the upper right (map, settings, chat).
engine::Button* CornerButton(const std::string& name, GameObject* parent, Vector2 at,
                             std::string_view caption, std::string_view key, Color color) {
  // Anchored to the upper right corner, so callers pass negative offsets. The click is left to the
  // caller, who adds it to the returned button.
  GameObject* go = w::Rect(name, parent, {1, 1}, at, {96, 96});
  w::AddImage(go, color);
  auto* button = go->AddComponent<engine::Button>();
  // The same idea as for the context buttons with a limit of five: "SETTINGS" is set at 15, "CHAT"
  // at 20.
  w::Label("Caption", w::Rect("Caption", go, {0.5f, 0}, {0, 26}, {92, 30}), std::string(caption),
           caption.size() > 5 ? 15 : 20);
  if (!key.empty()) {
    auto* hint = w::Rect("Key", go, {0.5f, 1}, {0, -24}, {48, 26});
    w::AddImage(hint, {0.05f, 0.06f, 0.1f, 0.75f})->raycastTarget = false;
    w::Label("Text", hint, std::string(key), 16, TextAnchor::MiddleCenter, {1, 0.92f, 0.55f, 1});
  }
  return button;
}

// A caption over a large number that reads "00" until the HUD writes it; `labelName` names the
// object that holds the number. Both panels built with this take the same place in the banner, so
// they are meant to be shown in turn.
GameObject* WaitPanel(const char* name, GameObject* parent, const char* caption,
                      const char* labelName) {
  auto* panel = w::Rect(name, parent, {0.5f, 0.5f}, {0, -30}, {420, 120});
  w::Label("Caption", w::Rect("Header", panel, {0.5f, 1}, {0, -28}, {400, 40}), caption, 28,
           TextAnchor::MiddleCenter, {0.85f, 0.88f, 0.98f, 1});
  w::AddText(w::Rect(labelName, panel, {0.5f, 0}, {0, 38}, {200, 60}), "00", 52,
             TextAnchor::MiddleCenter, {1, 0.85f, 0.3f, 1});
  return panel;
}

}  // namespace

void HudFeature::Attach(Game::MessageRouter& r) {
  // The handlers capture nothing, which lets the plus sign turn them into plain function pointers;
  // the feature comes in as `self`.
  r.On<Endpoint::TaskStart>(
      Consumer::Hud, this, +[](HudFeature& self, const U::TaskStartAck& ack, const Received&) {
        // A granted start needs nothing from the HUD here; a refusal is passed on so that the UI
        // can react.
        if (!ack.Success()) {
          if (UI* ui = self.ui_.Get()) ui->OnStationRefused();
        }
        return true;
      });
  // A refused repair start ends in the same UI call as a refused task start.
  r.On<Endpoint::SabotageTaskStartAck>(
      Consumer::Hud, this,
      +[](HudFeature& self, const U::SabotageTaskStartAck& ack, const Received&) {
        if (!ack.Success()) {
          if (UI* ui = self.ui_.Get()) ui->OnStationRefused();
        }
        return true;
      });
}

bool HudFeature::OnKey(engine::Key key) {
  UI* ui = ui_.Get();
  // Reports the key as not handled while there is no HUD.
  return ui != nullptr && ui->OnKey(key);
}

// Works from the outer objects inward, since each part needs its parent, and the UI component
// comes before the buttons because their callbacks and Hud fields point to it. Parts that must
// wait for some event are switched off as they are built.
void HudFeature::BuildHud(GameObject& canvas) {
  // A layer of its own beside the HUD object, so hiding the HUD does not hide the tags.
  auto* tags = w::Stretch("NameTags", &canvas);
  auto* hudObject = w::Stretch("HUD", &canvas);
  auto* hud = hudObject->AddComponent<UI>();

  auto* stats = w::Rect("NetworkStats", hudObject, {0, 1}, {110, -20}, {200, 30});
  w::AddText(stats, "", 16, TextAnchor::MiddleLeft);
  hud->m_NetworkStats = stats;

  // Waiting screen: a banner across the top with the room code, the count and the countdown.
  auto* wait = w::Rect("WaitUI", hudObject, {0.5f, 1}, {0, -100}, {760, 180});
  w::AddImage(wait, {0.06f, 0.08f, 0.16f, 0.82f});
  auto* code = w::Rect("RoomCode", wait, {0, 1}, {130, -28}, {240, 40});
  hud->m_RoomDetails = w::AddText(code, "", 28, TextAnchor::MiddleLeft, {1, 1, 1, 1});
  hud->m_RoomDetails.Get()->supportRichText = false;  // the server's room code, shown as sent
  // Beside the code: copies it for a friend to type into the menu's join boxes.
  auto* copy = w::Rect("CopyCodeButton", wait, {0, 1}, {232, -28}, {96, 40});
  w::AddImage(copy, {0.2f, 0.45f, 0.9f, 1});
  w::Label("Text", copy, "Copy", 22);
  // Holds a handle, as the other click callbacks here do, so the press is harmless once the HUD is
  // gone.
  copy->AddComponent<engine::Button>()->onClick.Add([ui = engine::Handle<UI>(hud)] {
    if (UI* h = ui.Get()) h->OnClickCopyRoomCode();
  });
  copy->SetActive(false);  // until the code is known
  hud->m_CopyCodeButton = copy;
  auto* count = w::Rect("PlayerCount", wait, {1, 1}, {-150, -28}, {280, 40});
  hud->m_PlayerCountLabel =
      w::AddText(count, "", 24, TextAnchor::MiddleRight, {0.7f, 0.95f, 0.7f, 1});
  // Both panels are children of the banner, so hiding the banner hides whichever is showing.
  hud->m_InitialWait = WaitPanel("InitialWait", wait, "Waiting for players", "ApproxWaitTime");
  hud->m_FinalWait = WaitPanel("FinalWait", wait, "The match starts in", "WaitTime");
  hud->m_WaitUI = wait;

  // The one-line notice, below the middle of the screen: clear of the task panel, the action
  // buttons and the sabotage map.
  auto* notice = w::Rect("Notice", hudObject, {0.5f, 1}, {0, -440}, {560, 40});
  hud->m_NoticeText = w::AddText(notice, "", 26, TextAnchor::MiddleCenter, {1, 0.92f, 0.55f, 1});
  hud->m_NoticeText.Get()->supportRichText = false;  // carries players' own names
  hud->m_Notice = notice;
  notice->SetActive(false);  // until a notice comes

  auto* customize = w::Rect("CustomizeButton", hudObject, kLowerRight, {-360, 220}, {120, 64});
  w::AddImage(customize, {0.6f, 0.3f, 0.85f, 1});
  w::Label("Text", customize, "Colour", 24);
  customize->AddComponent<engine::Button>()->onClick.Add([ui = engine::Handle<UI>(hud)] {
    if (UI* h = ui.Get()) h->OnClickCustomize();
  });
  hud->CustomizeButton = customize;

  auto* settings = CornerButton("SettingsButton", hudObject, {-170, -60}, "SETTINGS", "Esc",
                                {0.25f, 0.28f, 0.36f, 1});
  settings->onClick.Add([ui = engine::Handle<UI>(hud)] {
    if (UI* h = ui.Get()) h->OnClickSettings();
  });
  hud->SettingsButton = settings->gameObject();

  // Gameplay controls: the side's context buttons at the lower right, map and chat at the top.
  auto* play = w::Stretch("GameplayUI", hudObject);
  // Three groups let the HUD switch a side's buttons as a whole: one for Imposters, one for
  // crewmates and one for buttons either side may use. Sabotage, use, meeting and cameras share
  // the place at (-80, 80), so a change to what is shown together must keep them from covering
  // each other.
  auto* imposter = w::Stretch("ImposterActions", play);
  auto* crew = w::Stretch("CrewmateActions", play);
  auto* shared = w::Stretch("Actions", play);
  // The final `true` asks for the cooldown label; the kill and sabotage buttons are the two that
  // pass it.
  hud->KillButton =
      ContextButton<KillActionButton>("KillButton", imposter, {-220, 80}, "KILL", "Q",
                                      {0.8f, 0.12f, 0.12f, 1}, hud, &UI::OnClickKill, true);
  hud->SabotageButton =
      ContextButton<SabotageActionButton>("SabotageButton", imposter, {-80, 80}, "SABOTAGE", "",
                                          {0.55f, 0.2f, 0.2f, 1}, hud, &UI::OnClickSabotage, true);
  hud->VentButton =
      ContextButton<VentActionButton>("VentButton", imposter, {-220, 220}, "VENT", "V",
                                      {0.3f, 0.33f, 0.4f, 1}, hud, &UI::OnClickVent);
  // Shown in alternate mode, while the player is inside a vent.
  hud->VentButton.Get()->AltCaption = "EXIT";
  // Use, meeting, cameras and admin all carry the hint "E", so which one the key works has to be
  // settled by the UI, not here.
  hud->UseButton = ContextButton<UseActionButton>("UseButton", crew, {-80, 80}, "USE", "E",
                                                  {0.2f, 0.5f, 0.9f, 1}, hud, &UI::OnClickDoTask);
  hud->ReportButton =
      ContextButton<ReportActionButton>("ReportButton", shared, {-80, 220}, "REPORT", "R",
                                        {0.9f, 0.55f, 0.1f, 1}, hud, &UI::OnClickReport);
  hud->EmergencyButton =
      ContextButton<EmergencyActionButton>("EmergencyButton", shared, {-80, 80}, "MEETING", "E",
                                           {0.85f, 0.2f, 0.3f, 1}, hud, &UI::OnClickEmergency);
  hud->CameraButton =
      ContextButton<CameraActionButton>("CameraButton", shared, {-80, 80}, "CAMERAS", "E",
                                        {0.2f, 0.6f, 0.55f, 1}, hud, &UI::OnClickCamera);
  hud->RadarButton =
      ContextButton<RadarActionButton>("RadarButton", shared, {-360, 80}, "ADMIN", "E",
                                       {0.25f, 0.55f, 0.75f, 1}, hud, &UI::OnClickRadar);
  // These start hidden one by one. Kill, sabotage and use are left on and appear together with
  // their group.
  for (ActionButton* b : std::initializer_list<ActionButton*>{
           hud->ReportButton.Get(), hud->EmergencyButton.Get(), hud->CameraButton.Get(),
           hud->RadarButton.Get(), hud->VentButton.Get()}) {
    b->Hide();
  }

  auto* map = CornerButton("MapButton", play, {-60, -60}, "MAP", "Tab", {0.25f, 0.28f, 0.36f, 1});
  // Gets the ActionButton interface without the context button's setup: its sprites, caption and
  // cooldown label stay unset, and its press is bound directly to the map toggle.
  hud->MapButton = map->gameObject()->AddComponent<MapActionButton>();
  hud->MapButton.Get()->Hud = hud;
  map->onClick.Add([ui = engine::Handle<UI>(hud)] {
    if (UI* h = ui.Get()) h->OnClickMap();
  });
  auto* chat = CornerButton("ChatButton", play, {-60, -170}, "CHAT", "", {0.3f, 0.45f, 0.35f, 1});
  auto* dot = w::Rect("Notification", chat->gameObject(), {1, 1}, {-10, -10}, {22, 22});
  // The dot overlaps the chat button's corner, so it must not catch presses meant for the button.
  w::AddImage(dot, {0.95f, 0.2f, 0.2f, 1}, "Sprites/Shapes/Circle")->raycastTarget = false;
  dot->SetActive(false);
  hud->ChatButton = chat->gameObject()->AddComponent<ChatActionButton>();
  hud->ChatButton.Get()->m_Notification = dot;
  chat->onClick.Add([ui = engine::Handle<UI>(hud)] {
    if (UI* h = ui.Get()) h->OnClickChat();
  });
  // Off on its own account, so showing the gameplay controls does not bring the chat button up
  // with them.
  chat->gameObject()->SetActive(false);

  // One switch for all gameplay controls. The children keep their own active flags, so those
  // hidden above stay hidden when this is turned on.
  play->SetActive(false);
  hud->m_GameplayUI = play;
  hud->m_ImposterActions = imposter;
  hud->m_CrewmateActions = crew;

  // Placed under the HUD object and not under the gameplay controls, so it stays available while
  // those are off. Its centre at (150, 150) and size of 200 leave 50 pixels to the screen's left
  // and lower edges.
  auto* stick = w::Rect("Joystick", hudObject, {0, 0}, {150, 150}, {200, 200});
  w::AddImage(stick, {1, 1, 1, 0.18f}, "Sprites/Shapes/Circle");
  auto* knob = w::Rect("Knob", stick, {0.5f, 0.5f}, {0, 0}, {84, 84});
  w::AddImage(knob, {1, 1, 1, 0.5f}, "Sprites/Shapes/Circle");
  auto* joystick = stick->AddComponent<engine::Joystick>();
  // The joystick needs its knob's transform to be able to move it, so the knob is built first.
  joystick->knob = knob->GetComponent<engine::RectTransform>();
  hud->_joystick = joystick;

  // Set last, when every part is in place: from here on keys and server answers reach the HUD.
  ui_ = hud;
  stick_ = joystick;
  tags_ = tags;
}

}  // namespace hud

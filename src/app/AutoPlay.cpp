/*
 * Plays the game unattended and prints what happens as "autoplay-event:" lines on stdout. Add()
 * creates an object with a Pilot component; in every frame the pilot first reports changes, then
 * takes part in an open meeting, and then either presses a main menu choice or walks the own
 * figure through simulated arrow keys. It acts through the same buttons, fields and keys as a
 * player. The menu and room choices, the distance walked and the last reported values are
 * file-level state that outlives a single pilot, while the once-only flags belong to each pilot.
 * Set the choices before the pilot finds the menu ready, because it presses only once.
 */
#include "app/AutoPlay.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/gfx/Presentation.h"
#include "engine/physics/Collider2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "hud/ActionButton.h"
#include "hud/UI.h"
#include "match/EventManager.h"
#include "match/GameStartEndUI.h"
#include "match/GameplayManager.h"
#include "match/World.h"
#include "meetings/ChatSystemUI.h"
#include "meetings/DynamicChatScroll.h"
#include "meetings/EjectionUI.h"
#include "ui/LanRooms.h"
#include "ui/MainMenuUI.h"

namespace app {

namespace {

// Seconds the pilot keeps one heading.
constexpr float kLegSeconds = 1.2f;

// Seconds between two position lines.
constexpr float kPositionPeriod = 1.0f;

// Distance covered by the own figure in world units, summed frame by frame in Walk and never
// reset, so PrintSummary gives the total over all matches.
float s_Walked = 0;
// Read in PressPlay each frame until the press has happened; a change after that does not affect
// the same pilot.
AutoPlay::MenuChoice s_Choice = AutoPlay::MenuChoice::Play;

// What the pilot asks for in the menu: "" Play, "private", or a room code.
std::string s_RoomChoice;

// What the event lines have last reported; kept across scenes so a line is printed on change.
struct Reported {
  // Empty at first, so the first named scene counts as a change and is printed.
  std::string scene;
  int me = 0;
  std::string roster;
  std::string room;
  std::string refusal;
  bool inputOff = false;
  bool inputKnown = false;
  // "?" can never equal a real value, which is "-" or a list of numbers, so the first observation
  // in a scene is printed even when nobody is visible.
  std::string visible = "?";
  std::set<int> bodiesNear;  // body number * 2 + report button live
};

// The reach of a trigger circle in world units, as the physics sizes it.
float TriggerReach(engine::GameObject* go) {
  const auto* circle = go != nullptr ? go->GetComponent<engine::CircleCollider2D>() : nullptr;
  // A missing object or circle counts as a point with no reach, so callers can add the result
  // without a check of their own.
  if (circle == nullptr) return 0.0f;
  const engine::Vector3 s = go->transform()->lossyScale();
  // The larger axis decides, and the sign is dropped because a mirrored object has a negative
  // scale: radius 0.5 at scale (2, -3) reaches 1.5.
  return circle->radius() * std::max(std::fabs(s.x), std::fabs(s.y));
}
Reported s_Reported;

// One machine-readable line per happening, flushed at once so a reader of a pipe or file sees
// it while the program runs.
__attribute__((format(printf, 1, 2))) void Event(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("autoplay-event: ", stdout);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Keeps no thread or timer of its own: every wait is a time or countdown compared in Update, and
// every "once" is a flag, so each step can simply be tried again in the next frame.
class Pilot final : public engine::Component {
 public:
  // Listens for happenings that cannot be read from the state each frame. Without an event manager
  // at this moment the pilot stays without these lines and learns of no killer.
  void Start() override {
    if (Game::EventManager* bus = Game::EventManager::i()) {
      bus->Listen(Game::EventNames::StartEndScreenClosed, this, &Pilot::OnStartEndClosed);
      bus->Listen(Game::EventNames::PlayerKilled, this, &Pilot::OnPlayerKilled);
      bus->Listen(Game::EventNames::PlayerEjected, this, &Pilot::OnPlayerEjected);
    }
  }

  void OnDestroy() override {
    // The listeners were registered with this object's address and must not outlive it. The
    // manager is fetched again because it may already be gone during teardown.
    if (Game::EventManager* bus = Game::EventManager::i()) bus->RemoveAllListeners(this);
  }

  // Observing and meeting come first so that they also run in frames where the menu takes over.
  // The presence of the MainMenu object decides between pressing and walking.
  void Update() override {
    Observe();
    Meet();
    if (auto* menuObject = engine::GameObject::FindInScenes("MainMenu")) {
      PressPlay(menuObject);
      return;
    }
    Walk();
  }

 private:
  void OnStartEndClosed(const Game::EventData*) {
    Event("%s", Game::EventNames::StartEndScreenClosed.data());
  }
  void OnPlayerKilled(const Game::EventData* data) {
    if (const auto* kill = Game::EventCast<Game::EventKillPlayerData>(data)) {
      Event("kill %d %d", kill->Imposter, kill->PlayerNumber);
      // Remembered for Meet, which names and votes for this player. A later kill replaces it, but
      // the end of a meeting does not clear it.
      lastKiller_ = kill->Imposter;
    }
  }
  void OnPlayerEjected(const Game::EventData* data) {
    // Ejections carry the same data type as kills; only the ejected player's number is used here.
    if (const auto* out = Game::EventCast<Game::EventKillPlayerData>(data)) {
      const Game::World* world = Game::World::i();
      const Game::PlayerController* figure =
          world != nullptr ? world->GetPlayerController(out->PlayerNumber) : nullptr;
      // The word describes the figure at the moment of the event: "ghost" needs a figure that is
      // found and no longer alive, everything else prints "alive".
      Event("ejected %d %s", out->PlayerNumber,
            figure != nullptr && !figure->IsAlive() ? "ghost" : "alive");
    }
  }

  // In a meeting: prints its phases as a player sees them (the banner, the discussion, the
  // lines of others, the voting, the tally, the ejection text, the closing); says once who it
  // saw kill (the killer of the last kill it heard of) and votes for that player, or skips,
  // through the screen's own field and buttons.
  void Meet() {
    meetings::ChatSystemUI* screen = meetings::ChatSystemUI::instance();
    if (screen == nullptr) return;
    // Both edges, opening and closing, start from a fresh MeetingSeen. That clears all phase flags
    // together, so each phase is reported once per meeting and not once per match.
    if (screen->MeetingOpen() != meeting_.open) {
      meeting_ = MeetingSeen{};
      meeting_.open = screen->MeetingOpen();
      if (meeting_.open) {
        Event("meeting %s", screen->BannerText().c_str());
      } else {
        Event("meeting-closed");
      }
    }
    if (!meeting_.open) return;
    meetings::DynamicChatScroll* list = screen->m_ScrollContent.Get();
    if (screen->DiscussionOpen() && !meeting_.discussion) {
      meeting_.discussion = true;
      // Moves the reading position to the present end of the list, so the loop below continues
      // with what is added from here on.
      meeting_.from = list != nullptr ? list->NumElements() : 0;
      // Late enough that the other clients' discussions have opened too (a line that comes
      // before a client's discussion opens is shown in its lobby list only).
      meeting_.sayAt = engine::Time::time() + 3.0f;
      Event("discussion");
    }
    if (list != nullptr) {
      // Continues where the last frame stopped: with from at 5 and 7 entries, it looks at entries
      // 5 and 6 and ends at 7. Entries that are not chat of others are passed over but still
      // counted.
      for (; meeting_.from < list->NumElements(); ++meeting_.from) {
        const meetings::ChatElement& e = list->Element(meeting_.from);
        if (e.prefabType == meetings::PrefabType::otherChat ||
            e.prefabType == meetings::PrefabType::otherGhostChat) {
          Event("chat-seen %s|%s", e.text1.c_str(), e.text2.c_str());
        }
      }
    }
    const Game::GameplayManager* match = Game::GameplayManager::i();
    const Game::World* world = Game::World::i();
    const Game::PlayerController* me = world != nullptr ? world->CurrentPlayer() : nullptr;
    const Game::PlayerController* killer =
        world != nullptr ? world->GetPlayerController(lastKiller_) : nullptr;
    // One test serves both the chat line and the vote. It is evaluated afresh each frame, so a
    // suspect who is no longer alive by voting time turns the vote into a skip. A pilot that was
    // itself the last killer says it saw nothing and skips too.
    const bool suspect = killer != nullptr && killer->IsAlive() && killer != me;
    // Until the field, the button and the match all exist, the flag stays unset and the line is
    // tried again next frame. Being alive is not required for speaking, unlike for voting.
    if (meeting_.discussion && !meeting_.said && engine::Time::time() >= meeting_.sayAt &&
        screen->ChatText && screen->ChatButton && match != nullptr) {
      meeting_.said = true;
      const Game::GamePlayer* own = match->GetLocalPlayer();
      screen->ChatText->SetText(suspect ? "I saw " + killer->GetName() + " near the body"
                                        : (own != nullptr ? own->Name : "") + " saw nothing");
      screen->ChatButton->onClick.Invoke();
    }
    if (screen->IsDiscussionDone() && !meeting_.voting) {
      meeting_.voting = true;
      // Leaves one second between the end of the discussion and the vote.
      meeting_.voteAt = engine::Time::time() + 1.0f;
      Event("voting");
    }
    if (meeting_.voting && !meeting_.voted && engine::Time::time() >= meeting_.voteAt) {
      // Set for a dead player as well, who casts no vote; the decision is made once per meeting. A
      // target of -1 stands for skipping.
      meeting_.voted = true;
      if (me != nullptr && me->IsAlive()) Vote(*screen, suspect ? killer->Number : -1);
    }
    if (screen->TallyBegun() && !meeting_.tally) {
      meeting_.tally = true;
      const meetings::Tally& t = screen->LastTally();
      // 0 is printed when nobody was ejected, so the line always carries a number.
      Event("tally %d", t.ejected ? t.player : 0);
    }
    const meetings::EjectionUI* ejection = screen->m_EjectionUI.Get();
    // Reached only while the meeting still counts as open, because of the early return above; the
    // object must also be active in the scene, not merely present.
    if (ejection != nullptr && ejection->gameObject()->ActiveInHierarchy() && !meeting_.ejection) {
      meeting_.ejection = true;
      Event("ejection %s|%s", ejection->Message().c_str(), ejection->AnimatorState().c_str());
    }
  }

  static void Vote(meetings::ChatSystemUI& screen, int target) {
    // Both buttons are looked up before either is invoked, so a missing confirmation button does
    // not leave the skip half done.
    if (target < 0) {
      engine::GameObject* skip = screen.m_SkipButton.Get();
      engine::GameObject* yes = skip != nullptr ? skip->Find("tip/yes_btn") : nullptr;
      if (skip == nullptr || yes == nullptr) return;
      if (auto* b = skip->GetComponent<engine::Button>()) b->onClick.Invoke();
      if (auto* b = yes->GetComponent<engine::Button>()) b->onClick.Invoke();
      return;
    }
    // The profile's own button goes before its yes button, as a player would press them. A target
    // without a profile on the screen results in no vote.
    for (const meetings::ProfileView& v : screen.ProfileViews()) {
      if (v.profile.playerNum != target) continue;
      if (engine::Button* b = v.clickButton.Get()) b->onClick.Invoke();
      if (engine::Button* b = v.yesButton.Get()) b->onClick.Invoke();
    }
  }

  // Prints what a player would see changing: the scene, the roster, the role reveal and end
  // screen texts, whether the own figure takes input, and every second where the figures are.
  void Observe() {
    const std::string& scene = engine::SceneManager::Get().GetActiveScene().name();
    if (scene != s_Reported.scene) {
      // Forgetting everything on a scene change makes the number, room, roster and the rest print
      // again for the new scene, even when their values are the same as before.
      s_Reported = Reported{};
      s_Reported.scene = scene;
      Event("scene %s", scene.c_str());
    }
    if (const Game::GameplayManager* match = Game::GameplayManager::i()) {
      if (match->GetMyPlayerNumber() != s_Reported.me) {
        s_Reported.me = match->GetMyPlayerNumber();
        Event("me %d", s_Reported.me);
      }
      // The ID may still be empty early on; that is not reported, and the line follows once a
      // value is there.
      if (const std::string& room = match->GetGameDetails().RoomID;
          !room.empty() && room != s_Reported.room) {
        s_Reported.room = room;
        Event("room %s", room.c_str());
      }
      // Rebuilt every frame and compared as text, so a join, a departure or a new name all show up
      // as one change. Players 1 and 3, with 2 gone, give "1:A,3:B".
      std::string roster;
      for (const Game::GamePlayer& p : match->GetPlayers()) {
        if (p.Left) continue;
        if (!roster.empty()) roster += ',';
        roster += std::to_string(p.Number) + ':' + p.Name;
      }
      if (roster != s_Reported.roster) {
        s_Reported.roster = roster;
        Event("roster %s", roster.c_str());
      }
    }
    // These two come before the world check because the screens they watch do not depend on an own
    // figure being in the scene.
    ObserveStartEnd();
    ObserveRefusal();
    Game::World* world = Game::World::i();
    if (world == nullptr || world->CurrentPlayer() == nullptr) return;
    const bool inputOff = world->CurrentPlayer()->InputDisabled();
    // inputKnown forces a first line in each scene; otherwise an initial "on" would equal the
    // default and go unreported.
    if (!s_Reported.inputKnown || inputOff != s_Reported.inputOff) {
      s_Reported.inputKnown = true;
      s_Reported.inputOff = inputOff;
      Event("input %s", inputOff ? "off" : "on");
    }
    // Must stay ahead of the countdown: the return below leaves in most frames, and changes in
    // visibility should not wait for the next position line.
    ObserveFigures(*world);
    positionLeft_ -= engine::Time::deltaTime();
    if (positionLeft_ > 0) return;
    // Starts at 0, so the first position is printed at once. The overshoot of a frame is not
    // carried over, which makes the real gap slightly longer than one second.
    positionLeft_ = kPositionPeriod;
    const engine::Vector3 p = world->CurrentPlayer()->transform()->position();
    Event("pos %d %.2f %.2f", world->CurrentPlayer()->Number, static_cast<double>(p.x),
          static_cast<double>(p.y));
    // Prints others whether or not their objects are active; the "visible" line tells which of
    // them the scene shows.
    for (const int number : world->OtherPlayers()) {
      const Game::PlayerController* other = world->GetPlayerController(number);
      if (other == nullptr) continue;
      const engine::Vector3 q = other->transform()->position();
      Event("seen %d %.2f %.2f", number, static_cast<double>(q.x), static_cast<double>(q.y));
    }
  }

  // Which other figures the scene shows (the living do not see ghosts, ghosts see everyone),
  // on change; and each body the local figure's sensor reaches, with whether the report button
  // is live there (once per body and state).
  void ObserveFigures(const Game::World& world) {
    std::string visible;
    for (const int number : world.OtherPlayers()) {
      const Game::PlayerController* other = world.GetPlayerController(number);
      if (other == nullptr || !other->gameObject()->ActiveSelf()) continue;
      if (!visible.empty()) visible += ',';
      visible += std::to_string(number);
    }
    if (visible.empty()) visible = "-";
    if (visible != s_Reported.visible) {
      s_Reported.visible = visible;
      Event("visible %s", visible.c_str());
    }
    const Game::PlayerController* me = world.CurrentPlayer();
    // Relies on the world's first child being the parent of the bodies. NearestBody makes the same
    // assumption, so a change in the scene's layout touches both.
    engine::Transform* bodies =
        world.transform()->childCount() > 0 ? world.transform()->GetChild(0) : nullptr;
    if (me == nullptr || bodies == nullptr) return;
    const auto* hudObject = engine::GameObject::FindInScenes("Canvas/HUD");
    const hud::UI* hud = hudObject != nullptr ? hudObject->GetComponent<hud::UI>() : nullptr;
    const hud::ActionButton* report = hud != nullptr ? hud->ReportButton.Get() : nullptr;
    const bool live = report != nullptr && report->isActiveAndEnabled() && report->Visible() &&
                      report->Interactable();
    const float sensor = TriggerReach(me->gameObject()->Find("PlayerSensor"));
    const engine::Vector3 at = me->transform()->position();
    for (std::size_t i = 0; i < bodies->childCount(); ++i) {
      engine::GameObject* body = bodies->GetChild(i)->gameObject();
      const std::string& name = body->name();
      if (!body->ActiveSelf() || name.rfind("DeadBody", 0) != 0) continue;
      const engine::Vector3 p = body->transform()->position();
      // Two circles touch while the distance between their centres is at most the sum of their
      // reaches: 1.5 and 0.5 allow up to 2.0.
      if (std::hypot(p.x - at.x, p.y - at.y) > sensor + TriggerReach(body)) continue;
      // 8 is the length of "DeadBody", so "DeadBody7" gives 7; a name without digits gives 0.
      const int number = std::atoi(name.c_str() + 8);
      // Packs number and state into one key: body 7 is 15 with a live button and 14 without.
      // insert reports true only for a new key, so a button that flickers prints each state once
      // per scene.
      if (s_Reported.bodiesNear.insert(number * 2 + (live ? 1 : 0)).second) {
        Event("body-near %d report %s", number, live ? "on" : "off");
      }
    }
  }

  // The nearest body of the scene, for a ghost who goes to look at it.
  static engine::GameObject* NearestBody(const Game::World& world, engine::Vector3 from) {
    engine::Transform* bodies =
        world.transform()->childCount() > 0 ? world.transform()->GetChild(0) : nullptr;
    engine::GameObject* best = nullptr;
    float bestDistance = 0;
    // The null check sits in the loop condition so that a missing parent ends like an empty one,
    // with a null result.
    for (std::size_t i = 0; bodies != nullptr && i < bodies->childCount(); ++i) {
      engine::GameObject* body = bodies->GetChild(i)->gameObject();
      if (!body->ActiveSelf() || body->name().rfind("DeadBody", 0) != 0) continue;
      const engine::Vector3 p = body->transform()->position();
      const float d = std::hypot(p.x - from.x, p.y - from.y);
      // The strict comparison keeps the earlier child when two bodies are equally far away.
      if (best == nullptr || d < bestDistance) {
        best = body;
        bestDistance = d;
      }
    }
    return best;
  }

  // The role reveal and the end screen: their texts once each, and a tap on the end screen
  // once it takes taps, which leads back to the main menu.
  void ObserveStartEnd() {
    auto* object = engine::GameObject::FindInScenes("Overlay/GameStartEndUI");
    auto* screen = object != nullptr ? object->GetComponent<Game::GameStartEndUI>() : nullptr;
    if (screen == nullptr || !screen->Shown()) return;
    const bool end = Game::GameStartEndUI::UIMainView == Game::GameStartEndUI::MainView::GameEnd;
    // The flag is per pilot and never cleared, so one pilot reports a single reveal; the end
    // screen below has flags of its own.
    if (!end && !revealReported_) {
      revealReported_ = true;
      Event("reveal %s|%s|%s",
            Game::GameStartEndUI::UISubView == Game::GameStartEndUI::SubView::Imposter ? "imposter"
                                                                                       : "crew",
            screen->MainLabel().c_str(), screen->CountLabel().c_str());
    }
    if (end && !endReported_) {
      endReported_ = true;
      Event("end %s|%s",
            Game::GameStartEndUI::UISubView == Game::GameStartEndUI::SubView::Imposter ? "imposter"
                                                                                       : "crew",
            screen->MainLabel().c_str());
      if (const Game::GameplayManager* match = Game::GameplayManager::i()) {
        Event("end-reason %d", match->GetGameEndData().Reason);
      }
    }
    // Separate from the printing above, since the screen may be shown some frames before it
    // accepts taps. The flag is set before the call so the tap happens once.
    if (end && screen->TapsLive() && !endTapped_) {
      endTapped_ = true;
      screen->OnClickGameEndScreen();
    }
  }

  // The main menu's refusal line, once per text shown.
  void ObserveRefusal() {
    auto* line = engine::GameObject::FindInScenes("Canvas/MainView/JoinRefusal");
    auto* label = line != nullptr
                      ? engine::GameObject::FindInScenes("Canvas/MainView/JoinRefusal/Text")
                      : nullptr;
    // A hidden or missing line counts as empty text. Storing that empty text below lets the same
    // refusal be reported again when it reappears.
    const std::string text = line != nullptr && line->ActiveInHierarchy() && label != nullptr &&
                                     label->GetComponent<engine::Text>() != nullptr
                                 ? label->GetComponent<engine::Text>()->text()
                                 : std::string();
    if (text == s_Reported.refusal) return;
    s_Reported.refusal = text;
    if (!text.empty()) Event("refused %s", text.c_str());
  }

  void PressPlay(engine::GameObject* menuObject) {
    auto* menu = menuObject->GetComponent<ui::MainMenuUI>();
    auto* main = engine::GameObject::FindInScenes("Canvas/MainView");
    auto* loading = engine::GameObject::FindInScenes("Canvas/LoadingView");
    // Returning without setting pressed_ means "not ready yet": the whole attempt is repeated next
    // frame.
    if (pressed_ || menu == nullptr || main == nullptr || !main->ActiveInHierarchy()) return;
    if (loading != nullptr && loading->ActiveInHierarchy()) return;  // the account is not known yet
    auto* lanObject = engine::GameObject::FindInScenes("Canvas/LanView");
    auto* lan = lanObject != nullptr ? lanObject->GetComponent<ui::LanRooms>() : nullptr;
    switch (s_Choice) {
      case AutoPlay::MenuChoice::Play:
        pressed_ = true;
        if (s_RoomChoice.empty()) {
          menu->OnClickPlay();
        } else if (s_RoomChoice == "private") {
          menu->OnClickCreatePrivateRoom();
        } else {
          // Typed box by box, as the keyboard's text reaches the focused box.
          menu->OnClickPlayWithFriends();
          for (const char c : s_RoomChoice) {
            // Read again for every character, because handling one may move the focus to the next
            // box. An index outside the boxes ends the typing.
            const int at = menu->m_ActiveFieldIndex;
            if (at < 0 || at >= ui::MainMenuUI::kRoomCodeLength) break;
            if (engine::InputField* box = menu->m_InputFields[static_cast<std::size_t>(at)].Get()) {
              box->OnText(std::string(1, c));
            }
          }
        }
        break;
      case AutoPlay::MenuChoice::HostOnNetwork:
        if (lan == nullptr) return;
        // Set before the outcome is known, so a failed attempt to host is reported once and not
        // repeated every frame.
        pressed_ = true;
        lan->OnClickHost();
        if (const auto& host = ui::LanRooms::Hosting()) {
          Event("lan-host %s %s", host->routerUrl.c_str(), host->loopbackOnly ? "loopback" : "lan");
        } else {
          Event("lan-host-failed %s", lan->Status().c_str());
        }
        break;
      case AutoPlay::MenuChoice::FirstLanRoom:
        // An empty list is no failure; the pilot keeps waiting here until a first room has been
        // found.
        if (lan == nullptr || lan->List().Rooms().empty()) return;
        pressed_ = true;
        Event("lan-pick %s %s", lan->List().Rooms()[0].announcement.roomCode.c_str(),
              lan->List().Rooms()[0].RouterUrl().c_str());
        lan->OnClickRoom(0);
        break;
    }
  }

  void Walk() {
    Game::World* world = Game::World::i();
    engine::Presentation* present = engine::Presentation::Current();
    if (world == nullptr || world->CurrentPlayer() == nullptr || present == nullptr) return;
    const engine::Vector3 p = world->CurrentPlayer()->transform()->position();
    // The first frame has no earlier position and only records one. After that a move by (3, 4)
    // adds 5; a jump to another place counts like a walk.
    if (hasLast_) s_Walked += std::hypot(p.x - last_.x, p.y - last_.y);
    last_ = p;
    hasLast_ = true;
    auto& input = present->input();
    const auto steer = [&input](int x, int y) {
      // All four keys are released first, otherwise a key of the previous heading would stay held.
      // (-1, 1) then holds Left and Up, and (0, 0) leaves the figure standing.
      for (engine::Key k :
           {engine::Key::Left, engine::Key::Right, engine::Key::Up, engine::Key::Down}) {
        input.KeyUp(k);
      }
      if (x != 0) input.KeyDown(x > 0 ? engine::Key::Right : engine::Key::Left);
      if (y != 0) input.KeyDown(y > 0 ? engine::Key::Up : engine::Key::Down);
    };
    // A ghost goes to look at a body (straight on: walls do not hold ghosts) and stays by it.
    const Game::PlayerController* me = world->CurrentPlayer();
    if (!me->IsAlive()) {
      if (engine::GameObject* body = NearestBody(*world, p)) {
        const engine::Vector3 q = body->transform()->position();
        constexpr float kClose = 0.2f;
        // Each axis has its own dead zone, which keeps the ghost from jittering around the spot: a
        // body 1.0 to the right and 0.1 up gives (1, 0).
        steer(q.x - p.x > kClose ? 1 : (q.x - p.x < -kClose ? -1 : 0),
              q.y - p.y > kClose ? 1 : (q.y - p.y < -kClose ? -1 : 0));
        // Ends the current leg, so if the body disappears the wandering below picks a new heading
        // at once.
        legLeft_ = 0;
        return;
      }
    }
    legLeft_ -= engine::Time::deltaTime();
    // Nothing needs to be done during a leg, as the keys pressed at its start remain down.
    if (legLeft_ > 0) return;
    legLeft_ = kLegSeconds;
    // Eight headings in a fixed order that wanders without leaving one spot for long.
    static constexpr int kHeadings[][2] = {{1, 0},  {0, 1},  {-1, 1}, {-1, 0},
                                           {0, -1}, {1, -1}, {1, 1},  {-1, -1}};
    // Every heading has its opposite in the table, so on open ground the eight legs, 9.6 seconds
    // in all, lead back to about the starting point.
    const auto& h = kHeadings[leg_++ % 8];
    steer(h[0], h[1]);
  }

  // Progress through one meeting. The flags only go from false to true; Meet replaces the whole
  // struct when a meeting opens or closes.
  struct MeetingSeen {
    bool open = false, discussion = false, said = false, voting = false, voted = false;
    bool tally = false, ejection = false;
    std::size_t from = 0;  // the meeting list's entries already printed
    // Points on the engine::Time::time() clock, valid once discussion or voting, respectively, is
    // set.
    float sayAt = 0, voteAt = 0;
  };
  MeetingSeen meeting_;
  int lastKiller_ = 0;
  bool pressed_ = false;
  bool hasLast_ = false;
  engine::Vector3 last_;
  float legLeft_ = 0;
  int leg_ = 0;
  float positionLeft_ = 0;
  bool revealReported_ = false;
  bool endReported_ = false;
  bool endTapped_ = false;
};

}  // namespace

void AutoPlay::SetMenuChoice(MenuChoice choice) { s_Choice = choice; }

// Each call adds another pilot, and two would steer the same keys and print everything twice.
void AutoPlay::Add() { engine::GameObject::Create("AutoPlay")->AddComponent<Pilot>(); }

// Accepts the same three forms that PressPlay tells apart: empty, "private" and a code. Codes
// shorter than the row of boxes pass, and explicit ASCII ranges keep the answer independent of the
// locale.
bool AutoPlay::ValidRoomChoice(std::string_view room) {
  if (room.empty() || room == "private") return true;
  return room.size() <= static_cast<std::size_t>(ui::MainMenuUI::kRoomCodeLength) &&
         std::all_of(room.begin(), room.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

// Used only with MenuChoice::Play; the characters are typed as given, without a change of case.
void AutoPlay::SetRoomChoice(std::string room) { s_RoomChoice = std::move(room); }

void AutoPlay::PrintSummary() {
  const Game::GameplayManager* match = Game::GameplayManager::i();
  // Indexed by the numeric value of the match state, so the order must follow that enum. No match,
  // or a value outside the table, prints "none".
  static constexpr const char* kStates[] = {"waiting", "starting", "playing", "finished"};
  const int state = match != nullptr ? static_cast<int>(match->GetState()) : -1;
  std::printf("autoplay: scene %s, match %s, players %d, walked %.1f\n",
              engine::SceneManager::Get().GetActiveScene().name().c_str(),
              state >= 0 && state < 4 ? kStates[state] : "none",
              match != nullptr ? match->GetNumPlayers() : 0, static_cast<double>(s_Walked));
}

}  // namespace app

/*
 * Runs a meeting on screen from the call to the close, and the chat lists beside it. ShowChatUI
 * builds a card per roster entry and starts Discussion, which waits for the banner.
 * StartVotingSession then opens the vote, and ShowVotingResult starts TallyVotes, which reveals
 * the votes and hands over to the ejection scene. The EjectionCompleted event leads through
 * OnEjectionDone to CloseMeeting. The flags meetingOpen_, m_PreVoteisDone, _hasVoted and
 * m_VoteisDone decide which calls count at each stage, while Update advances the clock, the
 * overlay and the badge animations.
 */
#include "meetings/ChatSystemUI.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/Accessibility.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/text/RichText.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "hud/SecurityViews.h"
#include "match/BannerUI.h"
#include "match/Constants.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/PlayerController.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"
#include "match/World.h"
#include "meetings/DynamicChatScroll.h"
#include "meetings/EjectionUI.h"
#include "meetings/EmergencyMeetingUI.h"
#include "net/PacketHelper.h"

namespace meetings {

namespace {

using engine::GameObject;
using Game::GameplayManager;

constexpr engine::Color kRed{1, 0, 0, 1};
// Seconds of the overlay's slide in, rest and slide out; a message takes 0.3 + 1.4 + 0.3 = 2 s in
// total.
constexpr float kOverlayIn = 0.3f, kOverlayHold = 1.4f, kOverlayOut = 0.3f;

const Game::PlayerController* Figure(int number) {
  const Game::World* world = Game::World::i();
  return world != nullptr ? world->GetPlayerController(number) : nullptr;
}

// The figure in the scene has the first word and the roster entry is the fallback. A number known
// to neither counts as dead, so it gets no voting rights.
bool Alive(int number) {
  if (const Game::PlayerController* f = Figure(number)) return f->IsAlive();
  const GameplayManager* match = GameplayManager::i();
  const Game::GamePlayer* p = match != nullptr ? match->GetPlayer(number) : nullptr;
  return p != nullptr && !p->Dead;
}

const Game::GamePlayer* Player(int number) {
  const GameplayManager* match = GameplayManager::i();
  return match != nullptr ? match->GetPlayer(number) : nullptr;
}

std::string NameOf(int number) {
  const Game::GamePlayer* p = Player(number);
  return p != nullptr ? p->Name : std::string();
}

// Falls back from the figure to the roster and then to index 0, so callers can use the result
// without a check.
int ColorOf(int number) {
  if (const Game::PlayerController* f = Figure(number)) return f->GetColorIndex();
  const Game::GamePlayer* p = Player(number);
  return p != nullptr ? p->ColorIndex : 0;
}

int LocalNumber() {
  const GameplayManager* match = GameplayManager::i();
  return match != nullptr ? match->GetMyPlayerNumber() : 0;
}

void SetActive(const engine::Handle<GameObject>& go, bool on) {
  if (GameObject* g = go.Get()) g->SetActive(on);
}

// A missing card or child is skipped silently, so a card may lack any of the optional parts named
// by path.
void SetActive(GameObject* card, std::string_view path, bool on) {
  if (card == nullptr) return;
  if (GameObject* go = card->Find(path)) go->SetActive(on);
}

// Visits the object's own images before those of its children, at any depth. The root counts too,
// so a card's background is dimmed along with its content.
template <typename F>
void ForEachImage(GameObject& root, F&& f) {
  for (engine::Image* image : root.GetComponents<engine::Image>()) f(*image);
  engine::Transform* t = root.transform();
  for (std::size_t i = 0; i < t->childCount(); ++i) ForEachImage(*t->GetChild(i)->gameObject(), f);
}

// Touches only images that are fully opaque, so dimming a card twice changes nothing more and
// partly transparent images keep their own alpha. Undim looks for exactly the 0.4 written here;
// the two values must stay the same in both functions.
void Dim(GameObject& card) {
  ForEachImage(card, [](engine::Image& i) {
    if (i.color.a == 1.0f) i.color.a = 0.4f;
  });
}

void Undim(GameObject& card) {
  ForEachImage(card, [](engine::Image& i) {
    if (i.color.a == 0.4f) i.color.a = 1.0f;
  });
}

void DestroyChildren(GameObject* parent) {
  if (parent == nullptr) return;
  engine::Transform* t = parent->transform();
  for (std::size_t i = 0; i < t->childCount(); ++i) {
    engine::Object::Destroy(t->GetChild(i)->gameObject());
  }
}

void SetInteractable(engine::Selectable* s, bool on) {
  if (s != nullptr) s->interactable = on;
}

}  // namespace

// These two listeners last as long as the component. The one for PlayerDisconnected is added by
// ShowChatUI and removed when the meeting ends, because leavers matter here only while cards are
// on screen.
void ChatSystemUI::Awake() {
  s_Instance = this;
  if (Game::EventManager* bus = Game::EventManager::i()) {
    bus->Listen(Game::EventNames::EjectionCompleted, this, &ChatSystemUI::OnEjectionDone);
    bus->Listen(Game::EventNames::GameStarted, this, &ChatSystemUI::OnGameStart);
  }
}

void ChatSystemUI::Start() {
  for (engine::InputField* field : {ChatText.Get(), LobbyChatText.Get()}) {
    if (field != nullptr) field->characterLimit = Game::Constants::CharacterLimitForMessage;
  }
  if (EjectionUI* ejection = m_EjectionUI.Get()) ejection->gameObject()->SetActive(false);
  HideLobbyChat();
  // A meeting may have been opened before Start runs; hiding the panel then would take it away
  // from the players.
  if (!meetingOpen_) SetActive(m_Base, false);
  // Enter from a keyboard sends, in every chat; the send buttons do the same.
  const engine::Handle<ChatSystemUI> self(this);
  if (engine::InputField* field = ChatText.Get()) {
    // The listeners capture a handle instead of the raw pointer, so one that fires after this
    // component is gone finds null and does nothing.
    field->onSubmit.Add([self](const std::string&) {
      ChatSystemUI* ui = self.Get();
      if (ui != nullptr && !ui->m_VoteisDone && ui->ChatText) ui->SendMessage(*ui->ChatText, false);
    });
  }
  if (engine::Button* button = ChatButton.Get()) {
    button->onClick.Add([self] {
      ChatSystemUI* ui = self.Get();
      if (ui != nullptr && !ui->m_VoteisDone && ui->ChatText) ui->SendMessage(*ui->ChatText, false);
    });
  }
  // Shared by the Enter key and the send button. Whether the lobby chat is available is asked at
  // each send, since the answer can change after the listeners are wired.
  const auto lobbySend = [self] {
    ChatSystemUI* ui = self.Get();
    const GameplayManager* match = GameplayManager::i();
    if (ui != nullptr && match != nullptr && match->IsInGameChatAvailable() && ui->LobbyChatText) {
      ui->SendMessage(*ui->LobbyChatText, true);
    }
  };
  if (engine::InputField* field = LobbyChatText.Get()) {
    field->onSubmit.Add([lobbySend](const std::string&) { lobbySend(); });
  }
  if (engine::Button* button = LobbyChatButton.Get()) button->onClick.Add(lobbySend);
  if (GameObject* skip = m_SkipButton.Get()) {
    if (auto* b = skip->GetComponent<engine::Button>())
      b->onClick.Add([self] {
        if (ChatSystemUI* ui = self.Get()) ui->ClickSkip();
      });
    if (GameObject* yes = skip->Find("tip/yes_btn")) {
      if (auto* b = yes->GetComponent<engine::Button>())
        b->onClick.Add([self] {
          ChatSystemUI* ui = self.Get();
          if (ui == nullptr) return;
          // The target -1 stands for a skipped vote. The tip closes afterwards even when
          // VoteProfile turns the vote down.
          ui->VoteProfile(-1);
          SetActive(ui->m_SkipButton.Get(), "tip", false);
        });
    }
    if (GameObject* no = skip->Find("tip/no_btn")) {
      if (auto* b = no->GetComponent<engine::Button>())
        b->onClick.Add([self] {
          if (ChatSystemUI* ui = self.Get()) SetActive(ui->m_SkipButton.Get(), "tip", false);
        });
    }
  }
}

void ChatSystemUI::OnDestroy() {
  // Cleared only while it still points here, so that destroying an old screen does not unregister
  // a newer one that has taken its place.
  if (s_Instance.Get() == this) s_Instance.Reset();
  if (Game::EventManager* bus = Game::EventManager::i()) bus->RemoveAllListeners(this);
}

// ---------------------------------------------------------------------------------------------
// Opening

void ChatSystemUI::ShowChatUI(bool ReportBody, int KilledPlayerNum, int ReporterPlayerNum,
                              float prevotingTime) {
  // Opens a meeting and resets what the previous one left behind. The order matters: flags and
  // cards must be in place before the banner and the Discussion coroutine, which read them.
  HideLobbyChat();
  SetInteractable(ChatText.Get(), false);
  SetInteractable(ChatButton.Get(), false);
  if (EmergencyMeetingUI* popup = m_EmergencyUI.Get()) {
    popup->HideEmergencyPopup();
    if (!ReportBody) popup->OnMeetingCalled(ReporterPlayerNum);
  }
  if (closeMinigame) closeMinigame();
  // The local player is pulled away from the cameras or the sensor map, so the server is told to
  // release whichever view is open.
  if (security != nullptr) {
    if (security->CameraViewOpen()) net::PacketHelper::SendCameraRelease();
    if (security->AliveMapOpen()) net::PacketHelper::SendSensorsRelease();
  }
  // Until Discussion sets this again, AddGOToScroll routes entries as outside a meeting's
  // discussion.
  m_messaging = false;
  _hasVoted = m_PreVoteisDone = m_VoteisDone = false;
  SetActive(m_SkipBg, false);
  SetActive(m_SkipButton, false);
  meetingOpen_ = true;
  killed_ = KilledPlayerNum;
  reporter_ = ReporterPlayerNum;

  m_ProfileViews.clear();
  if (const GameplayManager* match = GameplayManager::i()) {
    for (const Game::GamePlayer& entry : match->GetPlayers()) {
      ChatSystemProfile p;
      p.playerNum = entry.Number;
      p.name = entry.Name;
      p.Color = ColorOf(entry.Number);
      p.reporter = entry.Number == ReporterPlayerNum;
      p.killedPerson = entry.Number == KilledPlayerNum;
      p.self = entry.IsCurrent;
      const auto stored = m_PlayerStatus.find(entry.Number);
      // Combines the status stored at an earlier meeting, if there is one, with the roster's leave
      // flag and whether the player lives now. The result is written back below, so the next
      // meeting starts from it.
      p.status = StatusAtMeeting(stored != m_PlayerStatus.end()
                                     ? std::optional<ProfileStatus>(stored->second)
                                     : std::nullopt,
                                 entry.Left, Alive(entry.Number));
      m_PlayerStatus[entry.Number] = p.status;
      ProfileView view;
      view.profile = std::move(p);
      m_ProfileViews.push_back(std::move(view));
    }
  }
  m_ReportBody = ReportBody;
  bannerText_ =
      NameOf(ReporterPlayerNum) + (ReportBody ? " has reported Body!" : " has called a Meeting!");
  // The alarm of the call or report is the world controller's, on the broadcast.
  m_callBack = false;
  // m_callBack has to be cleared before this call, because ShowBanner sets it at once when there
  // is no banner, and Discussion would otherwise wait for a signal that has been wiped out.
  bannerPending_ = true;
  ShowBanner();
  if (Game::EventManager* bus = Game::EventManager::i()) {
    // Balanced by the removal in OnEjectionDone or RaiseGameEnd, whichever ends the meeting.
    bus->Listen(Game::EventNames::PlayerDisconnected, this, &ChatSystemUI::OnPlayerLeft);
  }
  // The countdown starts now although the timer stays hidden until the end of Discussion, so the
  // time spent on the banner and the introduction is already taken off when it appears.
  SetTimerText(true, prevotingTime);
  SetActive(m_Timer, false);
  // Negative means that no early end is pending, a positive value is the time left until the end
  // screen, and zero means that it has been raised. Update moves it through these states.
  m_DeadTime = -1;
  CreateProfiles();
  StartCoroutine(Discussion());
}

// Called once by ShowChatUI and then every frame by Update while bannerPending_ is set, so a
// banner that is busy simply postpones the call to a later frame.
void ChatSystemUI::ShowBanner() {
  Game::BannerUI* banner = m_Banner.Get();
  // With no banner to wait for, the panel opens and the signal for Discussion is given straight
  // away.
  if (banner == nullptr) {
    bannerPending_ = false;
    SetActive(m_Base, true);
    m_callBack = true;
    return;
  }
  // A kill banner still playing finishes first.
  if (banner->gameObject()->ActiveSelf()) return;
  // Cleared before the banner starts; if it stayed set, Update would show the same banner again
  // once this one has closed.
  bannerPending_ = false;
  banner->gameObject()->SetActive(true);
  const engine::Handle<ChatSystemUI> self(this);
  const engine::Handle<GameObject> bannerObject(banner->gameObject());
  banner->ShowBannerUI(
      m_ReportBody ? Game::BannerUIType::DeadBodyReport : Game::BannerUIType::EmergencyMeeting,
      ColorOf(reporter_), ColorOf(killed_), bannerText_, [self, bannerObject] {
        // The banner object has its own handle, so it is switched off even if the chat screen is
        // destroyed while the banner plays.
        if (bannerObject) bannerObject->SetActive(false);
        if (ChatSystemUI* ui = self.Get()) {
          SetActive(ui->m_Base, true);
          ui->m_callBack = true;
        }
      });
}

// The template is itself the first card and the others are copies beside it. Only the copies are
// destroyed and made again for each meeting. Without a template the views still exist, but their
// handles stay empty.
void ChatSystemUI::CreateProfiles() {
  for (auto& temp : m_Temps) {
    if (temp) engine::Object::Destroy(temp.Get());
  }
  m_Temps.clear();
  // Sorting has to come before the cards are built, because BuildCard derives a card's place from
  // its index. The stable sort leaves players that compare equal in roster order.
  std::stable_sort(m_ProfileViews.begin(), m_ProfileViews.end(),
                   [](const ProfileView& a, const ProfileView& b) {
                     return a.profile.CompareTo(b.profile) < 0;
                   });
  GameObject* first = m_Profile.Get();
  if (first == nullptr) return;
  first->SetActive(!m_ProfileViews.empty());
  for (std::size_t i = 0; i < m_ProfileViews.size(); ++i) {
    GameObject* card = first;
    if (i > 0) {
      card = GameObject::Instantiate(*first, first->transform()->parent());
      card->SetName("Card" + std::to_string(i));
      m_Temps.emplace_back(card);
    }
    BuildCard(m_ProfileViews[i], *card);
  }
}

// Fills one card from its profile and stores handles to its parts in the view, so later steps need
// not search by path again. A copied card brings along the first card's content, so each part that
// differs between players is set here.
void ChatSystemUI::BuildCard(ProfileView& view, GameObject& card) {
  const ChatSystemProfile& p = view.profile;
  view.card = &card;
  view.m_ReportBody = m_ReportBody;
  // Cards sit in two columns, in sorted order.
  if (auto* rt = card.GetComponent<engine::RectTransform>()) {
    // The index is the distance from the start of m_ProfileViews, so `view` must be an element of
    // that vector and not a copy. Index 0 lands at (-160, -50), index 3 at (160, -142) and index 4
    // at (-160, -234).
    const std::size_t index = static_cast<std::size_t>(&view - m_ProfileViews.data());
    const float x = index % 2 == 0 ? -160.0f : 160.0f;
    const float y = -50.0f - 92.0f * static_cast<float>(index / 2);
    rt->anchoredPosition = {x, y};
  }
  GameObject* nameGo = card.Find("name");
  view.name = nameGo != nullptr ? nameGo->GetComponent<engine::Text>() : nullptr;
  if (engine::Text* name = view.name.Get()) {
    name->supportRichText = false;  // a player's own name, shown as typed
    // The colour-blind aid names the card's colour, unless the blackout hides who is who.
    const Game::PlayerController* figure = Figure(p.playerNum);
    const bool hidden = figure != nullptr && figure->IdentityHidden();
    name->SetText(hidden ? p.name
                         : engine::Accessibility::WithColourName(
                               p.name, Game::Constants::CharacterColorName(p.Color)));
    const Game::GamePlayer* entry = Player(p.playerNum);
    name->color = entry != nullptr && entry->Imposter ? Game::Constants::ImposterNameChatColor
                                                      : Game::Constants::CrewmateNameChatColor;
  }
  if (GameObject* avatar = card.Find("white_bg/profile_dp")) {
    if (auto* image = avatar->GetComponent<engine::Image>()) {
      image->color = Game::Constants::CharacterColor(p.Color);
    }
  }
  SetActive(&card, "report", p.reporter && m_ReportBody);
  SetActive(&card, "push_btn", p.reporter && !m_ReportBody);
  // A RecentDeath is left out on purpose of this test: its badge stays hidden until Discussion
  // announces the death and lets the badge pop in.
  const bool dead = p.status == ProfileStatus::Dead || p.status == ProfileStatus::Ejected;
  SetActive(&card, "white_bg/profile_dp/dead", dead);
  SetActive(&card, "white_bg/profile_dp/left_profile", p.status == ProfileStatus::Left);
  SetActive(&card, "selected", false);
  // Comes after the avatar's colour is set, since that assignment replaces the alpha as well and
  // would undo the dimming.
  Dim(card);

  GameObject* click = card.Find("profile_btn");
  view.clickButton = click != nullptr ? click->GetComponent<engine::Button>() : nullptr;
  GameObject* yes = card.Find("selected/yes_btn");
  GameObject* no = card.Find("selected/no_btn");
  view.yesButton = yes != nullptr ? yes->GetComponent<engine::Button>() : nullptr;
  view.noButton = no != nullptr ? no->GetComponent<engine::Button>() : nullptr;
  // Only the living can be voted for. The status is checked again in ClickCard, as it can change
  // to Left during the meeting.
  if (engine::Button* b = view.clickButton.Get())
    b->interactable = p.status == ProfileStatus::Alive;
  if (p.status == ProfileStatus::Alive) {
    const engine::Handle<ChatSystemUI> self(this);
    const int number = p.playerNum;
    // The copy of a card keeps no listeners, so each is wired once, here.
    if (engine::Button* b = view.clickButton.Get())
      b->onClick.Add([self, number] {
        if (ChatSystemUI* ui = self.Get()) ui->ClickCard(number);
      });
    if (engine::Button* b = view.yesButton.Get())
      b->onClick.Add([self, number] {
        if (ChatSystemUI* ui = self.Get()) ui->ConfirmCard(number);
      });
    if (engine::Button* b = view.noButton.Get())
      b->onClick.Add([self, number] {
        if (ChatSystemUI* ui = self.Get()) ui->CancelCard(number);
      });
  }
  view.voted = card.Find("white_bg/profile_dp/voted");
  if (GameObject* voted = view.voted.Get()) {
    voted->SetActive(false);
    if (auto* label = voted->GetComponentInChildren<engine::Text>(true)) label->SetText("Voted");
  }
  view.left = card.Find("white_bg/profile_dp/left_profile");
  SetActive(view.left, false);
  view.dead = card.Find("white_bg/profile_dp/dead");
  view.selected = card.Find("selected");
  view.voting_result = card.Find("vote_result");
  // Removes the vote chips that an earlier meeting left on a reused card.
  DestroyChildren(view.voting_result.Get());
  view.backGround = card.GetComponent<engine::Image>();
  if (engine::Image* bg = view.backGround.Get()) {
    // Only red, green and blue are replaced; the alpha is kept because Dim has just lowered it on
    // this image.
    bg->color = {m_ActiveProfileBG.r, m_ActiveProfileBG.g, m_ActiveProfileBG.b, bg->color.a};
  }
}

// The pointer refers into m_ProfileViews and is valid until the next meeting rebuilds that vector,
// so callers use it at once and do not store it. A number without a card gives null.
ProfileView* ChatSystemUI::FindView(int playerNum) {
  for (ProfileView& v : m_ProfileViews) {
    if (v.profile.playerNum == playerNum) return &v;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Discussion

engine::Routine ChatSystemUI::Discussion() {
  // Plays the introduction as a timed sequence. Chat opens 4 s after the banner signals: 2 s of
  // pause, then the overlay message with its own 2 s.
  co_await engine::WaitUntil{[this] { return m_callBack; }};
  co_await engine::WaitForSeconds{2.0f};
  ShowOverlayMessage(m_ReportBody ? "WHO DID IT?" : "SOMETHING STRANGE!");
  co_await engine::WaitForSeconds{2.0f};
  SetInteractable(ChatText.Get(), true);
  SetInteractable(ChatButton.Get(), true);
  // Set before the first entry is added, because the routing in AddGOToScroll depends on it.
  m_messaging = true;
  AddGOToScroll(ChatElement{PrefabType::letsDiscuss, 0, 0, kDefaultTextColor, "", ""});
  // The numbers are gathered first, so the loop below, which suspends between notices, holds no
  // reference into the cards.
  std::vector<int> killed;
  for (ProfileView& v : m_ProfileViews) {
    if (v.profile.status != ProfileStatus::RecentDeath) continue;
    killed.push_back(v.profile.playerNum);
    if (GameObject* badge = v.dead.Get()) {
      // The "dead" badge pops in.
      badge->transform()->SetLocalScale({0, 0, 1});
      badge->SetActive(true);
      popIns_.push_back({engine::Handle<GameObject>(badge), 0.0f});
    }
  }
  for (std::size_t i = 0; i < killed.size(); ++i) {
    if (i > 0) co_await engine::WaitForSeconds{0.1f};
    const int number = killed[i];
    // The reported victim gets the notice that names the reporter, the other recent victims a
    // plain one. With victims A and B and A's body reported, the list reads "A was killed ,
    // reported by" the reporter, then "B was also killed".
    if (number != killed_) {
      ChatElement e{PrefabType::notification, ColorOf(number), 0, kDefaultTextColor, "", ""};
      e.text1 = NameOf(number) + (i == 0 ? " was" : " was also") + " killed";
      AddGOToScroll(e);
    } else if (m_ReportBody) {
      ChatElement e{PrefabType::notificationreport,
                    ColorOf(number),
                    ColorOf(reporter_),
                    kDefaultTextColor,
                    "",
                    ""};
      e.text1 = NameOf(number) + " was killed , reported by";
      e.text2 = NameOf(reporter_);
      AddGOToScroll(e);
    }
  }
  if (!m_ReportBody) {
    AddNotice(NameOf(reporter_) + " has called a meeting", ColorOf(reporter_), kDefaultTextColor);
  }
  SetActive(m_Timer, true);
}

void ChatSystemUI::AddNotice(const std::string& text, int color, engine::Color textColor) {
  ChatElement e;
  e.prefabType = PrefabType::notification;
  e.color = color;
  e.textColor = textColor;
  e.text1 = text;
  AddGOToScroll(e);
}

// Places the text off to the left and restarts the full running time, so a new message replaces
// one that is still moving. Update does the animation and hides the overlay at the end.
void ChatSystemUI::ShowOverlayMessage(const std::string& text) {
  SetActive(m_Overlay, true);
  if (engine::Text* t = m_OverlayText.Get()) {
    t->SetText(text);
    if (auto* rt = t->GetComponent<engine::RectTransform>()) rt->anchoredPosition.x = -2000;
  }
  overlayLeft_ = kOverlayIn + kOverlayHold + kOverlayOut;
}

// Changes the caption and also restarts the countdown from `t`. A caller that wants the clock to
// stand still has to clear m_IsTimer after this call.
void ChatSystemUI::SetTimerText(bool prevoting, float t) {
  if (GameObject* timer = m_Timer.Get()) {
    if (GameObject* caption = timer->Find("Text")) {
      if (auto* label = caption->GetComponent<engine::Text>()) {
        label->SetText(prevoting ? "Voting Starts in" : "Voting Ends in");
      }
    }
  }
  m_CurrTime = t;
  m_IsTimer = true;
  SetSecs(SecondsText(t));
}

void ChatSystemUI::SetSecs(const std::string& text) {
  if (GameObject* timer = m_Timer.Get()) {
    if (GameObject* secs = timer->Find("secs")) {
      if (auto* label = secs->GetComponent<engine::Text>()) label->SetText(text);
    }
  }
}

void ChatSystemUI::Update() {
  const float dt = engine::Time::deltaTime();
  if (bannerPending_) ShowBanner();
  if (m_IsTimer) {
    m_CurrTime -= dt;
    // Reaching zero only stops the display. Voting begins and ends through StartVotingSession and
    // ShowVotingResult, not through this clock.
    if (m_CurrTime <= 0) {
      m_CurrTime = 0;
      m_IsTimer = false;
    }
    SetSecs(SecondsText(m_CurrTime));
  }
  for (PopIn& pop : popIns_) {
    pop.elapsed += dt;
    // Up to 1.5 over 0.1 s, back to 1 over the next 0.1 s.
    const float e = std::min(pop.elapsed, 0.2f);
    // At 0.05 s the scale is 0.75, at 0.1 s it is 1.5 and at 0.15 s 1.25. Because the time is
    // capped at 0.2 s, the last step lands on exactly 1 before the entry is erased, however long
    // the frame was.
    const float scale = e < 0.1f ? 15.0f * e : 1.5f - 5.0f * (e - 0.1f);
    if (GameObject* badge = pop.badge.Get()) badge->transform()->SetLocalScale({scale, scale, 1});
  }
  std::erase_if(popIns_, [](const PopIn& p) { return p.elapsed >= 0.2f || !p.badge; });
  if (overlayLeft_ > 0) {
    overlayLeft_ -= dt;
    // Turns the time left into time elapsed. The text comes in from -2000 and slows down towards
    // 0, rests there, then speeds up towards 2000; 0.15 s into the slide in it stands at about
    // -586.
    const float t = kOverlayIn + kOverlayHold + kOverlayOut - overlayLeft_;
    float x = 0;
    if (t < kOverlayIn) {
      x = -2000.0f * (1.0f - std::sin(t / kOverlayIn * 1.5707964f));
    } else if (t > kOverlayIn + kOverlayHold) {
      const float u = std::min(1.0f, (t - kOverlayIn - kOverlayHold) / kOverlayOut);
      x = 2000.0f * (1.0f - std::cos(u * 1.5707964f));
    }
    if (engine::Text* label = m_OverlayText.Get()) {
      if (auto* rt = label->GetComponent<engine::RectTransform>()) rt->anchoredPosition.x = x;
    }
    if (overlayLeft_ <= 0) SetActive(m_Overlay, false);
  }
  // A match that ends by other means than the vote while the meeting is open: the end screen
  // follows at the latest 5 s later (sooner when the timer shows less).
  if (meetingOpen_) {
    const GameplayManager* match = GameplayManager::i();
    if (m_DeadTime < 0 && match != nullptr &&
        match->GetState() == GameplayManager::State::Finished &&
        match->GetGameEndData().Reason != 1) {
      // With 12 s on the clock the wait is 5 s, with 3 s it is 3 s. The lower bound keeps the
      // value positive when the clock shows 0, since a wait of exactly zero would match neither
      // branch and the end screen would not come.
      m_DeadTime = std::max(0.001f, std::min(m_CurrTime, 5.0f));
    } else if (m_DeadTime > 0) {
      m_DeadTime -= dt;
      if (m_DeadTime <= 0) {
        m_DeadTime = 0;
        RaiseGameEnd();
      }
    }
  }
}

// Closes the meeting without the ejection steps. The flags are cleared before GameEnded is
// dispatched, so its listeners find the meeting closed and the world no longer busy.
void ChatSystemUI::RaiseGameEnd() {
  const GameplayManager* match = GameplayManager::i();
  if (match == nullptr) return;
  // The end screen takes over: the meeting screen closes and the world stops waiting for it.
  meetingOpen_ = false;
  SetActive(m_Base, false);
  if (Game::World* world = Game::World::i()) world->UIBusyFlag = false;
  if (Game::EventManager* bus = Game::EventManager::i()) {
    bus->RemoveListener(Game::EventNames::PlayerDisconnected, this, &ChatSystemUI::OnPlayerLeft);
    bus->Dispatch(Game::EventNames::GameEnded, match->GetGameEndData());
  }
}

// ---------------------------------------------------------------------------------------------
// Voting

void ChatSystemUI::StartVotingSession(float time) {
  if (!meetingOpen_) return;
  const bool alive = Alive(LocalNumber());
  ShowOverlayMessage(alive ? "CAST YOUR VOTE!" : "VOTING STARTS!");
  SetActive(m_SkipButton, alive);
  for (ProfileView& v : m_ProfileViews) {
    if (v.profile.status != ProfileStatus::Alive) continue;
    if (GameObject* card = v.card.Get()) Undim(*card);
    // Assigned after Undim and with its alpha, so the colour's own transparency is what shows from
    // here on.
    if (engine::Image* bg = v.backGround.Get()) bg->color = m_SelectedProfileBG;
  }
  SetTimerText(false, time);
  SetActive(m_Timer, true);
  m_PreVoteisDone = true;
}

// Closes the tips that are open, then tells whether a new one may open, which keeps at most one
// tip on screen. It returns true only for a living player who has not voted, between the start of
// the session and the tally.
bool ChatSystemUI::ShowVoteTip() {
  if (!Alive(LocalNumber())) return false;
  for (ProfileView& v : m_ProfileViews) {
    if (v.profile.status == ProfileStatus::Alive) CancelCard(v.profile.playerNum);
  }
  if (m_PreVoteisDone) SetActive(m_SkipButton.Get(), "tip", false);
  return m_PreVoteisDone && !m_VoteisDone && !_hasVoted;
}

void ChatSystemUI::ClickCard(int playerNum) {
  ProfileView* v = FindView(playerNum);
  // ShowVoteTip comes last in the test because it closes other tips; a click on a card that cannot
  // be chosen leaves them alone.
  if (v == nullptr || v->profile.status != ProfileStatus::Alive || !ShowVoteTip()) return;
  SetActive(v->selected, true);
  if (engine::Text* name = v->name.Get()) name->gameObject()->SetActive(false);
  SetActive(v->card.Get(), "report", false);
  SetActive(v->card.Get(), "push_btn", false);
  if (engine::Image* bg = v->backGround.Get()) bg->color = m_ClickedProfileBG;
}

// Undoes what ClickCard hid. Once the tally has begun the report and call badges stay off, as
// TallyVotes has removed them.
void ChatSystemUI::RestoreCard(ProfileView& v) {
  SetActive(v.selected, false);
  if (engine::Text* name = v.name.Get()) name->gameObject()->SetActive(true);
  SetActive(v.card.Get(), "report", v.profile.reporter && v.m_ReportBody && !m_VoteisDone);
  SetActive(v.card.Get(), "push_btn", v.profile.reporter && !v.m_ReportBody && !m_VoteisDone);
}

// The card goes back to its normal look whether or not VoteProfile accepted the vote.
void ChatSystemUI::ConfirmCard(int playerNum) {
  ProfileView* v = FindView(playerNum);
  if (v == nullptr) return;
  VoteProfile(playerNum);
  RestoreCard(*v);
  if (engine::Image* bg = v->backGround.Get()) bg->color = m_SelectedProfileBG;
}

void ChatSystemUI::CancelCard(int playerNum) {
  ProfileView* v = FindView(playerNum);
  if (v == nullptr) return;
  // Has to be read before RestoreCard closes the tip. ShowVoteTip calls this method for each
  // living player's card, and those without an open tip keep their background.
  const bool wasOpen = v->selected && v->selected->ActiveSelf();
  RestoreCard(*v);
  if (!wasOpen) return;
  if (engine::Image* bg = v->backGround.Get()) {
    bg->color = m_PreVoteisDone ? m_SelectedProfileBG : m_ActiveProfileBG;
  }
}

void ChatSystemUI::ClickSkip() {
  if (ShowVoteTip()) SetActive(m_SkipButton.Get(), "tip", true);
}

// Sends the local player's vote at most once per meeting. Later calls, and calls outside the
// voting session, have no effect.
void ChatSystemUI::VoteProfile(int target) {
  if (_hasVoted || !m_PreVoteisDone || m_VoteisDone) return;
  const int me = LocalNumber();
  // The target travels as one byte: player 4 is sent as 4, and -1 for a skip becomes 255.
  net::PacketHelper::SendVote(static_cast<std::uint8_t>(me),
                              static_cast<std::uint8_t>(static_cast<std::int8_t>(target)));
  _hasVoted = true;
  Game::Sounds::Get().PlayEffect(Game::SoundClips::kVote);
  if (ProfileView* own = FindView(me)) SetActive(own->voted, true);
  AddNotice(NameOf(me) + " has Voted", ColorOf(me), Game::Constants::ChatVoteColor);
}

void ChatSystemUI::ShowVote(int playerNum) {
  // The local vote was already marked and announced by VoteProfile, so the broadcast of it is
  // ignored here to avoid a second notice.
  if (!meetingOpen_ || playerNum == LocalNumber()) return;
  ProfileView* v = FindView(playerNum);
  if (v == nullptr) return;
  SetActive(v->voted, true);
  AddNotice(NameOf(playerNum) + " has Voted", ColorOf(playerNum), Game::Constants::ChatVoteColor);
}

void ChatSystemUI::ShowVotingResult(std::span<const int> votes, bool imposter) {
  if (!meetingOpen_) return;
  ShowOverlayMessage("VOTING ENDED");
  // Stopped before the text is set; otherwise Update would write the seconds over "Ended" in the
  // next frame.
  m_IsTimer = false;
  SetSecs("Ended");
  AddGOToScroll(ChatElement{PrefabType::endofSession, 0, 0, kDefaultTextColor, "", ""});
  // The votes are copied because the coroutine suspends at its start and the caller's span need
  // not live that long.
  StartCoroutine(TallyVotes(std::vector<int>(votes.begin(), votes.end()), imposter));
}

engine::Routine ChatSystemUI::TallyVotes(std::vector<int> votes, bool imposter) {
  co_await engine::WaitForSeconds{2.0f};
  // From here on the meeting chat sends nothing, votes are refused and CloseMissedMeeting leaves
  // the closing to this coroutine.
  m_VoteisDone = true;
  std::vector<int> cards;
  for (const ProfileView& v : m_ProfileViews) cards.push_back(v.profile.playerNum);
  const GameplayManager* match = GameplayManager::i();
  const int maxPlayers = match != nullptr ? std::min<int>(match->GetGameDetails().MaxPlayers,
                                                          GameplayManager::kMaxPlayers)
                                          : GameplayManager::kMaxPlayers;
  // The card numbers are passed in display order, so chips[c] belongs to m_ProfileViews[c] in the
  // loop below. The callback tells the count whether a voter is in the roster.
  tally_ = CountVotes(votes, cards, maxPlayers, [](int voter) { return Player(voter) != nullptr; });
  GameObject* chip = profile_bg.Get();
  const auto addChip = [&](GameObject* row, int voter, int index) {
    if (chip == nullptr || row == nullptr) return;
    GameObject* copy = GameObject::Instantiate(*chip, row->transform());
    copy->SetName("chip" + std::to_string(voter));
    copy->SetActive(true);
    if (auto* rt = copy->GetComponent<engine::RectTransform>()) {
      // Chips stand side by side from the left: index 0 at 14, index 1 at 40, index 2 at 66.
      rt->anchoredPosition = {14.0f + 26.0f * static_cast<float>(index), 0};
    }
    const engine::Color c = Game::Constants::CharacterColor(ColorOf(voter));
    if (auto* image = copy->GetComponent<engine::Image>()) image->color = c;
    if (GameObject* profile = copy->Find("profile")) {
      if (auto* image = profile->GetComponent<engine::Image>()) image->color = c;
    }
    Game::Sounds::Get().PlayEffect(Game::SoundClips::kVoteReveal);
  };
  for (std::size_t c = 0; c < m_ProfileViews.size() && c < tally_.chips.size(); ++c) {
    ProfileView& v = m_ProfileViews[c];
    SetActive(v.card.Get(), "report", false);
    SetActive(v.card.Get(), "push_btn", false);
    int index = 0;
    for (int voter : tally_.chips[c]) {
      addChip(v.voting_result.Get(), voter, index++);
      // Half a second between chips reveals the votes one by one, so five votes take 2.5 s.
      co_await engine::WaitForSeconds{0.5f};
    }
  }
  SetActive(m_SkipBg, true);
  GameObject* skipRow = m_SkipBg ? m_SkipBg->Find("vote_result") : nullptr;
  DestroyChildren(skipRow);
  int index = 0;
  for (int voter : tally_.skips) {
    addChip(skipRow, voter, index++);
    co_await engine::WaitForSeconds{0.5f};
  }
  // Used here to bring the clock to zero. It also sets the caption and starts the countdown, so
  // both are overridden right after.
  SetTimerText(false, 0);
  m_IsTimer = false;
  if (GameObject* timer = m_Timer.Get()) {
    if (GameObject* caption = timer->Find("Text")) {
      if (auto* label = caption->GetComponent<engine::Text>()) label->SetText("Voting Ended");
    }
  }
  SetSecs("");
  // The ejection scene.
  co_await engine::WaitForSeconds{3.0f};
  EjectionUI* ejection = m_EjectionUI.Get();
  if (ejection != nullptr) ejection->gameObject()->SetActive(true);
  if (Game::World* world = Game::World::i()) {
    // The scene is reset and the bodies are removed behind the ejection screen, before
    // EjectionStarted tells the other listeners.
    world->ResetWorld();
    world->RemoveAllDeadbodies();
  }
  Game::EventManager* bus = Game::EventManager::i();
  if (bus != nullptr) bus->Dispatch(Game::EventNames::EjectionStarted, Game::EventData{});
  if (tally_.ejected) {
    const int player = tally_.player;
    if (ejection != nullptr) {
      ejection->SetMessage(EjectionMessage(NameOf(player), imposter));
      ejection->SetCharacterColor(ColorOf(player));
    }
    // Kept for the meetings to come, where the stored status feeds the player's new card.
    m_PlayerStatus[player] = ProfileStatus::Ejected;
    if (ejection != nullptr) ejection->PlayEjectionAnimation(imposter);
    if (bus != nullptr) {
      Game::EventKillPlayerData out;
      out.PlayerNumber = static_cast<std::uint8_t>(player);
      bus->Dispatch(Game::EventNames::PlayerEjected, out);
    }
  } else if (ejection != nullptr) {
    ejection->PlayNoEjectionAnimation();
  } else if (bus != nullptr) {
    // With no player to eject and no scene to play, the end is announced directly, so that
    // OnEjectionDone still closes the meeting.
    bus->Dispatch(Game::EventNames::EjectionCompleted);
  }
}

// ---------------------------------------------------------------------------------------------
// Closing, leavers

void ChatSystemUI::OnEjectionDone(const Game::EventData*) {
  // The panel disappears at once, but meetingOpen_ stays set until CloseMeeting has waited 2 s and
  // put the ejection scene away.
  if (!meetingOpen_) return;
  SetActive(m_Base, false);
  if (Game::EventManager* bus = Game::EventManager::i()) {
    bus->RemoveListener(Game::EventNames::PlayerDisconnected, this, &ChatSystemUI::OnPlayerLeft);
  }
  StartCoroutine(CloseMeeting());
}

// Ends an open meeting whose result has not come, by dispatching the same event that follows an
// ejection. OnEjectionDone then does the usual closing, and other listeners of that event are told
// as well.
void ChatSystemUI::CloseMissedMeeting() {
  if (!meetingOpen_ || m_VoteisDone) return;
  m_IsTimer = false;
  if (Game::EventManager* bus = Game::EventManager::i()) {
    bus->Dispatch(Game::EventNames::EjectionCompleted);
  }
}

engine::Routine ChatSystemUI::CloseMeeting() {
  co_await engine::WaitForSeconds{2.0f};
  if (EjectionUI* ejection = m_EjectionUI.Get()) ejection->gameObject()->SetActive(false);
  // Cleared before MeetingUiHidden is dispatched, so that its listeners already find the meeting
  // closed.
  meetingOpen_ = false;
  m_messaging = false;
  if (Game::EventManager* bus = Game::EventManager::i()) {
    bus->Dispatch(Game::EventNames::MeetingUiHidden);
  }
}

void ChatSystemUI::OnPlayerLeft(const Game::EventData* data) {
  const auto* left = Game::EventCast<Game::EventDataInt>(data);
  if (left == nullptr) return;
  bool found = false;
  for (ProfileView& v : m_ProfileViews) {
    if (v.profile.playerNum != left->value) continue;
    found = true;
    SetActive(v.left, true);
    if (engine::Button* b = v.clickButton.Get()) b->interactable = false;
    // The new status also keeps the card from being chosen or brightened when the vote starts
    // later. It is stored below for the next meeting, and a leaver without a card causes no
    // notice.
    v.profile.status = ProfileStatus::Left;
  }
  if (!found) return;
  m_PlayerStatus[left->value] = ProfileStatus::Left;
  AddNotice(NameOf(left->value) + " has Left", ColorOf(left->value), kRed);
}

// ---------------------------------------------------------------------------------------------
// Chat

void ChatSystemUI::SendMessage(engine::InputField& inputText, bool isLobbyChat) {
  const std::string typed = inputText.text();
  if (typed.empty()) return;
  const double now = engine::Time::unscaledTime();
  // A refused attempt does not move lastSend_, so repeated tries do not lengthen the wait. The
  // hint goes straight to the list the sender is looking at, past the routing and its
  // notification.
  if (now - lastSend_ < static_cast<double>(kSendInterval)) {
    // The server would drop it: say so where the sender looks, and keep what was typed.
    ChatElement e;
    e.prefabType = PrefabType::notification;
    e.color = ColorOf(LocalNumber());
    e.textColor = kRed;
    e.text1 = kTooFastText;
    if (isLobbyChat) {
      if (DynamicChatScroll* lobby = _LobbyScrollContent.Get()) lobby->AddChatSytem(e);
    } else if (DynamicChatScroll* meeting = m_ScrollContent.Get()) {
      meeting->AddChatSytem(e);
    }
    return;
  }
  lastSend_ = now;
  const int me = LocalNumber();
  net::PacketHelper::SendChatMessage(static_cast<std::uint8_t>(me), StripHTML(typed));
  ChatElement e;
  e.prefabType = MessageKind(true, Alive(me));
  e.text1 = NameOf(me);
  e.color = ColorOf(me);
  e.text2 = typed;
  // The sender's own line is added here because AddPlayerChat skips messages that carry the local
  // number.
  AddGOToScroll(e, isLobbyChat);
  inputText.SetText("");
}

void ChatSystemUI::AddPlayerChat(int playerNum, const std::string& chat) {
  if (playerNum == LocalNumber()) return;
  ChatElement e;
  // The kind depends on whether the sender lives at this moment, not when the message was written.
  e.prefabType = MessageKind(false, Alive(playerNum));
  e.text1 = NameOf(playerNum);
  e.color = ColorOf(playerNum);
  e.text2 = chat;
  AddGOToScroll(e, false);
}

// The two flags of the route are independent, so an entry may go to both lists or to neither. Each
// entry for the lobby list raises the notification, but only a player's message makes a sound.
void ChatSystemUI::AddGOToScroll(const ChatElement& chatElement, bool isInGameChat) {
  const ChatRoute route = RouteOf(chatElement.prefabType, m_messaging, isInGameChat);
  if (route.meetingList) {
    if (DynamicChatScroll* meeting = m_ScrollContent.Get()) meeting->AddChatSytem(chatElement);
  }
  if (route.lobbyList) {
    if (DynamicChatScroll* lobby = _LobbyScrollContent.Get()) lobby->AddChatSytem(chatElement);
    SetNotification(true);
    if (IsPlayerMessage(chatElement.prefabType)) {
      Game::Sounds::Get().PlayEffect(Game::SoundClips::kChatNotify);
    }
  }
}

void ChatSystemUI::SetNotification(bool on) {
  notification_ = on;
  if (setNotification) setNotification(on);
}

bool ChatSystemUI::LobbyChatShown() const {
  const GameObject* panel = _LobbyChat.Get();
  // Tests the scale as well as the active flag, matching the two ways in which HideLobbyChat puts
  // the panel away.
  return panel != nullptr && panel->ActiveSelf() && panel->GetTransform()->localScale().x > 0;
}

void ChatSystemUI::ShowLobbyChat() {
  if (GameObject* panel = _LobbyChat.Get()) {
    panel->transform()->SetLocalScale({1, 1, 0});
    // The panel is switched on before its list is told that it is visible, so the rows are laid
    // out on an active object.
    panel->SetActive(true);
  }
  if (DynamicChatScroll* lobby = _LobbyScrollContent.Get()) lobby->OnVisible();
  SetNotification(false);
}

void ChatSystemUI::HideLobbyChat() {
  // Scaled away and switched off; its list keeps its entries and re-lays its rows when shown.
  if (GameObject* panel = _LobbyChat.Get()) {
    panel->transform()->SetLocalScale({0, 1, 0});
    panel->SetActive(false);
  }
  if (engine::InputField* field = LobbyChatText.Get(); field != nullptr && field->isFocused()) {
    // Takes the focus away so that typing does not go on into a field nobody can see.
    field->DeactivateInputField();
  }
  SetNotification(false);
}

void ChatSystemUI::OnGameStart(const Game::EventData*) {
  // Hiding the panel also clears its notification, so the match does not begin with a marker left
  // from the lobby.
  HideLobbyChat();
  if (DynamicChatScroll* lobby = _LobbyScrollContent.Get()) lobby->NewChatSytem();
}

}  // namespace meetings

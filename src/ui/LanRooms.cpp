/*
 * Lists rooms announced on the local network and moves the client to the router of the one picked,
 * or of one hosted here. Both kinds of click end in SwitchRouter, which rewrites NetworkManager's
 * static settings, changes the account and retargets the connection. From there either the
 * UserReady event arrives and the menu's Play is triggered, or Update sees the time run out and
 * GiveUp puts the earlier router back. The member switching_ marks that interval and blocks
 * further clicks. Hosting, port and router choices live in a process-wide LanState, so they
 * outlast the panel.
 */
#include "ui/LanRooms.h"

#include <chrono>
#include <memory>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/ui/RectTransform.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "net/NetworkManager.h"
#include "net/RouterSettings.h"
#include "net/UserManager.h"
#include "ui/MainMenuUI.h"
#include "ui/UiFactory.h"

namespace ui {

namespace {

using engine::Color;
using engine::GameObject;
using engine::TextAnchor;

constexpr Color kPanel{0.09f, 0.11f, 0.2f, 0.92f};
constexpr Color kHost{0.95f, 0.55f, 0.15f, 1};
constexpr Color kRow{0.16f, 0.2f, 0.34f, 1};
constexpr Color kDim{0.7f, 0.74f, 0.85f, 1};

// The router the client used before its first switch to one on the local network, to come
// back to when that one does not answer.
struct HomeRouter {
  std::string host;
  bool secure = false;
  int port = 80;
  int altPort = 80;
  std::string path;
  std::shared_ptr<net::RouterSocketFactory> factory;
};

// Held outside the component because the menu can be built again after a match, and the new panel
// must still know the hosted room and the router in use.
struct LanState {
  std::optional<LanHost> hosting;
  std::uint16_t port = discovery::kDefaultPort;
  std::optional<HomeRouter> home;
  std::string currentUrl;  // the router of the local network in use, if any
};

LanState& TheState() {
  static LanState state;
  return state;
}

// Seconds on a steady clock, which does not jump when the system time is changed. It is used for
// the room list only; the switch timeout runs on engine time, and the two values must not be
// mixed.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

LanRooms::Services& LanRooms::services() {
  static Services s;
  return s;
}

void LanRooms::SetPort(std::uint16_t port) { TheState().port = port; }
std::uint16_t LanRooms::Port() { return TheState().port; }
const std::optional<LanHost>& LanRooms::Hosting() { return TheState().hosting; }
void LanRooms::ResetForTests() {
  TheState() = LanState{};
  services() = {};
}

LanRooms* LanRooms::Build(GameObject* canvas, MainMenuUI* menu) {
  auto* panel = UiFactory::Rect("LanView", canvas, {1, 0.5f}, {-200, -60}, {360, 470});
  UiFactory::AddImage(panel, kPanel);
  auto* lan = panel->AddComponent<LanRooms>();
  lan->m_Menu = menu;
  UiFactory::Label("Title", UiFactory::Rect("Header", panel, {0.5f, 1}, {0, -30}, {340, 40}),
                   "On this network", 28);
  lan->m_HostButton = UiFactory::Button("HostButton", panel, {0.5f, 1}, {0, -85}, {320, 58},
                                        "Host on this network", kHost, 26);
  lan->m_HostButton.Get()->onClick.Add([lan] { lan->OnClickHost(); });
  UiFactory::Label("Title", UiFactory::Rect("RoomsHeader", panel, {0.5f, 1}, {0, -140}, {340, 32}),
                   "Rooms on this network", 22, TextAnchor::MiddleCenter, kDim);
  // Rows are made once and reused. Their offsets step by 56 for a height of 50, which leaves a gap
  // of 6: row 0 sits at -185, row 1 at -241. The child names "Text", "Players" and "Address" are
  // looked up again in ShowRows, so they have to stay the same in both places.
  for (int i = 0; i < kRows; ++i) {
    auto* row = UiFactory::Rect("Room" + std::to_string(i), panel, {0.5f, 1},
                                {0, -185.0f - 56.0f * static_cast<float>(i)}, {320, 50});
    UiFactory::AddImage(row, kRow);
    auto* button = row->AddComponent<engine::Button>();
    button->onClick.Add([lan, i] { lan->OnClickRoom(i); });
    auto* text = UiFactory::Rect("Text", row, {0, 1}, {125, -15}, {230, 26});
    // Room names come from other machines, so markup in them is shown as plain characters.
    UiFactory::AddText(text, "", 19, TextAnchor::MiddleLeft)->supportRichText = false;
    auto* count = UiFactory::Rect("Players", row, {1, 1}, {-40, -15}, {60, 26});
    UiFactory::AddText(count, "", 19, TextAnchor::MiddleRight, {0.7f, 0.95f, 0.7f, 1})
        ->supportRichText = false;
    auto* address = UiFactory::Rect("Address", row, {0, 0}, {155, 13}, {290, 20});
    UiFactory::AddText(address, "", 15, TextAnchor::MiddleLeft, kDim)->supportRichText = false;
    row->SetActive(false);
    lan->m_Rows[static_cast<std::size_t>(i)] = button;
  }
  auto* status = UiFactory::Rect("Status", panel, {0.5f, 0}, {0, 30}, {340, 44});
  lan->m_Status = UiFactory::AddText(status, "", 17, TextAnchor::MiddleCenter, kDim);
  lan->m_Status.Get()->supportRichText = false;
  return lan;
}

void LanRooms::Start() {
  if (Game::EventManager* bus = Game::EventManager::i()) {
    bus->Listen(Game::EventNames::UserReady, this, &LanRooms::OnUserReady);
  }
  // A failed open is not fatal: the panel stays usable for hosting, and Status() reports
  // listenError_ when nothing more important is to be said.
  if (!list_.Open(Port(), listenError_)) {
    engine::Log::Warning("lan rooms: cannot listen: %s", listenError_.c_str());
  }
  if (const auto& host = Hosting()) {
    statusNote_ = "Hosting at " + host->address + ":" + std::to_string(host->routerPort);
  }
  // Draws once here, since Update redraws only after the list's change count has moved.
  ShowRows();
}

void LanRooms::OnDestroy() {
  // The bus may already be gone at shutdown; if it is still there, it must not keep a pointer to
  // this component.
  if (Game::EventManager* bus = Game::EventManager::i()) bus->RemoveAllListeners(this);
  list_.Close();
}

void LanRooms::Update() {
  const double now = Now();
  list_.Poll(now);
  // Comparing change counts avoids rewriting the labels every frame.
  if (list_.Changes() != shownChanges_) ShowRows();
  if (switching_ && engine::Time::timeAsDouble() - switchedAt_ > kConnectSeconds) GiveUp();
}

// The order of the tests is the priority: a running switch hides the note, and a note hides what
// the list has to say until it is cleared.
std::string LanRooms::Status() const {
  if (switching_) return "Connecting to " + target_ + "...";
  if (!statusNote_.empty()) return statusNote_;
  if (!list_.IsOpen()) return "Cannot listen on this network (" + listenError_ + ")";
  if (list_.Rooms().empty()) return "No rooms found yet";
  return "Pick a room to join it";
}

// The label gets Status(), not the text itself, so a note set during a switch appears only once
// the switch has ended.
void LanRooms::SetStatus(std::string text) {
  statusNote_ = std::move(text);
  if (engine::Text* label = m_Status.Get()) label->SetText(Status());
}

// Row i shows room i of the list, and OnClickRoom relies on that pairing. Rooms beyond the last
// row are not shown, and surplus rows are hidden. A room with 3 players and 10 seats reads "3/10";
// an empty name gives "A room".
void LanRooms::ShowRows() {
  shownChanges_ = list_.Changes();
  const auto& rooms = list_.Rooms();
  for (std::size_t i = 0; i < m_Rows.size(); ++i) {
    engine::Button* button = m_Rows[i].Get();
    if (button == nullptr) continue;
    GameObject* row = button->gameObject();
    row->SetActive(i < rooms.size());
    if (i >= rooms.size()) continue;
    const discovery::Announcement& a = rooms[i].announcement;
    const std::string who = a.name.empty() ? "A room" : a.name + "'s room";
    row->Find("Text")->GetComponent<engine::Text>()->SetText(who);
    row->Find("Players")->GetComponent<engine::Text>()->SetText(std::to_string(a.players) + "/" +
                                                                std::to_string(a.seats));
    row->Find("Address")->GetComponent<engine::Text>()->SetText("Room " + a.roomCode + "  at " +
                                                                rooms[i].AddressText() + ":" +
                                                                std::to_string(a.routerPort));
  }
  if (engine::Text* label = m_Status.Get()) label->SetText(Status());
}

void LanRooms::OnClickHost() {
  net::UserManager* users = net::UserManager::i();
  // Ignored during a switch, before an account is present, or while the menu is already loading a
  // game.
  if (switching_ || users == nullptr || !users->CurrentUser) return;
  if (m_Menu != nullptr && m_Menu->IsLoadingGame()) return;
  if (!services().host) {
    SetStatus("Hosting is not available here");
    return;
  }
  std::string error;
  std::optional<LanHost> host = services().host(users->CurrentUser->Name, error);
  if (!host) {
    SetStatus("Could not host: " + error);
    return;
  }
  // Recorded before the switch, so the room still counts as hosted if connecting to it times out.
  TheState().hosting = *host;
  SwitchRouter(host->routerUrl, "your room");
}

void LanRooms::OnClickRoom(int row) {
  net::UserManager* users = net::UserManager::i();
  if (switching_ || users == nullptr || !users->CurrentUser) return;
  if (m_Menu != nullptr && m_Menu->IsLoadingGame()) return;
  // The list is read at the time of the click and may be shorter than the number of rows, so the
  // index is checked first.
  if (row < 0 || static_cast<std::size_t>(row) >= list_.Rooms().size()) return;
  const discovery::FoundRoom& room = list_.Rooms()[static_cast<std::size_t>(row)];
  const std::string& name = room.announcement.name;
  SwitchRouter(room.RouterUrl(), name.empty() ? room.AddressText() : name + "'s room");
}

// Applies to hosting and joining alike. The label is only for the status line; the URL decides
// where to connect.
void LanRooms::SwitchRouter(const std::string& url, const std::string& label) {
  net::UserManager* users = net::UserManager::i();
  net::NetworkManager* router = net::NetworkManager::Make();
  if (users == nullptr || router == nullptr) return;
  target_ = label;
  if (m_Menu != nullptr) {
    if (GameObject* loading = m_Menu->m_LoadingView.Get()) loading->SetActive(true);
  }
  // Already on that router (back in the menu after a match there): straight to Play.
  if (url == TheState().currentUrl && users->IsUserGetDone() && router->IsConnected()) {
    // No UserReady event is awaited on this path, so Play is triggered directly and switching_
    // stays false.
    statusNote_.clear();
    if (m_Menu != nullptr) m_Menu->OnClickPlay();
    return;
  }
  net::RouterSettings settings;
  std::string error;
  if (!settings.SetUrl(url, error)) {
    SetStatus("Unusable address: " + error);
    if (m_Menu != nullptr) m_Menu->ShowMainView();
    return;
  }
  // The address is this machine's own or a sender's on a network this machine is directly on
  // (the room list takes no other), where the local network's cleartext rule holds.
  settings.allowInsecureRemote = true;
  // Saved only on the first switch. Going from home to room A and then to room B must not store
  // A's address as home; if B does not answer, the client returns to the first router.
  if (!TheState().home) {
    TheState().home =
        HomeRouter{net::NetworkManager::HostName,    net::NetworkManager::Secure,
                   net::NetworkManager::DefaultPort, net::NetworkManager::DefaultAltPort,
                   net::NetworkManager::DefaultPath, net::NetworkManager::SocketFactory};
  }
  // Settings and account are both put in place before Retarget, so the new connection does not
  // start with the old ones.
  settings.Apply();
  users->UseSessionAccount();
  router->Retarget();
  TheState().currentUrl = url;
  switching_ = true;
  switchedAt_ = engine::Time::timeAsDouble();  // the router connection's own clock
  statusNote_.clear();
  if (engine::Text* status = m_Status.Get()) status->SetText(Status());
}

// Undoes SwitchRouter: router settings first, then the stored account, then Retarget.
void LanRooms::GiveUp() {
  // Cleared before the retarget, so a UserReady event from the home router is ignored by
  // OnUserReady and does not start a game.
  switching_ = false;
  const std::string target = target_;
  if (const auto& home = TheState().home) {
    net::NetworkManager::HostName = home->host;
    net::NetworkManager::Secure = home->secure;
    net::NetworkManager::DefaultPort = home->port;
    net::NetworkManager::DefaultAltPort = home->altPort;
    net::NetworkManager::DefaultPath = home->path;
    net::NetworkManager::SocketFactory = home->factory;
  }
  // With the URL forgotten, another click on the same room makes a full new attempt.
  TheState().currentUrl.clear();
  if (net::UserManager* users = net::UserManager::i()) users->UseStoredAccount();
  if (net::NetworkManager* router = net::NetworkManager::i()) router->Retarget();
  if (m_Menu != nullptr) {
    if (GameObject* loading = m_Menu->m_LoadingView.Get()) loading->SetActive(false);
    m_Menu->ShowMainView();
  }
  SetStatus("No answer from " + target);
}

void LanRooms::OnUserReady(const Game::EventData*) {
  // The event also matters to ordinary sign-ins; only one that ends a switch may lead on to Play.
  if (!switching_) return;
  switching_ = false;
  if (engine::Text* status = m_Status.Get()) status->SetText(Status());
  if (m_Menu != nullptr) m_Menu->OnClickPlay();
}

}  // namespace ui

#include "ui/MainMenuUI.h"

#include <algorithm>
#include <utility>

#include "BuildInfo.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/anim/Tweens.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameEvents.h"
#include "net/Network.h"
#include "net/UserManager.h"
#include "ui/LevelLoader.h"

namespace ui {

namespace {

constexpr float kBarStartScale = 0.4f;
constexpr float kBarStartSeconds = 0.5f;
constexpr float kBarFullSeconds = 2.0f;
constexpr float kBarStepSeconds = 0.1f;
// A background load holds at this progress until it may activate. The loader reaches it by
// adding fractions, so it may land a rounding step below; the test allows for that.
constexpr float kHeldProgress = 0.9f;
constexpr float kProgressSlack = 1e-4f;

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

MainMenuUI::Services& MainMenuUI::services() {
  static Services s;
  return s;
}

bool MainMenuUI::IsValidName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), IsAsciiAlnum);
}

engine::GameObject* MainMenuUI::Bar() const {
  engine::GameObject* loading = m_LoadingView.Get();
  return loading != nullptr ? loading->Find("loader/loader_2") : nullptr;
}

engine::GameObject* MainMenuUI::SaveButton() const {
  engine::InputField* field = m_NamechangeField.Get();
  return field != nullptr ? field->gameObject()->Find("Button") : nullptr;
}

engine::GameObject* MainMenuUI::InvalidNameMessage() const {
  engine::GameObject* panel = m_NameChangeView.Get();
  return panel != nullptr ? panel->Find("Text (TMP)_1") : nullptr;
}

engine::GameObject* MainMenuUI::LoadingBack() const {
  engine::GameObject* loading = m_LoadingView.Get();
  return loading != nullptr ? loading->Find("BackButton") : nullptr;
}

void MainMenuUI::ShowPanel(engine::Handle<engine::GameObject>& panel, bool show) {
  if (engine::GameObject* go = panel.Get()) go->SetActive(show);
}

void MainMenuUI::Start() {
  if (Game::EventManager* bus = Game::EventManager::i()) {
    bus->Listen(Game::EventNames::RoomJoinFailed, this, &MainMenuUI::OnRoomJoinFailure);
    bus->Listen(Game::EventNames::UserReady, this, &MainMenuUI::OnGameLoaded);
    bus->Listen(Game::EventNames::ServerAccepted, this, &MainMenuUI::OnUDPConnectionAcked);
  }
  for (int i = 0; i < kRoomCodeLength; ++i) {
    if (engine::InputField* field = m_InputFields[static_cast<std::size_t>(i)].Get()) {
      field->characterLimit = 1;
      field->onValueChanged.Add([this](const std::string& text) { OnRoomCodeChanged(text); });
      // A click on a box makes it the one being typed, cleared for the new character.
      field->onSelect.Add([this, i, field] {
        m_ActiveFieldIndex = i;
        field->SetText("");
      });
      field->onBackspaceEmpty.Add([this, i] { OnRoomCodeBackspace(i); });
    }
  }
  ShowPanel(m_JoinView, _currentView == View::Join);
  ShowPanel(m_MainView, _currentView != View::Join);
  ShowPanel(m_LoadingView, true);
  TweenBar(kBarStartScale, kBarStartSeconds, {});

  if (engine::InputField* name = m_NamechangeField.Get()) {
    name->characterLimit = kNameLimit;
    name->onValueChanged.Add([this](const std::string& text) { OnNameChanged(text); });
    name->onSubmit.Add([this](const std::string&) { OnClickSave(); });
  }
  if (engine::GameObject* message = InvalidNameMessage()) message->SetActive(false);
  if (engine::GameObject* save = SaveButton()) {
    if (auto* button = save->GetComponent<engine::Button>()) {
      button->onClick.Add([this] { OnClickSave(); });
    }
  }
  // Back from a match: the world closed the router connection; the account is known already
  // and arrives again ("ui-gl") once the router accepts the join.
  if (net::UserManager* users = net::UserManager::i(); users != nullptr && users->IsUserGetDone()) {
    net::Network::Connect();
  }
  if (engine::Text* version = m_Version.Get()) {
    std::string label = "v";
    label += skarvel::build::kVersion;
    version->SetText(std::move(label));
  }
}

void MainMenuUI::OnDestroy() {
  if (Game::EventManager* bus = Game::EventManager::i()) bus->RemoveAllListeners(this);
  if (services().stopMusic) services().stopMusic();
}

void MainMenuUI::TweenBar(float to, float seconds, std::function<void()> done) {
  engine::GameObject* bar = Bar();
  if (bar == nullptr) {
    if (done) done();
    return;
  }
  _barTween = engine::Tweens::Play(
      bar, engine::TweenSteps::ScaleAxis(bar->GetTransform(), 0, to, seconds), std::move(done));
  if (!_barTween) {
    // No tween runner (no presentation): jump to the end value.
    engine::Vector3 scale = bar->GetTransform()->localScale();
    scale.x = to;
    bar->GetTransform()->SetLocalScale(scale);
  }
}

void MainMenuUI::ShowLoadedName() {
  engine::GameObject* panel = m_NameView.Get();
  engine::GameObject* label = panel != nullptr ? panel->Find("name") : nullptr;
  net::UserManager* users = net::UserManager::i();
  if (label == nullptr || users == nullptr || !users->CurrentUser) return;
  if (auto* text = label->GetComponent<engine::Text>()) text->SetText(users->CurrentUser->Name);
}

void MainMenuUI::OnGameLoaded(const Game::EventData*) {
  ShowLoadedName();
  if (_loadingGame) return;  // a match is on its way; the loading panel stays
  if (engine::GameObject* bar = Bar()) engine::Tweens::KillAll(bar);
  auto reveal = [this] {
    if (_loadingGame) return;
    ShowPanel(m_LoadingView, false);
    ShowPanel(_currentView == View::Join ? m_JoinView : m_MainView, true);
    if (services().playMusic) services().playMusic(kMusicVolume);
  };
  TweenBar(1.0f, kBarFullSeconds, reveal);
  if (!_barTween) reveal();
}

void MainMenuUI::OnClickEdit() {
  ShowPanel(m_NameChangeView, true);
  net::UserManager* users = net::UserManager::i();
  if (engine::InputField* field = m_NamechangeField.Get();
      field != nullptr && users != nullptr && users->CurrentUser) {
    field->SetText(users->CurrentUser->Name);
  }
  if (engine::InputField* field = m_NamechangeField.Get()) field->ActivateInputField();
}

void MainMenuUI::OnClickBack() { ShowPanel(m_NameChangeView, false); }

void MainMenuUI::OnNameChanged(const std::string& text) {
  engine::GameObject* save = SaveButton();
  engine::GameObject* message = InvalidNameMessage();
  const bool valid = IsValidName(text);
  if (save != nullptr) save->SetActive(valid);
  if (message != nullptr) message->SetActive(!valid && !text.empty());
}

void MainMenuUI::OnClickSave() {
  engine::InputField* field = m_NamechangeField.Get();
  net::UserManager* users = net::UserManager::i();
  // The button only shows for a valid name; the check is repeated because the name goes to
  // the router and to every other player.
  if (field == nullptr || users == nullptr || !IsValidName(field->text())) return;
  users->UpdateUserName(field->text());
  ShowLoadedName();
  ShowPanel(m_NameChangeView, false);
}

void MainMenuUI::OnClickPlay() {
  if (_loadingGame) return;
  Game::GameEvents::LogAnalyticsEvent("play_clicked");
  StartMatch("", false);
}

void MainMenuUI::OnClickCreatePrivateRoom() { StartMatch("", true); }

bool MainMenuUI::StartMatch(const std::string& roomCode, bool privateRoom) {
  // Before the account is known the router would drop the request and the menu would wait on
  // the loading panel for ever.
  net::UserManager* users = net::UserManager::i();
  if (_loadingGame || users == nullptr || !users->CurrentUser) return false;
  ShowRefusal("");
  _roomCode = roomCode;
  users->StartNewGame(roomCode, privateRoom);

  _loadingGame = true;
  ShowPanel(m_LoadingView, true);
  if (engine::GameObject* bar = Bar()) {
    engine::Tweens::KillAll(bar);
    engine::Vector3 scale = bar->GetTransform()->localScale();
    scale.x = 0;
    bar->GetTransform()->SetLocalScale(scale);
  }
  _barTween = {};
  // A load held from a refused join is still queued (loads are served in order and cannot be
  // cancelled); it is reused rather than queueing a second one behind it that would never run.
  if (!_load || _load->isDone()) {
    _load = engine::SceneManager::Get().LoadSceneAsync(LevelLoader::kGameScene, false);
  }
  return true;
}

void MainMenuUI::ShowRefusal(const std::string& text) {
  engine::GameObject* panel = m_MainView.Get();
  engine::GameObject* label = panel != nullptr ? panel->Find("JoinRefusal") : nullptr;
  if (label == nullptr) return;
  if (engine::GameObject* line = label->Find("Text")) {
    if (auto* t = line->GetComponent<engine::Text>()) t->SetText(text);
  }
  label->SetActive(!text.empty());
}

void MainMenuUI::Update() {
  if (!_loadingGame || !_load || _load->isDone()) return;
  if (_barTween && engine::Tweens::IsActive(_barTween)) return;
  const float target = std::clamp(_load->progress() / kHeldProgress, 0.0f, 1.0f);
  TweenBar(target, kBarStepSeconds, [this] { OnBarTweenDone(); });
  if (!_barTween) OnBarTweenDone();
}

void MainMenuUI::OnBarTweenDone() {
  _barTween = {};
  if (!_loadingGame || !_load) return;
  if (_load->progress() < kHeldProgress - kProgressSlack || !LevelLoader::GameReady)
    return;  // next frame again
  LevelLoader* loader = LevelLoader::i();
  if (loader == nullptr) return;
  LevelLoader::GameReady = false;
  loader->LoadingOperation = _load;
  _load.reset();
  _loadingGame = false;
  if (engine::GameObject* bar = Bar()) engine::Tweens::KillAll(bar);
  loader->LoadGameScene();
}

void MainMenuUI::OnUDPConnectionAcked(const Game::EventData*) {
  if (!_loadingGame) {
    // The join this connection was for was given up: nobody waits for the match.
    if (services().abandonMatch) services().abandonMatch();
    return;
  }
  if (services().joinMatch) services().joinMatch(_roomCode);
}

void MainMenuUI::OnRoomJoinFailure(const Game::EventData* data) {
  if (!_loadingGame) return;  // a join given up already
  _loadingGame = false;
  ClearRoomCode();
  const auto* text = Game::EventCast<Game::EventDataString>(data);
  ShowRefusal(text != nullptr ? text->value : std::string());
  LevelLoader::GameReady = false;
  if (engine::GameObject* bar = Bar()) engine::Tweens::KillAll(bar);
  _barTween = {};
  ShowPanel(m_LoadingView, false);
  ShowPanel(m_JoinView, false);
  _currentView = View::Main;
  ShowPanel(m_MainView, true);
}

void MainMenuUI::OnClickPlayWithFriends() {
  ShowRefusal("");
  _currentView = View::Join;
  ShowPanel(m_MainView, false);
  ShowPanel(m_JoinView, true);
  ClearRoomCode();
  FocusInput(0);
}

void MainMenuUI::ShowMainView() {
  if (_codeJoinPending && _loadingGame) {
    // Back while the room-code join waits: the match it asked for is given up.
    _loadingGame = false;
    LevelLoader::GameReady = false;
    if (engine::GameObject* bar = Bar()) engine::Tweens::KillAll(bar);
    _barTween = {};
  }
  _currentView = View::Main;
  ShowPanel(m_JoinView, false);
  ShowPanel(m_MainView, true);
  ClearRoomCode();
}

void MainMenuUI::ClearRoomCode() {
  m_ActiveFieldIndex = 0;
  for (auto& handle : m_InputFields) {
    if (engine::InputField* field = handle.Get()) {
      field->DeactivateInputField();
      field->SetText("");
    }
  }
  if (!_codeJoinPending) return;
  // Only the panel a room-code join put up goes; the one of Play or of the account stays.
  _codeJoinPending = false;
  if (engine::GameObject* back = LoadingBack()) back->SetActive(false);
  if (!_loadingGame) ShowPanel(m_LoadingView, false);
}

void MainMenuUI::FocusInput(int index) {
  if (index < 0 || index >= kRoomCodeLength) return;
  m_ActiveFieldIndex = index;
  if (engine::InputField* field = m_InputFields[static_cast<std::size_t>(index)].Get()) {
    field->SetText("");
    field->ActivateInputField();
  }
}

void MainMenuUI::OnRoomCodeChanged(const std::string& text) {
  if (engine::InputField::CodePoints(text) != 1) return;
  if (m_ActiveFieldIndex < 0 || m_ActiveFieldIndex >= kRoomCodeLength) return;
  engine::InputField* active = m_InputFields[static_cast<std::size_t>(m_ActiveFieldIndex)].Get();
  if (active == nullptr || active->text() != text) return;  // another input changed
  const char typed = text[0];
  if (text.size() != 1 || !IsAsciiAlnum(typed)) {
    active->SetText("");  // codes are letters and digits
    return;
  }
  if (typed >= 'a' && typed <= 'z') {
    // Codes are shown and sent in upper case; the change comes back here upper-cased.
    active->SetText(std::string(1, static_cast<char>(typed - 'a' + 'A')));
    return;
  }
  // On to the next empty input (after this one first, then from the start): a box clicked to
  // correct it leaves the others as they are.
  for (int step = 1; step < kRoomCodeLength; ++step) {
    const int i = (m_ActiveFieldIndex + step) % kRoomCodeLength;
    engine::InputField* field = m_InputFields[static_cast<std::size_t>(i)].Get();
    if (field != nullptr && field->text().empty()) {
      FocusInput(i);
      return;
    }
  }
  std::string code;
  for (auto& handle : m_InputFields) {
    if (engine::InputField* field = handle.Get()) code += field->text();
  }
  if (code.size() != static_cast<std::size_t>(kRoomCodeLength)) return;
  active->DeactivateInputField();
  if (!StartMatch(code, false)) return;
  _codeJoinPending = true;
  if (engine::GameObject* back = LoadingBack()) back->SetActive(true);
}

void MainMenuUI::OnRoomCodeBackspace(int index) {
  if (index != m_ActiveFieldIndex || index <= 0) return;
  FocusInput(index - 1);
}

void MainMenuUI::ShowSettingPopup() {
  if (services().openPopup) services().openPopup("Settings");
}

void MainMenuUI::OnClickRateUsButton() {
  Game::GameEvents::LogAnalyticsEvent("rateus_clicked");
  if (services().openPopup) services().openPopup("RateUs");
}

void MainMenuUI::OnDiscordButton() { engine::Application::OpenURL(kCommunityInvite); }

}  // namespace ui

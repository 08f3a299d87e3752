#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/Routine.h"
#include "match/EventData.h"
#include "meetings/MeetingRules.h"

namespace engine {
class Button;
class GameObject;
class Image;
class InputField;
class Text;
}  // namespace engine

namespace Game {
class BannerUI;
}
namespace hud {
class SecurityViews;
}

namespace meetings {

class DynamicChatScroll;
class EjectionUI;
class EmergencyMeetingUI;

// One player card of the meeting screen and its parts.
struct ProfileView {
  ChatSystemProfile profile;
  engine::Handle<engine::GameObject> card;
  engine::Handle<engine::Button> clickButton, yesButton, noButton;
  engine::Handle<engine::GameObject> voting_result, voted, left, selected, dead;
  engine::Handle<engine::Image> backGround;
  engine::Handle<engine::Text> name;
  bool m_ReportBody = false;
};

// The meeting screen and both chats of the match scene: the banner, the discussion with its
// notices and chat, the vote (cards, skip, "has Voted"), the tally with its chips, the ejection
// scene and the closing; the lobby chat panel for the room before the match and for ghosts.
// The server decides when voting starts and what was voted; the timed steps between run here.
// One per match scene, reached as ChatSystemUI::instance(). Main thread only.
//
// Scene contract: each card has "name", "white_bg/profile_dp" (with "dead", "left_profile",
// "voted"), "report", "push_btn", "profile_btn", "selected" (with "yes_btn", "no_btn") and
// "vote_result"; the timer panel "Text" and "secs"; the skip button "tip" (with "yes_btn",
// "no_btn"); the skip row "vote_result"; a vote chip a child image "profile".
class ChatSystemUI final : public engine::Component {
 public:
  static ChatSystemUI* instance() { return s_Instance.Get(); }

  // Seconds a client waits before another chat message, as the server counts them.
  static constexpr float kSendInterval = 3.0f;
  static constexpr const char* kTooFastText = "You are sending messages too fast";

  engine::Handle<engine::GameObject> m_Base, m_Profile, m_Overlay, m_Timer, m_SkipButton, m_SkipBg,
      profile_bg, _LobbyChat;
  engine::Handle<engine::Text> m_OverlayText;
  engine::Handle<DynamicChatScroll> m_ScrollContent, _LobbyScrollContent;
  engine::Handle<engine::InputField> ChatText, LobbyChatText;
  engine::Handle<engine::Button> ChatButton, LobbyChatButton;
  engine::Handle<EjectionUI> m_EjectionUI;
  engine::Handle<EmergencyMeetingUI> m_EmergencyUI;
  engine::Handle<Game::BannerUI> m_Banner;
  // Card backgrounds: dark, so that the white and red names read on all three.
  engine::Color m_ActiveProfileBG{0.2f, 0.24f, 0.36f, 1};
  engine::Color m_SelectedProfileBG{0.27f, 0.33f, 0.52f, 1};
  engine::Color m_ClickedProfileBG{0.16f, 0.42f, 0.28f, 1};
  // The chat button's notification dot (the HUD installs it).
  std::function<void(bool)> setNotification;
  // The HUD's camera view and admin map, released when a meeting opens (not owned; may be null).
  const hud::SecurityViews* security = nullptr;
  // Closes an open task minigame (the task manager installs it).
  std::function<void()> closeMinigame;

  ChatSystemUI() = default;
  ChatSystemUI(const ChatSystemUI&) = delete;
  ChatSystemUI& operator=(const ChatSystemUI&) = delete;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Meeting.
  void ShowChatUI(bool ReportBody, int KilledPlayerNum, int ReporterPlayerNum, float prevotingTime);
  void StartVotingSession(float time);
  void ShowVote(int playerNum);
  void ShowVotingResult(std::span<const int> votes, bool imposter);
  bool IsDiscussionDone() const { return m_PreVoteisDone; }
  // The banner's heading of the meeting opened last ("… has reported Body!").
  const std::string& BannerText() const { return bannerText_; }
  bool MeetingOpen() const { return meetingOpen_; }
  // Closes a meeting whose vote ended while this client was away (its result never came): as
  // after an ejection scene, so play resumes with the usual closing. A meeting whose tally has
  // begun closes by itself.
  void CloseMissedMeeting();
  bool DiscussionOpen() const { return m_messaging; }
  bool TallyBegun() const { return m_VoteisDone; }
  bool HasVoted() const { return _hasVoted; }
  float TimerSeconds() const { return m_CurrTime; }
  const std::vector<ProfileView>& ProfileViews() const { return m_ProfileViews; }
  const std::map<int, ProfileStatus>& PlayerStatus() const { return m_PlayerStatus; }
  // What the last tally found (valid from the tally's start).
  const Tally& LastTally() const { return tally_; }
  // Card actions, as the card's buttons run them.
  void ClickCard(int playerNum);
  void ConfirmCard(int playerNum);
  void CancelCard(int playerNum);
  void ClickSkip();
  void VoteProfile(int target);
  bool ShowVoteTip();

  // Chat.
  void SendMessage(engine::InputField& inputText, bool isLobbyChat);
  void AddPlayerChat(int playerNum, const std::string& chat);
  void AddGOToScroll(const ChatElement& chatElement, bool isInGameChat = false);
  void ShowLobbyChat();
  void HideLobbyChat();
  bool LobbyChatShown() const;
  bool NotificationOn() const { return notification_; }

  void OnEjectionDone(const Game::EventData*);
  void OnPlayerLeft(const Game::EventData* data);
  void OnGameStart(const Game::EventData*);

 private:
  void SetNotification(bool on);
  void AddNotice(const std::string& text, int color, engine::Color textColor);
  void CreateProfiles();
  void BuildCard(ProfileView& view, engine::GameObject& card);
  void RestoreCard(ProfileView& view);
  ProfileView* FindView(int playerNum);
  void ShowOverlayMessage(const std::string& text);
  void SetTimerText(bool prevoting, float t);
  void SetSecs(const std::string& text);
  void ShowBanner();
  void RaiseGameEnd();
  engine::Routine Discussion();
  engine::Routine TallyVotes(std::vector<int> votes, bool imposter);
  engine::Routine CloseMeeting();

  bool m_ReportBody = false;
  bool m_IsTimer = false;
  float m_CurrTime = 0;
  bool m_PreVoteisDone = false;
  bool m_VoteisDone = false;
  bool _hasVoted = false;
  bool m_callBack = false;
  bool m_messaging = false;
  bool meetingOpen_ = false;
  bool bannerPending_ = false;
  bool notification_ = false;
  float m_DeadTime = -1;
  float overlayLeft_ = 0;
  double lastSend_ = -1e9;
  int killed_ = 0, reporter_ = 0;
  std::string bannerText_;
  std::map<int, ProfileStatus> m_PlayerStatus;
  std::vector<ProfileView> m_ProfileViews;
  std::vector<engine::Handle<engine::GameObject>> m_Temps;
  Tally tally_;
  struct PopIn {
    engine::Handle<engine::GameObject> badge;
    float elapsed = 0;
  };
  std::vector<PopIn> popIns_;

  static inline engine::Handle<ChatSystemUI> s_Instance;
};

}  // namespace meetings

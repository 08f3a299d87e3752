#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "match/EventData.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace meetings {

// The emergency button's popup: the countdown until a meeting may be called, the meetings the
// local player has left, and the big button that asks the server for a meeting. A meeting is
// counted, and the button goes dead, when the server's broadcast of the local player's call
// arrives, so a refused request leaves the allowance as it was. Reached as instance().
class EmergencyMeetingUI final : public engine::Component {
 public:
  static EmergencyMeetingUI* instance() { return s_Instance.Get(); }

  engine::Handle<engine::Text> m_Text;
  engine::Handle<engine::GameObject> m_BaseGO;
  engine::Handle<engine::Image> _pushBtn;
  // Whether a sabotage runs now (the sabotage manager answers; none: never).
  std::function<bool()> sabotageActive;
  // Sends the request (the scene installs the request builder; none: nothing goes out).
  std::function<void(int)> sendRequest;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  void ShowEmergencyPopup();
  void HideEmergencyPopup();
  void EmergencyMeetingButtonPressed();
  void SetTimer(float time);
  // The server has opened a meeting called by `caller`.
  void OnMeetingCalled(int caller);
  void OnGameStart(const Game::EventData*);
  void OnSabotageCompleted(const Game::EventData*);

  bool Shown() const;
  bool TimerRunning() const { return m_Timer; }
  bool ButtonDead() const { return m_DisableButton; }
  float CurrTime() const { return m_CurrTime; }
  int MeetingsLeft() const { return m_MeetingsLeft; }
  // The server's count (back in the match after a drop).
  void SetMeetingsLeft(int left);
  bool Greyed() const { return greyed_; }

 private:
  bool SabotageActive() const { return sabotageActive && sabotageActive(); }
  void SetText(const std::string& text);
  void SetGrey(bool grey);

  bool m_Timer = false;
  bool m_DisableButton = false;
  bool greyed_ = false;
  float m_CurrTime = 0;
  int m_MeetingsLeft = 0;

  static inline engine::Handle<EmergencyMeetingUI> s_Instance;
};

}  // namespace meetings

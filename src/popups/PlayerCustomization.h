#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/anim/TweenRunner.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "match/EventData.h"
#include "popups/PopupManager.h"

namespace popups {

// The colour picker of the waiting room. Colours are exclusive: one another player wears is
// shown as taken and cannot be picked; the local player's own is framed. A pick is a request to
// the game server; the colour changes only with the server's customise message, which also
// brings other players' changes while the picker is open. A refused pick (the server answers
// with the unchanged colour) says so and restores the grid; with no answer at all the picker
// gives up waiting after kAnswerTimeoutSeconds.
//
// Scene contract: `_colorSlotPrefab` is a slot with a Button whose children are, by position,
// 0 frame image, 1 colour swatch image, 2 "taken" marker, 3 progress bar; `_colorsContainer`
// holds the slots; `_characterBody` is the preview figure; `_notice` the line that tells of a
// refused pick.
class PlayerCustomization final : public BasePopup {
 public:
  static constexpr std::size_t kColors = 12;
  static constexpr double kCooldownSeconds = 2.0;
  static constexpr float kProgressSeconds = 2.0f;
  static constexpr float kAnswerTimeoutSeconds = 5.0f;
  static constexpr float kNoticeSeconds = 3.0f;

  struct Data : PopupData {
    explicit Data(int colorIndex) : ColorIndex(colorIndex) {}
    int ColorIndex = 0;
    std::array<bool, kColors> TakenSlots{};
    void Reset() {
      ColorIndex = 0;
      TakenSlots.fill(false);
    }
  };
  // The one record the HUD and the picker fill before showing (made with colour 0).
  static const std::shared_ptr<Data>& PreAllocData();
  // Fills PreAllocData from the roster: every player's colour taken (but `leaving`'s), the local
  // player's colour as ColorIndex.
  static const std::shared_ptr<Data>& FillFromRoster(int leaving = 0);

  engine::Handle<engine::GameObject> _colorSlotPrefab, _colorsContainer;
  engine::Handle<engine::Image> _characterBody;
  engine::Handle<engine::Text> _notice;
  engine::Color _chosenSlotColor{1.0f, 0.85f, 0.25f, 1};
  // Where the slots go in the container: rows of `_columns` from its upper left, `_slotStep`
  // pixels apart.
  int _columns = 4;
  engine::Vector2 _slotStep{100, 100};

  void Initialize(std::shared_ptr<PopupData> data) override;
  void Show() override { Entrance(); }
  void UpdateUI(const Game::EventData* data);
  void OnClickColorSlot(int index);
  void SetSlotTaken(int index, bool taken, bool currentPlayer = false);
  void OnPlayerCustomize(const Game::EventData* data);
  void OnPlayerLeft(const Game::EventData* data);
  void OnClickBack();
  void OnEscape() override { OnClickBack(); }

  bool Busy() const { return _busy; }
  const Data* Shown() const { return _data.get(); }
  engine::GameObject* Slot(int index) const;
  bool NoticeShown() const;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void Refresh(int leaving);
  void Say(const char* text);

  std::shared_ptr<Data> _data;
  bool _busy = false;
  bool _initialized = false;
  int _requested = -1;
  double _cooldownExpireTime = 0;
  float _answerTimer = 0;
  float _noticeTimer = 0;
  engine::TweenHandle _runningTween;
};

}  // namespace popups

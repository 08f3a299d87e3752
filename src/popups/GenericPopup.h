#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Handle.h"
#include "engine/ui/Text.h"
#include "popups/PopupManager.h"

namespace popups {

// Which panel of the message dialog shows, in the order of the panels under "Body".
enum class GenericPopupType : int { Disconnected = 0, YesNo = 1, Update = 2, ServerError = 3 };
inline constexpr int kGenericPopupTypes = 4;

// The message dialog: the lost connection, a required update, a server error, or a yes/no
// question with texts and answers of its caller. The first three panels carry their own texts
// and buttons; the question's labels and buttons follow its record.
class GenericPopup final : public BasePopup {
 public:
  // Where the update and rating buttons send the player.
  static constexpr std::string_view kStorePage = "https://skarvel.game/download";

  struct Data : PopupData {
    using Action = std::function<void(GenericPopup&)>;
    Data(GenericPopupType type, std::string header, std::string message)
        : Type(type), HeaderString(std::move(header)), MessageString(std::move(message)) {}
    GenericPopupType Type;
    std::string HeaderString;
    std::string MessageString;
    Action OnClickYes;
    Action OnClickNo;
  };

  // The records the openers use, each made once.
  static const std::shared_ptr<Data>& UpdateData();
  static const std::shared_ptr<Data>& ServerErrorData();
  static const std::shared_ptr<Data>& DisconnectedData();
  static const std::shared_ptr<Data>& YesNoData();

  engine::Handle<engine::Text> _headerText, _messageText;
  engine::Handle<engine::GameObject> _yesButton, _noButton;

  // Keeps `data` when it is this kind's record, else nothing.
  void Initialize(std::shared_ptr<PopupData> data) override;
  // The entrance with only the record's panel shown; with no record the dialog closes at once
  // rather than stand empty.
  void Show() override;
  // A notice takes the place of an open question, so a lost connection is never hidden behind
  // "Are you sure?".
  bool YieldsTo(const PopupData* incoming) const override;

  // Esc answers a question with its no (or closes it) and dismisses a server error; the lost
  // connection and the required update wait for their buttons.
  void OnEscape() override;

  const Data* Shown() const { return _data.get(); }

  void OnClickYes();
  void OnClickNo();
  void OnClickUpdate();
  void OnClickQuit();
  void OnClickHome();
  void Back();

 private:
  std::shared_ptr<Data> _data;
};

}  // namespace popups

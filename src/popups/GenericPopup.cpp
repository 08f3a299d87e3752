/*
 * Runs the message dialog from a record that names the panel to show. An opener takes one of the
 * shared records, fills it in for a question, and passes it to PopupManager::Open, which calls
 * Initialize and then Show. The click methods run the record's actions or leave the screen, and
 * Back closes the dialog through the manager. The records outlive each opening, so a question's
 * texts and actions stay until a caller overwrites them.
 */
#include "popups/GenericPopup.h"

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"

namespace popups {

namespace {

std::shared_ptr<GenericPopup::Data> Make(GenericPopupType type) {
  return std::make_shared<GenericPopup::Data>(type, "", "");
}

}  // namespace

const std::shared_ptr<GenericPopup::Data>& GenericPopup::UpdateData() {
  static const std::shared_ptr<Data> data = Make(GenericPopupType::Update);
  return data;
}
const std::shared_ptr<GenericPopup::Data>& GenericPopup::ServerErrorData() {
  static const std::shared_ptr<Data> data = Make(GenericPopupType::ServerError);
  return data;
}
const std::shared_ptr<GenericPopup::Data>& GenericPopup::DisconnectedData() {
  static const std::shared_ptr<Data> data = Make(GenericPopupType::Disconnected);
  return data;
}
const std::shared_ptr<GenericPopup::Data>& GenericPopup::YesNoData() {
  static const std::shared_ptr<Data> data = Make(GenericPopupType::YesNo);
  return data;
}

void GenericPopup::Initialize(std::shared_ptr<PopupData> data) {
  _data = std::dynamic_pointer_cast<Data>(std::move(data));
}

// True only when a notice meets an open question or a dialog with no record: Disconnected replaces
// YesNo, but ServerError does not replace Disconnected. A null or foreign record fails the cast
// and replaces nothing.
bool GenericPopup::YieldsTo(const PopupData* incoming) const {
  const auto* next = dynamic_cast<const Data*>(incoming);
  return next != nullptr && next->Type != GenericPopupType::YesNo &&
         (_data == nullptr || _data->Type == GenericPopupType::YesNo);
}

void GenericPopup::Show() {
  if (_data == nullptr) {
    engine::Log::Warning("popups: a message dialog was opened without its record");
    // Open has already listed this popup as active, so it has to leave through Close; hiding it
    // alone would keep the input block on.
    if (PopupManager* manager = PopupManager::i()) manager->Close(Popup::Generic);
    return;
  }
  Entrance();
  engine::GameObject* body = Body();
  if (body == nullptr) return;
  engine::Transform* panels = body->GetTransform();
  const auto shown = static_cast<std::size_t>(_data->Type);
  for (std::size_t i = 0; i < panels->childCount(); ++i) {
    panels->GetChild(i)->gameObject()->SetActive(i == shown);
  }
  if (_data->Type != GenericPopupType::YesNo) return;
  if (engine::Text* header = _headerText.Get()) header->SetText(_data->HeaderString);
  if (engine::Text* message = _messageText.Get()) message->SetText(_data->MessageString);
  // An answer without an action gets no button.
  if (engine::GameObject* yes = _yesButton.Get()) yes->SetActive(bool(_data->OnClickYes));
  if (engine::GameObject* no = _noButton.Get()) no->SetActive(bool(_data->OnClickNo));
}

// A question with a no action is not closed here: the action itself must call Back. A missing
// record counts as a server error, so Esc still closes the dialog.
void GenericPopup::OnEscape() {
  const GenericPopupType type = _data ? _data->Type : GenericPopupType::ServerError;
  if (type == GenericPopupType::YesNo && _data->OnClickNo) {
    OnClickNo();
  } else if (type == GenericPopupType::YesNo || type == GenericPopupType::ServerError) {
    Back();
  }
}

void GenericPopup::OnClickYes() {
  // A copy: the action may close this popup or fill the record anew.
  const std::shared_ptr<Data> data = _data;
  if (data && data->OnClickYes) data->OnClickYes(*this);
}

void GenericPopup::OnClickNo() {
  const std::shared_ptr<Data> data = _data;
  if (data && data->OnClickNo) data->OnClickNo(*this);
}

void GenericPopup::OnClickUpdate() {
  engine::Application::OpenURL(kStorePage);
  engine::Application::Quit();
}

void GenericPopup::OnClickQuit() { engine::Application::Quit(); }

void GenericPopup::OnClickHome() {
  // Closing first takes the dialog off the manager's list, and its input block with it if no other
  // popup is open, before the scene goes.
  Back();
  engine::SceneManager::Get().LoadScene("MainMenu");
}

void GenericPopup::Back() {
  if (PopupManager* manager = PopupManager::i()) manager->Close(Popup::Generic);
}

}  // namespace popups

/*
 * Builds the popups' widget trees in code and opens them on request. Install makes the popup
 * manager and registers one builder per popup, then connects the main menu and the network notices
 * to Open. A builder creates the frame, adds the popup component to its root, and wires buttons
 * and toggles to that component's methods. Widgets the popup has to change later are stored in its
 * fields. Install has to run before anything is opened, since Open drops the request when there is
 * no manager.
 */
#include "ui/PopupViews.h"

#include <optional>
#include <string>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/NavGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "net/Network.h"
#include "popups/GenericPopup.h"
#include "popups/PlayerCustomization.h"
#include "popups/PopupManager.h"
#include "popups/SettingsPopup.h"
#include "ui/LevelLoader.h"
#include "ui/MainMenuUI.h"
#include "ui/UiFactory.h"

namespace ui {

namespace {

using engine::Color;
using engine::GameObject;
using engine::TextAnchor;
using engine::Vector2;
using popups::Popup;
using popups::PopupManager;

// The palette shared by the dialogs, as red, green, blue and opacity from 0 to 1. The backdrop's
// 0.72 lets the scene show through dimly, while the panel at 0.98 is nearly solid.
constexpr Color kBackdrop{0.01f, 0.02f, 0.06f, 0.72f};
constexpr Color kPanel{0.09f, 0.11f, 0.2f, 0.98f};
constexpr Color kRim{0.3f, 0.36f, 0.58f, 1};
constexpr Color kTitle{0.95f, 0.96f, 1, 1};
constexpr Color kBody{0.78f, 0.82f, 0.95f, 1};
constexpr Color kGreen{0.16f, 0.72f, 0.33f, 1};
constexpr Color kBlue{0.2f, 0.45f, 0.9f, 1};
constexpr Color kGrey{0.3f, 0.33f, 0.42f, 1};
constexpr Color kRed{0.82f, 0.2f, 0.2f, 1};
constexpr Color kWarn{1.0f, 0.82f, 0.35f, 1};

// The popup's full-screen root: a dim backdrop that takes the pointer, so nothing under the
// dialog reacts, and the framed panel "Body" in the middle.
GameObject* Frame(const char* name, GameObject* layer, Vector2 size, GameObject*& body,
                  bool framed = true) {
  // Returns the root, which carries the popup component, and hands back the body for the widgets.
  // With framed false the body gets its rim colour but no fill, for a dialog whose panels bring
  // their own.
  auto* root = UiFactory::Stretch(name, layer);
  UiFactory::AddImage(root, kBackdrop, "Sprites/Shapes/Rect");
  body = UiFactory::Rect("Body", root, {0.5f, 0.5f}, {0, 0}, size);
  UiFactory::AddImage(body, kRim);
  if (!framed) return root;
  auto* fill = UiFactory::Stretch("Fill", body);
  // The inset of 4 leaves a strip of the body's rim colour visible around the fill.
  fill->GetComponent<engine::RectTransform>()->Stretch(4);
  UiFactory::AddImage(fill, kPanel)->raycastTarget = false;
  return root;
}

engine::Text* Header(GameObject* parent, float width, std::string text) {
  auto* header = UiFactory::Rect("Header", parent, {0.5f, 1}, {0, -50}, {width - 40, 56});
  engine::Text* label =
      UiFactory::AddText(header, std::move(text), 38, TextAnchor::MiddleCenter, kTitle);
  // Markup is switched off so that the text appears exactly as given. This matters for the
  // question dialog, whose header is filled in later.
  label->supportRichText = false;
  return label;
}

engine::Text* Message(GameObject* parent, float width, float y, std::string text) {
  // The box is 80 narrower than the dialog, which leaves 40 on either side: 520 wide in a dialog
  // of 600.
  auto* message = UiFactory::Rect("Message", parent, {0.5f, 0.5f}, {0, y}, {width - 80, 110});
  engine::Text* label =
      UiFactory::AddText(message, std::move(text), 26, TextAnchor::MiddleCenter, kBody);
  label->supportRichText = false;
  return label;
}

// The dialog is one keyboard group: the keys move between its widgets and Escape works as the
// dialog's own back.
void KeyboardGroup(GameObject* root, popups::BasePopup* popup) {
  auto* group = root->AddComponent<engine::NavGroup>();
  // The lambda keeps a plain pointer to the popup. Both the group and the popup are components of
  // the same root, so they share its lifetime.
  group->onBack.Add([popup] { popup->OnEscape(); });
}

template <class F>
GameObject* ButtonAt(const char* name, GameObject* parent, float x, const char* caption,
                     Color color, F onClick) {
  // Buttons hang from the middle of the parent's bottom edge and are 170 wide. Offsets of -190, 0
  // and 190 therefore leave gaps of 20 between three buttons, and -110 and 110 leave 50 between
  // two.
  engine::Button* button =
      UiFactory::Button(name, parent, {0.5f, 0}, {x, 60}, {170, 64}, caption, color, 28);
  button->onClick.Add(std::move(onClick));
  return button->gameObject();
}

// A check box with its caption to the right.
engine::Toggle* Check(const char* name, GameObject* parent, float y, const char* caption) {
  // The box is centred at -220 and reaches to -196, while the caption, 420 wide around 40, starts
  // at -170. That leaves 26 between them.
  auto* box = UiFactory::Rect(name, parent, {0.5f, 1}, {-220, y}, {48, 48});
  UiFactory::AddImage(box, {0.88f, 0.9f, 0.96f, 1});
  auto* mark = UiFactory::Rect("Checkmark", box, {0.5f, 0.5f}, {0, 0}, {32, 32});
  auto* markImage = UiFactory::AddImage(mark, kGreen);
  // The mark lies on top of the box, so it must not take the pointer itself; a click on it has to
  // reach the toggle.
  markImage->raycastTarget = false;
  auto* toggle = box->AddComponent<engine::Toggle>();
  // The toggle shows and hides this image as its value changes.
  toggle->graphic = markImage;
  auto* label = UiFactory::Rect("Label", parent, {0.5f, 1}, {40, y}, {420, 48});
  UiFactory::AddText(label, caption, 26, TextAnchor::MiddleLeft, kTitle);
  return toggle;
}

popups::BasePopup* BuildSettings(GameObject* layer) {
  constexpr float kWidth = 620;
  GameObject* body = nullptr;
  auto* root = Frame("Settings", layer, {kWidth, 640}, body);
  // The popup component comes first because the keyboard group and the callbacks below capture it.
  auto* popup = root->AddComponent<popups::SettingsPopup>();
  KeyboardGroup(root, popup);
  Header(body, kWidth, "Settings");
  // Rows are 70 apart, except where the battery notice sits between the second and third. The
  // notice is 56 high around -262, so it spans -234 to -290 and clears the boxes, which end at
  // -224 above and begin at -306 below.
  popup->_soundToggle = Check("SoundToggle", body, -130, "Sound");
  popup->_fpsToggle = Check("FpsToggle", body, -200, "Battery saver (30 FPS)");
  // The handlers are attached here, but no starting value is set; the toggles are stored in the
  // popup's fields so that it can reach them.
  popup->_soundToggle.Get()->onValueChanged.Add([popup](bool on) { popup->ToggleSound(on); });
  popup->_fpsToggle.Get()->onValueChanged.Add([popup](bool on) { popup->ToggleFps(on); });
  auto* notice =
      UiFactory::Rect("PerformanceNotice", body, {0.5f, 1}, {0, -262}, {kWidth - 60, 56});
  UiFactory::AddText(notice, "60 FPS: smoother, but the device runs warmer and uses more battery",
                     21, TextAnchor::MiddleCenter, kWarn);
  popup->_performanceNotice = notice;
  popup->_colourNamesToggle = Check("ColourNamesToggle", body, -330, "Colour names");
  popup->_reducedMotionToggle = Check("ReducedMotionToggle", body, -400, "Reduced motion");
  popup->_colourNamesToggle.Get()->onValueChanged.Add(
      [popup](bool on) { popup->ToggleColourNames(on); });
  popup->_reducedMotionToggle.Get()->onValueChanged.Add(
      [popup](bool on) { popup->ToggleReducedMotion(on); });
  engine::Button* scale =
      UiFactory::Button("TextScaleButton", body, {0.5f, 1}, {0, -472}, {340, 60},
                        popups::SettingsPopup::TextScaleCaption(100), kGrey, 26);
  scale->onClick.Add([popup] { popup->OnClickTextScale(); });
  // The factory returns the button and not its label, so the label is looked up by its child name.
  // If that name changed, _textScaleLabel would stay unset.
  if (GameObject* caption = scale->gameObject()->Find("Text")) {
    popup->_textScaleLabel = caption->GetComponent<engine::Text>();
  }
  ButtonAt("PrivacyButton", body, -190, "Privacy", kGrey, [popup] { popup->OnClickPrivacy(); });
  ButtonAt("BackButton", body, 0, "Back", kBlue, [popup] { popup->OnClickBack(); });
  ButtonAt("QuitButton", body, 190, "Quit", kRed, [popup] { popup->OnClickQuit(); });
  return popup;
}

popups::BasePopup* BuildRateUs(GameObject* layer) {
  constexpr float kWidth = 600;
  GameObject* body = nullptr;
  auto* root = Frame("RateUs", layer, {kWidth, 340}, body);
  // This popup needs no stored widgets: its texts are fixed and its two buttons only call back.
  auto* popup = root->AddComponent<popups::RateUsPopup>();
  KeyboardGroup(root, popup);
  Header(body, kWidth, "Enjoying Skarvel?");
  Message(body, kWidth, 20, "A rating helps other crews find the station. It takes a moment.");
  ButtonAt("RateButton", body, -110, "Rate us", kGreen, [popup] { popup->OnClickRateUs(); });
  ButtonAt("CloseButton", body, 110, "Not now", kGrey, [popup] { popup->OnClickClose(); });
  return popup;
}

// One panel of the message dialog: its header, message and buttons fill the body.
GameObject* Panel(const char* name, GameObject* body) {
  auto* panel = UiFactory::Stretch(name, body);
  // The panels are stacked in the same place and are nearly opaque, so they are meant to be shown
  // one at a time. The inset keeps the body's rim visible as their border.
  panel->GetComponent<engine::RectTransform>()->Stretch(4);
  UiFactory::AddImage(panel, kPanel)->raycastTarget = false;
  return panel;
}

popups::BasePopup* BuildGeneric(GameObject* layer) {
  constexpr float kWidth = 640;
  GameObject* body = nullptr;
  // The body (its rim) holds only the panels, one per kind of message in the order of the kinds.
  auto* root = Frame("Generic", layer, {kWidth, 360}, body, false);
  auto* popup = root->AddComponent<popups::GenericPopup>();
  KeyboardGroup(root, popup);

  auto* lost = Panel("Disconnected", body);
  Header(lost, kWidth, "Connection lost");
  Message(lost, kWidth, 10, "The connection to the game server was lost.");
  ButtonAt("HomeButton", lost, 0, "Main menu", kBlue, [popup] { popup->OnClickHome(); });

  auto* question = Panel("YesNo", body);
  // Header and message start empty and are kept in fields, because the question's wording comes
  // with the request. The other panels have fixed texts.
  popup->_headerText = Header(question, kWidth, "");
  popup->_messageText = Message(question, kWidth, 10, "");
  // The button objects themselves are stored, so the popup can reach them and not just receive
  // their clicks.
  popup->_yesButton =
      ButtonAt("YesButton", question, -110, "Yes", kRed, [popup] { popup->OnClickYes(); });
  popup->_noButton =
      ButtonAt("NoButton", question, 110, "No", kGrey, [popup] { popup->OnClickNo(); });

  auto* update = Panel("Update", body);
  Header(update, kWidth, "Update needed");
  Message(update, kWidth, 10, "A newer Skarvel is out. Update it to keep playing.");
  ButtonAt("UpdateButton", update, -110, "Update", kGreen, [popup] { popup->OnClickUpdate(); });
  ButtonAt("QuitButton", update, 110, "Quit", kGrey, [popup] { popup->OnClickQuit(); });

  auto* error = Panel("ServerError", body);
  Header(error, kWidth, "Server error");
  Message(error, kWidth, 10, "The server could not do that just now. Please try again shortly.");
  ButtonAt("OkButton", error, 0, "OK", kBlue, [popup] { popup->Back(); });
  return popup;
}

popups::BasePopup* BuildCustomization(GameObject* layer) {
  constexpr float kWidth = 760;
  GameObject* body = nullptr;
  auto* root = Frame("PlayerCustomization", layer, {kWidth, 540}, body);
  auto* popup = root->AddComponent<popups::PlayerCustomization>();
  KeyboardGroup(root, popup);
  Header(body, kWidth, "Pick your colour");

  // Measured from the body's left edge, the preview spans 85 to 215 and the colour grid 282 to
  // 698, within a width of 760.
  auto* preview = UiFactory::Rect("Preview", body, {0, 0.5f}, {150, 30}, {130, 170});
  popup->_characterBody = UiFactory::AddImage(preview, {1, 1, 1, 1}, "Sprites/Shapes/Figure");
  popup->_characterBody.Get()->raycastTarget = false;

  // Four columns of three rows, 104 pixels apart, right of the preview.
  popup->_columns = 4;
  // The grid's size follows from the step: 4 columns of 104 make 416 and 3 rows make 312. Slots
  // are 92 wide, which leaves 12 between neighbours. A change to the step or the columns needs a
  // matching change to the grid's size.
  popup->_slotStep = {104, 104};
  auto* grid = UiFactory::Rect("Colors", body, {0, 0.5f}, {490, 30}, {416, 312});
  popup->_colorsContainer = grid;

  // The slot template: frame, swatch, "taken" marker, progress bar (kept inactive).
  auto* slot = UiFactory::Rect("SlotTemplate", root, {0.5f, 0.5f}, {0, 0}, {92, 92});
  auto* hit = slot->AddComponent<engine::Image>();
  // A fully transparent image gives the button an area that takes the pointer. The coloured images
  // above it all have raycastTarget off, so clicks reach the slot itself.
  hit->color = {0, 0, 0, 0};
  slot->AddComponent<engine::Button>();
  auto* frame = UiFactory::Stretch("Frame", slot);
  UiFactory::AddImage(frame, {0, 0, 0, 1})->raycastTarget = false;
  auto* swatch = UiFactory::Stretch("Swatch", slot);
  // The swatch is inset by 7, so the frame behind it shows as a border: 78 of the slot's 92 are
  // left for the colour. The "taken" marker uses the same inset and covers just the swatch.
  swatch->GetComponent<engine::RectTransform>()->Stretch(7);
  UiFactory::AddImage(swatch, {1, 1, 1, 1})->raycastTarget = false;
  auto* taken = UiFactory::Stretch("Taken", slot);
  taken->GetComponent<engine::RectTransform>()->Stretch(7);
  UiFactory::AddImage(taken, {0.02f, 0.02f, 0.05f, 0.72f})->raycastTarget = false;
  UiFactory::Label("Text", taken, "taken", 20, TextAnchor::MiddleCenter, {0.9f, 0.9f, 0.95f, 1});
  auto* bar = UiFactory::Rect("Progress", slot, {0.5f, 0}, {0, 4}, {84, 84});
  // With the pivot on the bottom edge, a change of height moves only the top, so the bar grows
  // upwards. At its full 84 it reaches from 4 to 88 within the slot's 92.
  bar->GetComponent<engine::RectTransform>()->pivot = {0.5f, 0};
  UiFactory::AddImage(bar, {1, 1, 1, 0.35f}, "Sprites/Shapes/Rect")->raycastTarget = false;
  slot->SetActive(false);
  popup->_colorSlotPrefab = slot;

  // At 36 high around 120 the notice starts at 102, which is 10 above the Back button's top edge
  // at 92. It stays hidden while it has no text.
  auto* notice = UiFactory::Rect("Notice", body, {0.5f, 0}, {0, 120}, {kWidth - 60, 36});
  popup->_notice = UiFactory::AddText(notice, "", 22, TextAnchor::MiddleCenter, kWarn);
  notice->SetActive(false);
  ButtonAt("BackButton", body, 0, "Back", kBlue, [popup] { popup->OnClickBack(); });
  return popup;
}

void Open(Popup popup, std::shared_ptr<popups::PopupData> data = {}) {
  // Popups that need no data pass none, and the manager then receives an empty pointer.
  if (PopupManager* manager = PopupManager::i()) manager->Open(popup, std::move(data));
}

}  // namespace

void PopupViews::Install() {
  // The manager is made first, so it exists by the time one of the hooks set below calls Open.
  PopupManager::Make();
  PopupManager::SetBuilder(PopupManager::ResourceOf(Popup::Settings), &BuildSettings);
  PopupManager::SetBuilder(PopupManager::ResourceOf(Popup::Generic), &BuildGeneric);
  PopupManager::SetBuilder(PopupManager::ResourceOf(Popup::PlayerCustomization),
                           &BuildCustomization);
  PopupManager::SetBuilder(PopupManager::ResourceOf(Popup::RateUs), &BuildRateUs);
  MainMenuUI::services().openPopup = [](std::string_view name) {
    // The menu asks by name. A name that matches no popup gives an empty optional, and the request
    // is ignored.
    if (const std::optional<Popup> kind = PopupManager::FromName(name)) Open(*kind);
  };
  net::Network::SetNoticeHook([](net::Network::Notice notice) {
    // Both notices use the generic dialog, and the data picks the message. Every notice other than
    // Update is shown as a server error, so a new kind would need its own case here.
    Open(Popup::Generic, notice == net::Network::Notice::Update
                             ? popups::GenericPopup::UpdateData()
                             : popups::GenericPopup::ServerErrorData());
  });
}

void PopupViews::ShowDisconnected() {
  // The same dialog serves the lost connection, with data that selects that message.
  Open(Popup::Generic, popups::GenericPopup::DisconnectedData());
}

void PopupViews::OpenCustomization() {
  // The data is gathered from the roster at the moment of opening, so each opening starts from the
  // current players.
  Open(Popup::PlayerCustomization, popups::PlayerCustomization::FillFromRoster());
}

void PopupViews::OpenSettings() { Open(Popup::Settings); }

}  // namespace ui

/*
 * Builds the whole meeting interface in code as one tree of GameObjects and hands back the three
 * components that drive it. Small helpers each create one object with its rectangle and graphic;
 * larger ones combine them into a chat row, a chat list and a player card. BuildMeetingViews then
 * lays out the four screens and stores their objects in the fields of ChatSystemUI,
 * EmergencyMeetingUI and EjectionUI. The components are added before those fields are filled, so
 * they can rely on them only once the function has returned. Sizes are hand-computed, so changing
 * one rectangle usually means changing its neighbours.
 */
#include "meetings/MeetingView.h"

#include <string>
#include <utility>

#include "engine/GameObject.h"
#include "engine/gfx/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/NavGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "match/BannerUI.h"
#include "match/SoundClips.h"
#include "meetings/ChatSystemUI.h"
#include "meetings/DynamicChatScroll.h"
#include "meetings/EjectionUI.h"
#include "meetings/EmergencyMeetingUI.h"

namespace meetings {

namespace {

using engine::Color;
using engine::GameObject;
using engine::TextAnchor;
using engine::Vector2;

constexpr int kCanvasOrder = 40;  // above the HUD (10), below the banner and end screens (50)
// Dark blue for text on the light panels; text that names no colour is white, the default of Txt.
constexpr Color kNavy{0.137f, 0.208f, 0.427f, 1};
constexpr Color kPanel{0.55f, 0.62f, 0.74f, 1};
constexpr Color kDark{0.1f, 0.12f, 0.2f, 0.96f};

// Anchors to a single point, so the size is absolute. Callers treat the position as the
// rectangle's centre: a text with its left edge at 56 and width w is placed at 56 + w / 2.
GameObject* Rect(std::string name, GameObject* parent, Vector2 anchor, Vector2 position,
                 Vector2 size) {
  auto* go = GameObject::Create(std::move(name), parent->GetTransform());
  go->AddComponent<engine::RectTransform>()->Place(anchor, position, size);
  return go;
}

// Follows the parent's size, kept `inset` units inside it.
GameObject* Stretch(std::string name, GameObject* parent, float inset = 0) {
  auto* go = GameObject::Create(std::move(name), parent->GetTransform());
  go->AddComponent<engine::RectTransform>()->Stretch(inset);
  return go;
}

// Raycasts are off unless asked for, so a decorative image does not take the clicks meant for a
// control under it.
engine::Image* Img(GameObject* go, Color color,
                   std::string_view sprite = "Sprites/Shapes/RoundedRect", bool raycast = false) {
  auto* image = go->AddComponent<engine::Image>();
  image->color = color;
  image->sprite = engine::Resources::LoadSprite(sprite);
  image->raycastTarget = raycast;
  return image;
}

// Markup is off by default, so a player's name or message containing '<' shows as typed. Pass
// `rich` only for texts that carry their own tags and escape what players wrote.
engine::Text* Txt(GameObject* go, std::string text, int size,
                  TextAnchor align = TextAnchor::MiddleCenter, Color color = Color::White(),
                  bool rich = false) {
  auto* label = go->AddComponent<engine::Text>();
  label->SetFontSize(size);
  label->SetText(std::move(text));
  label->alignment = align;
  label->color = color;
  label->raycastTarget = false;
  label->supportRichText = rich;
  return label;
}

// The image takes the raycasts, because the button is clicked through it; the caption never does.
// An empty caption creates no child object.
engine::Button* Btn(std::string name, GameObject* parent, Vector2 anchor, Vector2 position,
                    Vector2 size, std::string caption, Color color, int fontSize = 24,
                    std::string_view sprite = "Sprites/Shapes/RoundedRect") {
  auto* go = Rect(std::move(name), parent, anchor, position, size);
  Img(go, color, sprite, true);
  auto* button = go->AddComponent<engine::Button>();
  if (!caption.empty()) Txt(Stretch("Text", go), std::move(caption), fontSize);
  return button;
}

engine::InputField* Input(std::string name, GameObject* parent, Vector2 anchor, Vector2 position,
                          Vector2 size, std::string placeholder, int fontSize) {
  auto* go = Rect(std::move(name), parent, anchor, position, size);
  auto* frame = Img(go, {0.55f, 0.58f, 0.66f, 1}, "Sprites/Shapes/RoundedRect", true);
  // Three units smaller on each side than the frame image, which stays visible as the border that
  // the field uses as its focus frame.
  Img(Stretch("Fill", go, 3), {0.93f, 0.94f, 0.97f, 1});
  auto* field = go->AddComponent<engine::InputField>();
  field->focusFrame = frame;
  field->textComponent =
      Txt(Stretch("Text", go, 10), "", fontSize, TextAnchor::MiddleLeft, {0.08f, 0.09f, 0.14f, 1});
  field->placeholder = Txt(Stretch("Placeholder", go, 10), std::move(placeholder), fontSize,
                           TextAnchor::MiddleLeft, {0.55f, 0.57f, 0.63f, 1});
  // A bar slightly taller than the text, 22 units for a font size of 20, hidden until the field
  // needs it.
  auto* caret = Rect("Caret", go, {0.5f, 0.5f}, {0, 0}, {3, static_cast<float>(fontSize) * 1.1f});
  field->caret = Img(caret, {0.08f, 0.09f, 0.14f, 1}, "Sprites/Shapes/Rect");
  caret->SetActive(false);
  return field;
}

// Anchored to the left or right edge of its parent, stretched to its height.
GameObject* Side(std::string name, GameObject* parent, bool left, float x, float width,
                 float vinset) {
  auto* go = GameObject::Create(std::move(name), parent->GetTransform());
  auto* rt = go->AddComponent<engine::RectTransform>();
  rt->anchorMin = {left ? 0.0f : 1.0f, 0};
  rt->anchorMax = {left ? 0.0f : 1.0f, 1};
  // The pivot lies on the same edge as the anchors, so `x` is the gap from that edge inwards on
  // either side; only its sign changes.
  rt->pivot = {left ? 0.0f : 1.0f, 0.5f};
  rt->anchoredPosition = {left ? x : -x, 0};
  // The vertical anchors span the parent, so the height here is a difference: in a row of 79, an
  // inset of 18 leaves 43 and an inset of 3 leaves 73.
  rt->sizeDelta = {width, -2 * vinset};
  return go;
}

// A message bubble: avatar (and ghost avatar) at one side, the name over the text beside it.
void Bubble(GameObject* row, const char* name, bool own) {
  auto* part = Stretch(name, row);
  // A player's own messages have the avatar at the right edge, the others' at the left, hence the
  // negated flag.
  Img(Side("profile", part, !own, 6, 40, 18), {1, 1, 1, 1}, "Sprites/Shapes/Figure");
  // Same place and size as the opaque figure, at half alpha.
  Img(Side("ghost", part, !own, 6, 40, 18), {1, 1, 1, 0.5f}, "Sprites/Shapes/Figure");
  auto* expand = Stretch("expand", part);
  // The avatar ends at 6 + 40 = 46, so the background starts 8 units beyond it. The extra 24 of
  // width is a margin of 12 on both sides of the text.
  auto* bg = Side("bg", expand, !own, 54, DynamicChatScroll::kBubbleLineWidth + 24, 3);
  Img(bg, own ? Color{0.82f, 0.93f, 0.84f, 1} : Color{0.95f, 0.96f, 0.99f, 1});
  auto* nameGo = GameObject::Create("name", bg->GetTransform());
  auto* nrt = nameGo->AddComponent<engine::RectTransform>();
  nrt->anchorMin = nrt->anchorMax = {0, 1};
  nrt->pivot = {0, 1};
  nrt->anchoredPosition = {12, -4};
  nrt->sizeDelta = {DynamicChatScroll::kBubbleLineWidth, 20};
  // The name box is one line high, so a long name must not wrap into the message below it.
  Txt(nameGo, "", 15, TextAnchor::UpperLeft, kNavy)->wrap = false;
  auto* chatGo = GameObject::Create("chat", bg->GetTransform());
  auto* crt = chatGo->AddComponent<engine::RectTransform>();
  crt->anchorMin = {0, 0};
  crt->anchorMax = {0, 1};
  crt->pivot = {0, 1};
  // The text starts under the name (4 + 20 = 24) and ends 4 above the bubble's bottom, which gives
  // the height difference of -28. It stretches with the bubble, so a taller row makes room for
  // more lines.
  crt->anchoredPosition = {12, -24};
  crt->sizeDelta = {DynamicChatScroll::kBubbleLineWidth, -28};
  Txt(chatGo, "", 15, TextAnchor::UpperLeft, {0.05f, 0.06f, 0.1f, 1});
}

// One row holds all its layouts at once, stretched over the same rectangle, so whoever fills a row
// has to show one part and hide the others.
GameObject* RowTemplate(GameObject* parent, float width) {
  auto* row = Rect("Row", parent, {0.5f, 1}, {0, 0}, {width, 79});
  auto* notice = Stretch("notification", row);
  Img(Rect("profile", notice, {0, 0.5f}, {28, 0}, {30, 38}), {1, 1, 1, 1}, "Sprites/Shapes/Figure");
  // Runs from 56, right of the figure, to 10 units before the row's end: in a row of 470 it is 404
  // wide, centred at 258.
  Txt(Rect("text", notice, {0, 0.5f}, {56 + (width - 66) / 2, 0}, {width - 66, 40}), "", 17,
      TextAnchor::MiddleLeft);
  auto* report = Stretch("notificationReport", row);
  Img(Rect("profile_1", report, {0, 0.5f}, {28, 0}, {30, 38}), {1, 1, 1, 1},
      "Sprites/Shapes/Figure");
  // Covers 56 to 346, which leaves room for the second figure at 357 to 387.
  Txt(Rect("text_1", report, {0, 0.5f}, {56 + 145, 0}, {290, 40}), "", 17, TextAnchor::MiddleLeft,
      kNavy);
  Img(Rect("profile_2", report, {0, 0.5f}, {372, 0}, {30, 38}), {1, 1, 1, 1},
      "Sprites/Shapes/Figure");
  // Takes what is left from 396 on: 70 units in the meeting's row of 470, 100 in the lobby's row
  // of 500. A row of 400 or less would leave it no width.
  Txt(Rect("text_2", report, {0, 0.5f}, {396 + (width - 400) / 2, 0}, {width - 400, 40}), "", 17,
      TextAnchor::MiddleLeft, kNavy);
  auto* discuss = Stretch("letsDiscuss", row);
  Img(Stretch("band", discuss, 12), {0.85f, 0.2f, 0.2f, 1});
  Txt(Stretch("text", discuss), "LET'S DISCUSS!", 26, TextAnchor::MiddleCenter);
  auto* end = Stretch("endofSession", row);
  Img(Stretch("band", end, 12), {0.25f, 0.3f, 0.45f, 1});
  Txt(Stretch("text", end), "VOTING HAS ENDED", 24, TextAnchor::MiddleCenter);
  Bubble(row, "playerChat", true);
  Bubble(row, "otherPlayerChat", false);
  // The template itself is never meant to be seen, so the row is switched off as a whole while its
  // parts stay active.
  row->SetActive(false);
  return row;
}

// A chat list with its input and send button inside `panel`; returns the list.
DynamicChatScroll* ChatList(GameObject* panel, Vector2 size,
                            engine::Handle<engine::InputField>& input,
                            engine::Handle<engine::Button>& send) {
  // The 80 units are 10 above the list and 70 below it for the input line: a panel of 670 gets a
  // list of 590.
  const float listHeight = size.y - 80;
  auto* view =
      Rect("Scroll", panel, {0.5f, 1}, {0, -10 - listHeight / 2}, {size.x - 20, listHeight});
  Img(view, {0.78f, 0.83f, 0.92f, 1}, "Sprites/Shapes/Rect", true);
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  auto* contentGo = GameObject::Create("Content", view->GetTransform());
  auto* content = contentGo->AddComponent<engine::RectTransform>();
  // Anchored across the top edge with the pivot at the top, so the content grows downwards as its
  // height rises from zero.
  content->anchorMin = {0, 1};
  content->anchorMax = {1, 1};
  content->pivot = {0.5f, 1};
  content->sizeDelta = {0, 0};
  scroll->content = content;
  auto* list = view->AddComponent<DynamicChatScroll>();
  list->m_Content = content;
  list->m_ScrollRect = scroll;
  list->m_PrefabWidth = size.x - 20;
  list->m_VisibleHeight = listHeight;
  // A child of the view rather than of the content, so it does not count among the list's rows.
  // Its width has to match m_PrefabWidth above.
  list->m_Prefab = RowTemplate(view, size.x - 20);
  // In a panel of 490 the box covers 10 to 360 and the button 370 to 480, so the gaps and the
  // right margin are 10 as well.
  input = Input("ChatText", panel, {0, 0}, {10 + (size.x - 140) / 2, 35}, {size.x - 140, 50},
                "Type here, Enter sends", 20);
  send = Btn("ChatButton", panel, {1, 0}, {-65, 35}, {110, 50}, "SEND", {0.2f, 0.55f, 0.3f, 1}, 22);
  return list;
}

// The badges for dead, left, voted, report and push, and the confirm buttons, all start hidden; a
// fresh card shows only its figure, background and an empty name.
GameObject* Card(GameObject* parent) {
  auto* card = Rect("Card0", parent, {0.5f, 1}, {-160, -50}, {304, 84});
  Img(card, {0.2f, 0.24f, 0.36f, 1});
  auto* white = Rect("white_bg", card, {0, 0.5f}, {42, 0}, {66, 66});
  Img(white, {0.92f, 0.94f, 0.98f, 1}, "Sprites/Shapes/Circle");
  // The dead, left and voted marks are children of the figure, so they move and hide together with
  // it.
  auto* dp = Rect("profile_dp", white, {0.5f, 0.5f}, {0, 0}, {44, 56});
  Img(dp, {1, 1, 1, 1}, "Sprites/Shapes/Figure");
  auto* dead = Rect("dead", dp, {0.5f, 0.5f}, {0, 0}, {60, 60});
  Txt(dead, "X", 54, TextAnchor::MiddleCenter, {0.9f, 0.1f, 0.1f, 1});
  dead->SetActive(false);
  auto* left = Rect("left_profile", dp, {0.5f, 0.5f}, {0, 0}, {66, 26});
  Img(left, {0.15f, 0.15f, 0.18f, 0.85f});
  Txt(Stretch("Text", left), "LEFT", 16);
  left->SetActive(false);
  auto* voted = Rect("voted", dp, {0.5f, 0}, {0, -2}, {62, 22});
  Img(voted, {0.04f, 0.67f, 0.14f, 1});
  Txt(Stretch("Text", voted), "Voted", 15);
  voted->SetActive(false);
  Txt(Rect("name", card, {0, 1}, {84 + 100, -24}, {200, 30}), "", 22, TextAnchor::MiddleLeft);
  auto* report = Rect("report", card, {1, 1}, {-22, -22}, {28, 28});
  Img(report, {0.95f, 0.8f, 0.2f, 1}, "Sprites/Shapes/Triangle");
  report->SetActive(false);
  // Shares the corner square of the report triangle, so the two overlap on a card that shows both.
  auto* push = Rect("push_btn", card, {1, 1}, {-22, -22}, {28, 28});
  Img(push, {0.9f, 0.15f, 0.15f, 1}, "Sprites/Shapes/Circle");
  push->SetActive(false);
  // An almost transparent image over the whole card makes it clickable anywhere. It is created
  // before the OK and X buttons, which overlap it.
  auto* click = Stretch("profile_btn", card);
  Img(click, {1, 1, 1, 0.01f}, "Sprites/Shapes/Rect", true);
  click->AddComponent<engine::Button>();
  auto* selected = Rect("selected", card, {1, 0.5f}, {-70, 8}, {124, 56});
  Btn("yes_btn", selected, {0, 0.5f}, {30, 0}, {52, 52}, "OK", {0.2f, 0.6f, 0.3f, 1}, 20,
      "Sprites/Shapes/Circle");
  Btn("no_btn", selected, {1, 0.5f}, {-30, 0}, {52, 52}, "X", {0.75f, 0.2f, 0.2f, 1}, 24,
      "Sprites/Shapes/Circle");
  selected->SetActive(false);
  // An empty strip, as high as one vote chip (24), from 84 to 294 in a card of 304.
  Rect("vote_result", card, {0, 0}, {84 + 105, 14}, {210, 24});
  return card;
}

}  // namespace

MeetingViews BuildMeetingViews(Game::BannerUI* banner) {
  auto* canvas = GameObject::Create("MeetingCanvas");
  canvas->AddComponent<engine::RectTransform>();
  canvas->AddComponent<engine::Canvas>()->sortingOrder = kCanvasOrder;
  auto* root = Stretch("Meetings", canvas);
  // Sits on the root rather than on the meeting screen, so hiding that screen does not switch the
  // component off.
  auto* chat = root->AddComponent<ChatSystemUI>();
  chat->m_Banner = banner;

  // The meeting screen.
  auto* base = Stretch("MeetingScreen", root);
  base->AddComponent<engine::NavGroup>();  // the keys move between the cards, skip and chat
  // Dims the whole screen and takes the pointer, so clicks beside the panel do not reach what lies
  // behind.
  Img(base, {0.02f, 0.03f, 0.08f, 0.75f}, "Sprites/Shapes/Rect", true);
  auto* panel = Rect("Panel", base, {0.5f, 0.5f}, {0, 0}, {1240, 690});
  Img(panel, kPanel);
  Txt(Rect("Title", panel, {0, 1}, {340, -30}, {640, 44}), "Who is the SKARVEL?", 32,
      TextAnchor::MiddleCenter, kNavy);
  // Spans 15 to 665 of the panel's 1240 units; the chat panel starts at 740.
  auto* cards = Rect("Cards", panel, {0, 1}, {340, -330}, {650, 500});
  chat->m_Profile = Card(cards);
  // The model for a vote chip, kept hidden under the screen and outside the cards.
  auto* chip = Rect("Chip", base, {0, 0.5f}, {0, 0}, {24, 24});
  Img(chip, {1, 1, 1, 1}, "Sprites/Shapes/Circle");
  Img(Rect("profile", chip, {0.5f, 0.5f}, {0, 0}, {14, 18}), {1, 1, 1, 1}, "Sprites/Shapes/Figure");
  chip->SetActive(false);
  chat->profile_bg = chip;

  auto* timer = Rect("Timer", panel, {0, 0}, {530, 50}, {300, 60});
  // Right-aligned against the left-aligned seconds, so the caption stays put when the number
  // changes its width.
  Txt(Rect("Text", timer, {0, 0.5f}, {95, 0}, {190, 40}), "Voting Starts in", 22,
      TextAnchor::MiddleRight, kNavy);
  Txt(Rect("secs", timer, {1, 0.5f}, {-50, 0}, {100, 40}), "", 26, TextAnchor::MiddleLeft,
      {0.85f, 0.1f, 0.1f, 1});
  chat->m_Timer = timer;
  auto* skip = Btn("SkipButton", panel, {0, 0}, {110, 50}, {180, 56}, "SKIP VOTE",
                   {0.3f, 0.35f, 0.5f, 1}, 22);
  // A child of the skip button, 12 units above its top edge. No handler is attached here, so its
  // OK and X do nothing until one is added.
  auto* tip = Rect("tip", skip->gameObject(), {0.5f, 1}, {0, 40}, {124, 56});
  Btn("yes_btn", tip, {0, 0.5f}, {30, 0}, {52, 52}, "OK", {0.2f, 0.6f, 0.3f, 1}, 20,
      "Sprites/Shapes/Circle");
  Btn("no_btn", tip, {1, 0.5f}, {-30, 0}, {52, 52}, "X", {0.75f, 0.2f, 0.2f, 1}, 24,
      "Sprites/Shapes/Circle");
  tip->SetActive(false);
  chat->m_SkipButton = skip->gameObject();
  auto* skipRow = Rect("SkipRow", panel, {0, 0}, {340, 110}, {640, 30});
  Txt(Rect("Caption", skipRow, {0, 0.5f}, {60, 0}, {120, 30}), "Skipped:", 20,
      TextAnchor::MiddleLeft, kNavy);
  Rect("vote_result", skipRow, {0, 0.5f}, {130 + 250, 0}, {500, 24});
  chat->m_SkipBg = skipRow;

  auto* chatPanel = Rect("Chat", panel, {1, 0.5f}, {-255, 0}, {490, 670});
  Img(chatPanel, kDark);
  // The size must repeat the panel's, since the list works out its layout from it. The call also
  // fills the two handles with the input and the send button.
  chat->m_ScrollContent = ChatList(chatPanel, {490, 670}, chat->ChatText, chat->ChatButton);

  // Neither the band nor its text takes raycasts, so the controls beneath stay usable while it
  // shows.
  auto* overlay = Rect("Overlay", base, {0.5f, 0.5f}, {0, 0}, {1280, 140});
  Img(overlay, {0, 0, 0, 0.6f}, "Sprites/Shapes/Rect");
  chat->m_OverlayText = Txt(Rect("Text", overlay, {0.5f, 0.5f}, {0, 0}, {1200, 120}), "", 64,
                            TextAnchor::MiddleCenter, {1, 1, 1, 1});
  overlay->SetActive(false);
  chat->m_Overlay = overlay;
  chat->m_Base = base;
  base->SetActive(false);

  // The lobby chat panel (the chat button's), hidden by scale so its list stays alive.
  auto* lobby = Rect("LobbyChat", root, {0, 0.5f}, {300, 0}, {520, 600});
  Img(lobby, kDark, "Sprites/Shapes/RoundedRect", true);
  auto* close = Btn("Close", lobby, {1, 1}, {-24, 24}, {44, 44}, "X", {0.75f, 0.2f, 0.2f, 1}, 24,
                    "Sprites/Shapes/Circle");
  // The handlers keep a handle and look it up at each call, so a click that comes after the
  // component is gone does nothing.
  const engine::Handle<ChatSystemUI> self(chat);
  close->onClick.Add([self] {
    if (ChatSystemUI* ui = self.Get()) ui->HideLobbyChat();
  });
  chat->_LobbyScrollContent =
      ChatList(lobby, {520, 600}, chat->LobbyChatText, chat->LobbyChatButton);
  chat->_LobbyChat = lobby;
  // The keys start on the text box; Escape closes the panel as its X does.
  auto* keys = lobby->AddComponent<engine::NavGroup>();
  // Has to follow the ChatList call above, which fills LobbyChatText.
  keys->firstFocus = chat->LobbyChatText.Get();
  keys->onBack.Add([self] {
    if (ChatSystemUI* ui = self.Get()) ui->HideLobbyChat();
  });

  // The emergency popup.
  // Its component sits on an object that stays active, so the countdown runs while it is hidden.
  auto* host = Stretch("Emergency", root);
  auto* emergency = host->AddComponent<EmergencyMeetingUI>();
  auto* popup = Rect("EmergencyPopup", host, {0.5f, 0.5f}, {0, 0}, {640, 420});
  Img(popup, {0.85f, 0.88f, 0.95f, 1}, "Sprites/Shapes/RoundedRect", true);
  auto* labelRow = Rect("Label", popup, {0.5f, 1}, {0, -50}, {600, 70});
  // Markup is on because the sabotage notice carries colour tags.
  emergency->m_Text = Txt(Stretch("Text", labelRow), "", 24, TextAnchor::MiddleCenter, kNavy, true);
  auto* push = Btn("PushButton", popup, {0.5f, 0.5f}, {0, -40}, {210, 210}, "EMERGENCY",
                   {0.9f, 0.12f, 0.12f, 1}, 26, "Sprites/Shapes/Circle");
  // This is the button's image, not the Button component, so the field can change the look but not
  // the click.
  emergency->_pushBtn = push->GetComponent<engine::Image>();
  const engine::Handle<EmergencyMeetingUI> popupHandle(emergency);
  push->onClick.Add([popupHandle] {
    if (EmergencyMeetingUI* p = popupHandle.Get()) p->EmergencyMeetingButtonPressed();
  });
  auto* popupClose = Btn("Close", popup, {1, 1}, {-28, -28}, {44, 44}, "X", {0.75f, 0.2f, 0.2f, 1},
                         24, "Sprites/Shapes/Circle");
  popupClose->onClick.Add([popupHandle] {
    if (EmergencyMeetingUI* p = popupHandle.Get()) p->HideEmergencyPopup();
  });
  emergency->m_BaseGO = popup;
  popup->SetActive(false);
  chat->m_EmergencyUI = emergency;

  // The ejection scene.
  auto* eject = Stretch("EjectionUI", root);
  Img(eject, {0.01f, 0.01f, 0.04f, 1}, "Sprites/Shapes/Rect", true);
  // Scatters the stars by remainders instead of random numbers, so the sky is the same each time.
  // Star 3 gets x = 1461 % 1260 - 630 = -429 and y = 633 % 700 - 350 = 283.
  for (int i = 0; i < 24; ++i) {
    const float x = static_cast<float>((i * 487) % 1260) - 630;
    const float y = static_cast<float>((i * 211) % 700) - 350;
    Img(Rect("Star" + std::to_string(i), eject, {0.5f, 0.5f}, {x, y}, {4, 4}), {1, 1, 1, 0.7f},
        "Sprites/Shapes/Circle");
  }
  auto* ejection = eject->AddComponent<EjectionUI>();
  // Starts at the far left, with its right edge at -645, beyond the leftmost star position of
  // -630.
  ejection->m_CharacterSprite = Img(Rect("Character", eject, {0.5f, 0.5f}, {-700, 40}, {110, 144}),
                                    {1, 1, 1, 1}, "Sprites/Shapes/Figure");
  // Markup is on for the colour tag in the ejection message; the player's name in it is escaped
  // beforehand.
  ejection->_message = Txt(Rect("Message", eject, {0.5f, 0.5f}, {0, -110}, {1200, 60}), "", 40,
                           TextAnchor::MiddleCenter, {1, 1, 1, 1}, true);
  ejection->m_ImposterRemainText = Txt(Rect("Remain", eject, {0.5f, 0.5f}, {0, -170}, {800, 44}),
                                       "", 28, TextAnchor::MiddleCenter, {0.8f, 0.82f, 0.9f, 1});
  ejection->m_ImposterSound = Game::SoundClips::kEject;
  ejection->m_CrewSound = Game::SoundClips::kEject;
  chat->m_EjectionUI = ejection;
  // Unlike the emergency popup, this component sits on the object that is hidden, so it rests
  // until the scene is activated.
  eject->SetActive(false);
  // The order must follow the fields of MeetingViews. The pointers are plain references and own
  // nothing.
  return {chat, emergency, ejection};
}

}  // namespace meetings

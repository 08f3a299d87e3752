/*
 * Shows a long list of chat messages through a small pool of reused row objects. Adding a message
 * stores it, extends a running sum of heights and scrolls to the bottom; as the list scrolls,
 * Update moves rows from one end of the visible window to the other. Message e belongs in row e %
 * m_ChildCount, and filling, scrolling and pool growth all rely on that mapping. The height sums
 * turn a scroll position into a message number and a message number into a position, so they have
 * to stay in step with m_ChatData.
 */
#include "meetings/DynamicChatScroll.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "match/Constants.h"

namespace meetings {

namespace {

engine::GameObject* Part(engine::GameObject& row, std::string_view path) { return row.Find(path); }

// Prefab parts are looked up by path, and a path that isn't found is skipped, so a row without
// some variant still works with the parts it has.
void Show(engine::GameObject& row, std::string_view path, bool show) {
  if (engine::GameObject* go = Part(row, path)) go->SetActive(show);
}

void Tint(engine::GameObject& row, std::string_view path, int colorIndex) {
  engine::GameObject* go = Part(row, path);
  if (go == nullptr) return;
  if (auto* image = go->GetComponent<engine::Image>()) {
    image->color = Game::Constants::CharacterColor(colorIndex);
  }
}

engine::Text* Label(engine::GameObject& row, std::string_view path) {
  engine::GameObject* go = Part(row, path);
  return go != nullptr ? go->GetComponent<engine::Text>() : nullptr;
}

void SetLabel(engine::GameObject& row, std::string_view path, const std::string& text) {
  if (engine::Text* label = Label(row, path)) {
    label->supportRichText = false;  // players' names and messages, shown as typed
    label->SetText(text);
  }
}

// Height of a message bubble for a label holding the text: the text's height wrapped to the
// bubble's line width, plus the name line and margins. (Its one-line width in bubble lines
// times the line height undercounts lines that wrap early at a word.)
float BubbleHeight(engine::Text& label, float minimum) {
  // The sum comes to 0.9t + 38: a text 100 high gives a bubble of 128. For short texts the minimum
  // wins.
  const float t = label.preferredHeight(DynamicChatScroll::kBubbleLineWidth);
  return std::max(minimum, t + 38.0f - 0.1f * t);
}

}  // namespace

engine::Text* DynamicChatScroll::MeasureLabel() {
  engine::GameObject* prefab = m_Prefab.Get();
  return prefab != nullptr ? Label(*prefab, "playerChat/expand/bg/chat") : nullptr;
}

// Measures by writing the text into the prefab's own label, so no row has to exist yet. Rich text
// is turned off first, as SetLabel does for rows, so that tags count at the width they are shown
// with. Without a label the height falls back to m_PrefabHeight.
float DynamicChatScroll::GetHeightForPlayerChat(const std::string& text) {
  engine::Text* label = MeasureLabel();
  if (label == nullptr) return static_cast<float>(m_PrefabHeight);
  label->supportRichText = false;
  label->SetText(text);
  return BubbleHeight(*label, static_cast<float>(m_PrefabHeight));
}

float DynamicChatScroll::ElementHeight(const ChatElement& chat) {
  return IsPlayerMessage(chat.prefabType) ? GetHeightForPlayerChat(chat.text2) : kNoticeHeight;
}

// A positive m_VisibleHeight overrides the scroll view's own rectangle; with neither, the height
// is 0.
float DynamicChatScroll::VisibleHeight() const {
  if (m_VisibleHeight > 0) return m_VisibleHeight;
  const engine::ScrollRect* scroll = m_ScrollRect.Get();
  const auto* rt = scroll != nullptr ? scroll->GetComponent<engine::RectTransform>() : nullptr;
  return rt != nullptr ? rt->rect().h : 0.0f;
}

// Finds the first message whose bottom edge is at or below the scroll offset. With sums {60, 120,
// 240}, an offset of 60 gives message 0 and 61 gives message 1. An offset past the last sum gives
// the message count, which Update rejects. With fewer than two sums it divides by the prefab
// height instead.
int DynamicChatScroll::FirstShown() const {
  const engine::RectTransform* content = m_Content.Get();
  const float at = content != nullptr ? content->anchoredPosition.y : 0.0f;
  if (m_HeightIndex.size() >= 2) {
    return static_cast<int>(std::lower_bound(m_HeightIndex.begin(), m_HeightIndex.end(), at) -
                            m_HeightIndex.begin());
  }
  return m_PrefabHeight > 0 ? static_cast<int>(at) / m_PrefabHeight : 0;
}

// Rows needed to cover the view: two more than fit whole, for messages cut off at the top and
// bottom edges, but no more than there are messages. A view of 500 with rows of 100 gives 7, or 3
// if only three messages exist.
int DynamicChatScroll::PoolSize() const {
  const int fit = m_PrefabHeight > 0 ? static_cast<int>(VisibleHeight()) / m_PrefabHeight + 2 : 2;
  return std::min(fit, static_cast<int>(m_ChatData.size()));
}

// Needs the height sums up to the previous element. Rows hang from the top centre of the content
// with a centred pivot, so y is negative: a row 80 high that starts at 120 sits at -160.
void DynamicChatScroll::Place(engine::GameObject& row, std::size_t element, float height) {
  auto* rt = row.GetComponent<engine::RectTransform>();
  if (rt == nullptr) return;
  const float top = element == 0 ? 0.0f : m_HeightIndex[element - 1];
  rt->anchorMin = rt->anchorMax = {0.5f, 1.0f};
  rt->pivot = {0.5f, 0.5f};
  rt->anchoredPosition = {0.0f, -(top + height / 2)};
  rt->sizeDelta = {m_PrefabWidth, height};
}

void DynamicChatScroll::Fill(std::size_t row, std::size_t element) {
  engine::GameObject* go = m_ChatList[row].Get();
  if (go == nullptr || element >= m_ChatData.size()) return;
  const float height = InitializeChat(*go, m_ChatData[element]);
  Place(*go, element, height);
  rowElement_[row] = static_cast<int>(element);
}

engine::GameObject* DynamicChatScroll::MakeRow() {
  engine::GameObject* prefab = m_Prefab.Get();
  engine::RectTransform* content = m_Content.Get();
  if (prefab == nullptr || content == nullptr) return nullptr;
  engine::GameObject* row = engine::GameObject::Instantiate(*prefab, content->transform());
  row->SetName("Row" + std::to_string(m_ChatList.size()));
  row->SetActive(true);
  m_ChatList.emplace_back(row);
  // Grows together with m_ChatList so that both share row numbers; -1 means no message has been
  // put in the row yet.
  rowElement_.push_back(-1);
  return row;
}

void DynamicChatScroll::ScrollTo(float pixels) {
  if (engine::RectTransform* content = m_Content.Get()) {
    // The range is 0 when the content is shorter than the view. Content of 800 in a view of 500
    // scrolls from 0 to 300, so ScrollToBottom can pass the full 800 and land on 300.
    const float range = std::max(0.0f, TotalHeight() - VisibleHeight());
    content->anchoredPosition.y = std::clamp(pixels, 0.0f, range);
  }
}

void DynamicChatScroll::ScrollToBottom() {
  ScrollTo(TotalHeight());
  if (engine::RectTransform* content = m_Content.Get()) content->anchoredPosition.x = 0;
}

void DynamicChatScroll::AddChatSytem(const ChatElement& chat) {
  // At the limit the oldest half is dropped in one go, which makes the costly rebuild rare.
  // Message numbers shift, so the sums and the row mapping have to be made anew before the new
  // message is added.
  if (m_ChatData.size() >= kMaxElements) {
    m_ChatData.erase(m_ChatData.begin(), m_ChatData.begin() + kMaxElements / 2);
    Rebuild();
  }
  m_ChatData.push_back(chat);
  const float height = ElementHeight(m_ChatData.back());
  m_HeightIndex.push_back(TotalHeight() + height);
  if (engine::RectTransform* content = m_Content.Get()) content->sizeDelta.y = TotalHeight();
  // Taken before the scroll to the bottom, so this is the window the rows currently cover. With a
  // pool of 7 and first 10, message 16 goes straight into row 2, while message 17 is left to
  // Update once the scroll has moved.
  const int first = FirstShown();
  m_ChildCount = PoolSize();
  const int index = static_cast<int>(m_ChatData.size()) - 1;
  if (index - first < m_ChildCount && m_ChildCount > 0) {
    std::size_t row = static_cast<std::size_t>(index % m_ChildCount);
    if (static_cast<int>(m_ChatList.size()) < m_ChildCount) {
      if (MakeRow() == nullptr) return;
      row = m_ChatList.size() - 1;
    }
    Fill(row, static_cast<std::size_t>(index));
  }
  ScrollToBottom();
}

// Recomputes the height sums from m_ChatData and replaces the rows. The sums and the content
// height come first because scrolling and placing rows read them. The view ends at the bottom,
// since OnVisible scrolls there.
void DynamicChatScroll::Rebuild() {
  m_HeightIndex.clear();
  float total = 0;
  for (const ChatElement& e : m_ChatData) {
    total += ElementHeight(e);
    m_HeightIndex.push_back(total);
  }
  for (auto& row : m_ChatList) {
    if (row) engine::Object::Destroy(row.Get());
  }
  m_ChatList.clear();
  rowElement_.clear();
  m_CurrentIndex = 0;
  if (engine::RectTransform* content = m_Content.Get()) content->sizeDelta.y = total;
  ScrollTo(0);
  OnVisible();
}

// Does work only when the first shown message has changed since the last fill; an empty pool or an
// index outside the list is ignored.
void DynamicChatScroll::Update() {
  const int a = FirstShown();
  const int n = static_cast<int>(m_ChatData.size());
  if (a < 0 || a == m_CurrentIndex || a >= n || m_ChildCount <= 0) return;
  const int pool = m_ChildCount;
  // The steps below address rows by remainder, so the whole pool has to exist first; OnVisible
  // creates the missing rows and also scrolls to the bottom.
  if (static_cast<int>(m_ChatList.size()) < pool) {
    OnVisible();
    m_CurrentIndex = a;
    return;
  }
  const int d = a - m_CurrentIndex;
  if (d >= pool || -d >= pool) {
    // A jump past a whole pool: only the new window's entries show.
    for (int e = a; e < std::min(a + pool, n); ++e) Fill(static_cast<std::size_t>(e % pool), e);
  } else if (d > 0) {
    // Scrolling down, rows that left the top take the messages entering below. With pool 7, going
    // from 10 to 12 puts messages 17 and 18 into rows 3 and 4, which held 10 and 11.
    for (int k = 0; k < d; ++k) {
      const int element = pool + m_CurrentIndex + k;
      if (element < n) Fill(static_cast<std::size_t>((m_CurrentIndex + k) % pool), element);
    }
  } else {
    // Scrolling up is the mirror case: going from 10 to 8 puts messages 9 and 8 into rows 2 and 1,
    // which held 16 and 15.
    for (int k = 0; k < -d; ++k) {
      const int element = m_CurrentIndex - 1 - k;
      if (element >= 0) Fill(static_cast<std::size_t>(element % pool), element);
    }
  }
  m_CurrentIndex = a;
}

// Scrolls to the end and fills the pool with the newest messages, creating rows as needed. With 20
// messages and a pool of 7 it fills 13 to 19, and message 13 belongs in row 6, so the first pass
// already creates all seven rows.
void DynamicChatScroll::OnVisible() {
  ScrollToBottom();
  // An empty list would give a pool of 0, and the loop below takes remainders by the pool size.
  if (m_ChatData.empty()) return;
  m_ChildCount = PoolSize();
  const int n = static_cast<int>(m_ChatData.size());
  const int first = n > m_ChildCount ? n - m_ChildCount : 0;
  for (int e = first; e < first + m_ChildCount; ++e) {
    const std::size_t row = static_cast<std::size_t>(e % m_ChildCount);
    while (m_ChatList.size() <= row) {
      if (MakeRow() == nullptr) return;
    }
    Fill(row, static_cast<std::size_t>(e));
  }
  m_CurrentIndex = FirstShown();
}

// Empties the chat and destroys its rows. The zero m_ChildCount keeps Update idle until a message
// is added.
void DynamicChatScroll::NewChatSytem() {
  m_ChatData.clear();
  m_HeightIndex.clear();
  for (auto& row : m_ChatList) {
    if (row) engine::Object::Destroy(row.Get());
  }
  m_ChatList.clear();
  rowElement_.clear();
  m_ChildCount = 0;
  m_CurrentIndex = 0;
  if (engine::RectTransform* content = m_Content.Get()) {
    content->sizeDelta.y = 0;
    content->anchoredPosition.y = 0;
  }
}

// Fills a row for one message and returns the height Fill places it with. Rows are reused across
// kinds, so each variant is switched on or off explicitly; otherwise the previous message's
// variant would stay visible.
float DynamicChatScroll::InitializeChat(engine::GameObject& row, const ChatElement& chat) {
  const PrefabType kind = chat.prefabType;
  Show(row, "notification", kind == PrefabType::notification);
  Show(row, "notificationReport", kind == PrefabType::notificationreport);
  Show(row, "playerChat", kind == PrefabType::playerChat || kind == PrefabType::playerGhostChat);
  Show(row, "otherPlayerChat", kind == PrefabType::otherChat || kind == PrefabType::otherGhostChat);
  Show(row, "letsDiscuss", kind == PrefabType::letsDiscuss);
  Show(row, "endofSession", kind == PrefabType::endofSession);
  const float minimum = static_cast<float>(m_PrefabHeight);
  if (IsPlayerMessage(kind)) {
    const bool own = kind == PrefabType::playerChat || kind == PrefabType::playerGhostChat;
    const bool ghost = kind == PrefabType::playerGhostChat || kind == PrefabType::otherGhostChat;
    const std::string base = own ? "playerChat/" : "otherPlayerChat/";
    Show(row, base + "ghost", ghost);
    Show(row, base + "profile", !ghost);
    Tint(row, base + "ghost", chat.color);
    Tint(row, base + "profile", chat.color);
    SetLabel(row, base + "expand/bg/name", chat.text1);
    SetLabel(row, base + "expand/bg/chat", chat.text2);
    engine::Text* label = Label(row, base + "expand/bg/chat");
    return label != nullptr ? BubbleHeight(*label, minimum) : minimum;
  }
  const engine::Color textColor =
      chat.textColor.a != 0 ? chat.textColor : Game::Constants::ChatDefaultColor;
  if (kind == PrefabType::notification) {
    Tint(row, "notification/profile", chat.color);
    SetLabel(row, "notification/text", chat.text1);
    if (engine::Text* t = Label(row, "notification/text")) t->color = textColor;
  } else if (kind == PrefabType::notificationreport) {
    Tint(row, "notificationReport/profile_1", chat.color);
    SetLabel(row, "notificationReport/text_1", chat.text1);
    Tint(row, "notificationReport/profile_2", chat.color2);
    SetLabel(row, "notificationReport/text_2", chat.text2);
    if (engine::Text* t = Label(row, "notificationReport/text_1")) {
      t->wrap = false;
      if (chat.textColor.a != 0) t->color = chat.textColor;
    }
  }
  return minimum;
}

}  // namespace meetings

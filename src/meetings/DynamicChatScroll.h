#pragma once

#include <cstddef>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "meetings/MeetingRules.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine

namespace meetings {

// A chat list that keeps only the rows that fit in its window plus two and fills them again with
// other entries as the list scrolls. Entry heights are kept as running totals, so the first
// entry shown and every row's place are found without walking the list: adding an entry and a
// frame of scrolling cost the same with ten or ten thousand entries.
//
// Scene contract: `m_Prefab` is an inactive row with the parts "notification" ("text",
// "profile"), "notificationReport" ("text_1", "profile_1", "text_2", "profile_2"),
// "letsDiscuss", "endofSession", "playerChat" and "otherPlayerChat" (each with "profile",
// "ghost" and "expand/bg/name", "expand/bg/chat"). Every text is shown as written.
class DynamicChatScroll final : public engine::Component {
 public:
  // Width one line of a message bubble holds, and the height a bubble adds to its text.
  static constexpr float kBubbleLineWidth = 161.0f;
  static constexpr float kNoticeHeight = 75.0f;
  // Most entries kept; past it the oldest half is dropped (the server lets each player send
  // one message per 3 s, so this is hours of talk).
  static constexpr std::size_t kMaxElements = 20000;

  engine::Handle<engine::GameObject> m_Prefab;
  engine::Handle<engine::RectTransform> m_Content;
  engine::Handle<engine::ScrollRect> m_ScrollRect;
  int m_PrefabHeight = 79;
  float m_PrefabWidth = 0;    // the content's width
  float m_VisibleHeight = 0;  // the window's height

  DynamicChatScroll() = default;
  DynamicChatScroll(const DynamicChatScroll&) = delete;
  DynamicChatScroll& operator=(const DynamicChatScroll&) = delete;

  void AddChatSytem(const ChatElement& chat);
  void NewChatSytem();
  void OnVisible();
  void Update() override;

  float GetHeightForPlayerChat(const std::string& text);
  float ElementHeight(const ChatElement& chat);

  std::size_t NumElements() const { return m_ChatData.size(); }
  const ChatElement& Element(std::size_t i) const { return m_ChatData[i]; }
  const std::vector<ChatElement>& Elements() const { return m_ChatData; }
  std::size_t RowCount() const { return m_ChatList.size(); }
  engine::GameObject* Row(std::size_t i) const { return m_ChatList[i].Get(); }
  // The entry a row shows now, or -1.
  int RowElement(std::size_t row) const { return row < rowElement_.size() ? rowElement_[row] : -1; }
  float TotalHeight() const { return m_HeightIndex.empty() ? 0.0f : m_HeightIndex.back(); }
  const std::vector<float>& HeightIndex() const { return m_HeightIndex; }
  int CurrentIndex() const { return m_CurrentIndex; }
  // Scrolls so that the content's top is `pixels` above the window's top.
  void ScrollTo(float pixels);

  // Fills one row with an entry and returns its height.
  float InitializeChat(engine::GameObject& row, const ChatElement& chat);

 private:
  int FirstShown() const;
  int PoolSize() const;
  float VisibleHeight() const;
  void Place(engine::GameObject& row, std::size_t element, float height);
  void Fill(std::size_t row, std::size_t element);
  engine::GameObject* MakeRow();
  void ScrollToBottom();
  void Rebuild();
  engine::Text* MeasureLabel();

  std::vector<ChatElement> m_ChatData;
  std::vector<float> m_HeightIndex;
  std::vector<engine::Handle<engine::GameObject>> m_ChatList;
  std::vector<int> rowElement_;
  int m_ChildCount = 0;
  int m_CurrentIndex = 0;
};

}  // namespace meetings

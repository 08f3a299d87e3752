/*
 * Runs a one-line text field: focus, typing, caret and the events for its listeners. Typed text
 * and Backspace both go through SetText, which filters, limits, displays and then announces the
 * change. Clicks and code ask the presentation's UI for the focus, or call the focus handlers
 * directly when there is none. The status records how editing ended and must be set before the
 * focus is given up.
 */
#include "engine/ui/InputField.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/gfx/Presentation.h"
#include "engine/input/InputPump.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// Counts the bytes that don't continue a UTF-8 sequence, so the two bytes of "é" (C3 A9) count
// once.
std::size_t InputField::CodePoints(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Cuts just before the lead byte of character n + 1, so no character is split.
std::string InputField::Truncate(std::string_view s, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == n) return std::string(s.substr(0, i));
      ++count;
    }
  }
  return std::string(s);
}

void InputField::SetText(std::string text) {
  // Control characters (newlines, escapes) never enter a one-line field.
  std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  if (characterLimit > 0) text = Truncate(text, static_cast<std::size_t>(characterLimit));
  // Compared after filtering and cutting, so input that changes nothing raises no event.
  if (text == text_) return;
  text_ = std::move(text);
  caretClock_ = 0;  // the caret shows at once after every edit
  // The display is brought up to date before listeners run, as they may call SetText themselves.
  Refresh();
  onValueChanged.Invoke(text_);
}

void InputField::Refresh() {
  if (Text* t = textComponent.Get()) {
    t->supportRichText = false;
    t->SetText(text_);
  }
  if (Graphic* p = placeholder.Get()) p->gameObject()->SetActive(text_.empty() && !focused_);
  PlaceCaret();
}

// Calls must alternate: a second `true` in a row would save the focus colour as the frame's own.
// OnFocus and OnFocusLost check `focused_` to ensure this.
void InputField::ShowFocus(bool on) {
  if (Graphic* f = focusFrame.Get()) {
    if (on) {
      frameColor_ = f->color;
      f->color = focusColor;
    } else {
      f->color = frameColor_;
    }
  }
  caretClock_ = 0;
  Refresh();
}

void InputField::PlaceCaret() {
  Graphic* c = caret.Get();
  if (c == nullptr) return;
  // Lit in the first half of each period, so resetting the clock to 0 shows the caret.
  const bool lit = focused_ && std::fmod(caretClock_, 2 * kCaretBlinkSeconds) < kCaretBlinkSeconds;
  c->gameObject()->SetActive(lit);
  Text* t = textComponent.Get();
  auto* bar = c->gameObject()->GetComponent<RectTransform>();
  if (!lit || t == nullptr || bar == nullptr) return;
  // Just after the last character, on the text's own alignment; the text's rectangle is the
  // one of the latest layout, relative to the caret's anchor at the field's centre.
  const auto* box = t->gameObject()->GetComponent<RectTransform>();
  const float boxW = box != nullptr ? box->rect().w : 0;
  const float w = t->preferredWidth();
  // The remainder is the column: 0 left, 1 centre, otherwise right.
  const int col = static_cast<int>(t->alignment) % 3;
  // Measured from the box centre: for a box of 200 and text of 60, the text ends at -40, 30 or
  // 100.
  const float x = col == 0 ? -boxW / 2 + w : col == 1 ? w / 2 : boxW / 2;
  bar->anchorMin = bar->anchorMax = {0.5f, 0.5f};
  bar->anchoredPosition.x = x + 2;
}

void InputField::Update() {
  if (!focused_) return;
  // Wrapping at one full period keeps the value small, so a float doesn't lose precision during
  // long focus.
  caretClock_ = std::fmod(caretClock_ + Time::unscaledDeltaTime(), 2 * kCaretBlinkSeconds);
  PlaceCaret();
}

void InputField::ActivateInputField() {
  if (auto* p = Presentation::Current()) {
    p->ui().SetFocus(this, this);
  } else {
    OnFocus();
  }
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  if (auto* p = Presentation::Current()) {
    p->ui().SetFocus(nullptr, nullptr);
  } else {
    OnFocusLost();
  }
}

void InputField::OnDisable() { DeactivateInputField(); }

void InputField::OnPointerClick(const PointerEvent& e) {
  if (Accepts(e)) ActivateInputField();
}

// May run again while focused; the frame colour and onSelect are then left alone.
void InputField::OnFocus() {
  const bool already = focused_;
  focused_ = true;
  status_ = KeyboardStatus::Visible;
  InputPump::SetTextInput(true);
  if (!already) {
    ShowFocus(true);  // keeps the frame's own colour from the first time
    onSelect.Invoke();
  }
}

void InputField::OnText(std::string_view utf8) {
  if (!focused_) return;
  SetText(text_ + std::string(utf8));
}

void InputField::OnKey(Key key) {
  if (!focused_) return;
  if (key == Key::Backspace && !text_.empty()) {
    // Steps back over continuation bytes to the lead byte, so "aé" (3 bytes) is cut at 1 and
    // leaves "a".
    std::size_t cut = text_.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) --cut;
    SetText(text_.substr(0, cut));
  } else if (key == Key::Backspace) {
    onBackspaceEmpty.Invoke();
  } else if (key == Key::Enter) {
    // Set before the focus goes, because OnFocusLost turns a status that is still Visible into
    // Hidden.
    status_ = KeyboardStatus::Done;
    DeactivateInputField();
    onSubmit.Invoke(text_);
  } else if (key == Key::Escape) {
    status_ = KeyboardStatus::Canceled;
    DeactivateInputField();
  }
}

void InputField::OnFocusLost() {
  if (!focused_) return;
  // Cleared before ShowFocus, whose Refresh reads it to hide the caret and bring back the
  // placeholder of an empty field.
  focused_ = false;
  if (status_ == KeyboardStatus::Visible) status_ = KeyboardStatus::Hidden;
  InputPump::SetTextInput(false);
  ShowFocus(false);
  onEndEdit.Invoke(text_);
}

}  // namespace engine

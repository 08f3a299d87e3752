#pragma once
// An editable line of text. A click gives it the keyboard focus (and shows the on-screen
// keyboard, where there is one); typed text is appended up to characterLimit code points
// (0: no limit); Backspace removes the last code point; Enter, Escape or a click elsewhere
// ends editing and raises onEndEdit with the text, and after Enter onSubmit follows. Taking the
// focus raises onSelect; Backspace with nothing left to remove raises onBackspaceEmpty. The
// shown text goes to textComponent with rich text off, so what the user types is drawn as
// typed; the placeholder shows while it is empty and the field is not being edited. While it
// has the focus the caret blinks after the text and the focus frame takes focusColor.
#include <string>

#include "engine/Signal.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine {

class InputField : public Selectable, public KeyboardHandler {
 public:
  enum class KeyboardStatus { Hidden, Visible, Done, Canceled };

  Signal<const std::string&> onValueChanged;
  Signal<const std::string&> onEndEdit;
  Signal<const std::string&> onSubmit;  // Enter
  Signal<> onSelect;                    // the field takes the focus (a click, or by code)
  Signal<> onBackspaceEmpty;            // Backspace while the field is empty
  Handle<Text> textComponent;
  Handle<Graphic> placeholder;
  Handle<Graphic> caret;       // a thin bar placed after the text; optional
  Handle<Graphic> focusFrame;  // recoloured while focused; optional
  Color focusColor{0.25f, 0.6f, 1.0f, 1};
  int characterLimit = 0;
  // Seconds the caret is shown, then hidden, while the field has the focus.
  static constexpr float kCaretBlinkSeconds = 0.53f;

  InputField() = default;
  InputField(const InputField& o)
      : Selectable(o),
        KeyboardHandler(o),
        textComponent(o.textComponent),
        placeholder(o.placeholder),
        caret(o.caret),
        focusFrame(o.focusFrame),
        focusColor(o.focusColor),
        characterLimit(o.characterLimit),
        text_(o.text_) {}

  const std::string& text() const { return text_; }
  // Sets the text (cut to the limit) and raises onValueChanged when it changed.
  void SetText(std::string text);
  bool isFocused() const { return focused_; }
  // The on-screen keyboard's state: Done after Enter, Canceled after Escape.
  KeyboardStatus touchKeyboardStatus() const { return status_; }

  // Takes or drops the focus by code.
  void ActivateInputField();
  void DeactivateInputField();

  void Start() override { Refresh(); }
  void Update() override;
  void OnCloned(const CloneMap& map) override {
    Selectable::OnCloned(map);
    textComponent = map.Remap(textComponent);
    placeholder = map.Remap(placeholder);
    caret = map.Remap(caret);
    focusFrame = map.Remap(focusFrame);
  }
  void OnDisable() override;
  void OnPointerClick(const PointerEvent& e) override;
  void OnFocus() override;
  void OnText(std::string_view utf8) override;
  void OnKey(Key key) override;
  void OnFocusLost() override;

  // Code points in a UTF-8 string, and the string cut to at most n code points.
  static std::size_t CodePoints(std::string_view s);
  static std::string Truncate(std::string_view s, std::size_t n);

 private:
  void Refresh();
  void ShowFocus(bool on);
  void PlaceCaret();
  std::string text_;
  bool focused_ = false;
  float caretClock_ = 0;  // seconds since the caret last came on
  Color frameColor_;      // the focus frame's own colour, kept while focused
  KeyboardStatus status_ = KeyboardStatus::Hidden;
};

}  // namespace engine

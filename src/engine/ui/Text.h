#pragma once
// A label: UTF-8 text with colour tags (unless supportRichText is off), a font size in pixels,
// alignment in its rectangle, word wrap or overflow, and fallback fonts. The layout and the
// glyph textures are cached until the text, size, colour or width changes.
//
// The program's text scale (SetTextScale: the player's 100, 125 or 150 %) enlarges every label
// it draws, but never past its rectangle: a label whose scaled text would not fit is drawn at
// the largest size between its own and the scaled one that fits, so a larger scale cannot make
// labels overlap what is beside them.
//
// Text from other players must go through RichText::Escape (or a label with rich text off) so
// that markup in it is shown as written.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/Renderer.h"
#include "engine/text/Font.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/Graphic.h"

namespace engine {

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

class Text : public Graphic {
 public:
  Text();
  Text(const Text& other);
  ~Text() override;

  const std::string& text() const { return text_; }
  void SetText(std::string text);
  int fontSize() const { return fontSize_; }
  void SetFontSize(int px);
  // The pixel size it was last laid out at: fontSize() under the text scale, fitted to its rect.
  int drawnFontSize() const { return drawnSize_ > 0 ? drawnSize_ : fontSize_; }

  // The text scale of every label (1 = as designed); clamped to 0.5 .. 3.
  static void SetTextScale(float scale);
  static float TextScale();
  // A font with its own fallbacks; null goes back to the default font at fontSize.
  void SetFont(std::shared_ptr<Font> font);
  const std::shared_ptr<Font>& font() const { return font_; }

  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool supportRichText = true;
  bool wrap = true;  // off: lines only break at '\n'

  // Size the text wants: widest line unwrapped, and height when wrapped to `width` (the last
  // laid-out width when width <= 0).
  float preferredWidth();
  float preferredHeight(float width = 0);

  void Draw(UiDrawContext& ctx, const RectF& rect, Color tint) override;

 private:
  const TextLayoutResult& LayoutFor(int width);
  void DropTextures();
  void Invalidate();
  // Lays out at `px` (the default font of that size unless a font was set).
  void UseSize(int px);
  // The size under the text scale before fitting.
  int ScaledSize() const;
  // Follows a change of the text scale; `rect` (unscaled pixels), when given, fits it.
  void SyncScale(const RectF* rect);

  std::string text_;
  int fontSize_ = 24;
  int drawnSize_ = 0;              // size of font_'s layout; 0: not chosen yet
  std::uint32_t scaleSerial_ = 0;  // text scale the size was chosen under
  float fitW_ = -1, fitH_ = -1;    // rect the size was fitted to; -1: not fitted
  std::shared_ptr<Font> font_;
  bool customFont_ = false;

  // Cache of the last layout and its textures.
  TextLayoutResult layout_;
  int layoutWidth_ = -1;
  bool layoutValid_ = false;
  bool layoutRich_ = true;     // supportRichText when layout_ was made
  int unwrappedWidth_ = -1;    // preferredWidth() cache; -1: not measured since the last change
  bool unwrappedRich_ = true;  // supportRichText when unwrappedWidth_ was measured
  float lastWidth_ = 0;
  struct Piece {
    TextureId texture;
    int x, y, w, h;
  };
  std::vector<Piece> pieces_;
  Renderer* texturesOn_ = nullptr;
  std::uint64_t texturesOnId_ = 0;  // texturesOn_->id(), checked before use
  Color texturesColor_;
};

}  // namespace engine

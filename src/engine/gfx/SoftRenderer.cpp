/*
 * Rasterises into px_, a row-major frame whose pixels keep alpha 255 through every write. Solid
 * fills are cut into rows and go through Span, which clips x and leaves y to its callers; shaded
 * triangles, textures and the lit part of the light mask write their rows directly, inside bounds
 * already limited to the clip. The clip is a half-open pixel rectangle that SetClip keeps within
 * the frame, and the loops rely on that instead of testing each pixel. Textures live in a map by
 * id, with 0 meaning no texture.
 */
#include "engine/gfx/SoftRenderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Pixels are packed R in the lowest byte, which is RGBA8 in memory on little-endian machines.
static_assert(std::endian::native == std::endian::little);

inline std::uint32_t Pack(Rgba8 c) {
  return static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8 |
         static_cast<std::uint32_t>(c.b) << 16 | static_cast<std::uint32_t>(c.a) << 24;
}

// dst = src * a + dst * (1 - a), a in 0..256; the frame stays opaque.
inline std::uint32_t Blend(std::uint32_t dst, std::uint32_t src, std::uint32_t a) {
  // The weights add up to 256, so the shift by 8 divides exactly by their sum. Red and blue share
  // one multiplication because 8 free bits lie above each of them, and the masks drop the
  // fractions. 200 over 100 at a = 128 gives 150.
  const std::uint32_t ia = 256 - a;
  const std::uint32_t rb =
      (((src & 0x00FF00FFu) * a + (dst & 0x00FF00FFu) * ia) >> 8) & 0x00FF00FFu;
  const std::uint32_t g = (((src & 0x0000FF00u) * a + (dst & 0x0000FF00u) * ia) >> 8) & 0x0000FF00u;
  return rb | g | 0xFF000000u;
}

// Without the extra 1 for values from 128 up, alpha 255 would still let 1/256 of the old pixel
// through, and Span would not take its solid path at 256.
inline std::uint32_t Alpha256(std::uint32_t a8) { return a8 + (a8 >> 7); }  // 0..255 -> 0..256

// Multiplies two packed colours channel by channel.
inline std::uint32_t Modulate(std::uint32_t a, std::uint32_t b) {
  std::uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    const std::uint32_t x = (a >> s) & 0xFF;
    const std::uint32_t y = (b >> s) & 0xFF;
    // Adding 127 rounds to nearest, and 255 leaves the other factor exactly as it was. Alpha is
    // multiplied like the colour channels.
    out |= ((x * y + 127) / 255) << s;
  }
  return out;
}

}  // namespace

// Sizes below 1 become 1, so the frame has at least one pixel. px_ and the clip ends are built
// from the members, which works because width_ and height_ are declared first.
SoftRenderer::SoftRenderer(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      px_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0xFF000000u),
      cx1_(width_),
      cy1_(height_) {}

Rgba8 SoftRenderer::At(int x, int y) const {
  // Outside the frame the result has alpha 0, which no real pixel has.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
  const std::uint32_t p = px_[static_cast<std::size_t>(y * width_ + x)];
  return {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
          static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 24)};
}

void SoftRenderer::Clear(Rgba8 c) {
  // Alpha is forced to keep the frame opaque. The whole frame is filled, whatever the clip.
  c.a = 255;
  std::fill(px_.begin(), px_.end(), Pack(c));
}

// Fills pixels x0 up to but not including x1 of one row. The caller must already have limited y to
// the clip, since row is computed unchecked. The strength comes from a in 0..256; the alpha byte
// inside color has no effect.
void SoftRenderer::Span(int y, int x0, int x1, std::uint32_t color, std::uint32_t a) {
  x0 = std::max(x0, cx0_);
  x1 = std::min(x1, cx1_);
  if (x0 >= x1 || a == 0) return;
  std::uint32_t* row = px_.data() + static_cast<std::ptrdiff_t>(y) * width_;
  if (a >= 256) {
    std::fill(row + x0, row + x1, color | 0xFF000000u);
    return;
  }
  for (int x = x0; x < x1; ++x) row[x] = Blend(row[x], color, a);
}

void SoftRenderer::FillRect(const RectF& r, Rgba8 c) {
  // A pixel is covered when its centre lies in the half-open rectangle, so rectangles that share
  // an edge value neither overlap nor leave a gap. From x = 10.4 with width 2 the bounds are 10
  // and 12, which fills pixels 10 and 11.
  const int y0 = std::max(static_cast<int>(std::ceil(r.y - 0.5f)), cy0_);
  const int y1 = std::min(static_cast<int>(std::ceil(r.y + r.h - 0.5f)), cy1_);
  const int x0 = static_cast<int>(std::ceil(r.x - 0.5f));
  const int x1 = static_cast<int>(std::ceil(r.x + r.w - 0.5f));
  const std::uint32_t color = Pack(c);
  const std::uint32_t a = Alpha256(c.a);
  for (int y = y0; y < y1; ++y) Span(y, x0, x1, color, a);
}

void SoftRenderer::FlatTriangle(const Vertex& va, const Vertex& vb, const Vertex& vc) {
  const Vertex* v[3] = {&va, &vb, &vc};
  // Sorted by y, the long edge runs from a to c on one side while a to b and then b to c form the
  // other. Each row is the span between the two sides.
  std::sort(v, v + 3, [](const Vertex* l, const Vertex* r) { return l->pos.y < r->pos.y; });
  const PointF a = v[0]->pos;
  const PointF b = v[1]->pos;
  const PointF c = v[2]->pos;
  if (!(c.y > a.y)) return;
  const int y0 = std::max(static_cast<int>(std::ceil(a.y - 0.5f)), cy0_);
  const int y1 = std::min(static_cast<int>(std::ceil(c.y - 0.5f)), cy1_);
  if (y0 >= y1) return;
  const std::uint32_t color = Pack(va.color);
  const std::uint32_t alpha = Alpha256(va.color.a);
  if (alpha == 0) return;
  const float dlong = (c.x - a.x) / (c.y - a.y);
  // A horizontal edge gets slope 0 to avoid dividing by zero. With a flat top the first row centre
  // is already at or below b, so dtop is not used.
  const float dtop = b.y > a.y ? (b.x - a.x) / (b.y - a.y) : 0;
  const float dbot = c.y > b.y ? (c.x - b.x) / (c.y - b.y) : 0;
  for (int y = y0; y < y1; ++y) {
    const float yc = static_cast<float>(y) + 0.5f;
    const float xl = a.x + (yc - a.y) * dlong;
    const float xs = yc < b.y ? a.x + (yc - a.y) * dtop : b.x + (yc - b.y) * dbot;
    // b may lie on either side of the long edge, hence the ordering. For (0, 0), (4, 2), (0, 4),
    // row 2 has its centre at 2.5 and runs from 0 to 3, filling pixels 0 to 2.
    const float lo = std::min(xl, xs);
    const float hi = std::max(xl, xs);
    Span(y, static_cast<int>(std::ceil(lo - 0.5f)), static_cast<int>(std::ceil(hi - 0.5f)), color,
         alpha);
  }
}

void SoftRenderer::ShadedTriangle(const Vertex& va, const Vertex& vb, const Vertex& vc,
                                  const Texture* tex) {
  // Barycentric interpolation over the bounding box; used for the few gradient and textured
  // triangles (rims, textured fans), so simplicity wins over speed here.
  const PointF a = va.pos;
  const PointF b = vb.pos;
  const PointF c = vc.pos;
  // Twice the signed area. Dividing by it makes the weights positive inside for either winding,
  // and nearly flat triangles are dropped before the division.
  const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (std::fabs(area) < 1e-6f) return;
  const int x0 = std::max(static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))), cx0_);
  const int x1 = std::min(static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))), cx1_);
  const int y0 = std::max(static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))), cy0_);
  const int y1 = std::min(static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))), cy1_);
  const float inv = 1 / area;
  for (int y = y0; y < y1; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    std::uint32_t* row = px_.data() + static_cast<std::ptrdiff_t>(y) * width_;
    for (int x = x0; x < x1; ++x) {
      const float pxf = static_cast<float>(x) + 0.5f;
      const float w0 = ((b.x - pxf) * (c.y - py) - (b.y - py) * (c.x - pxf)) * inv;
      const float w1 = ((c.x - pxf) * (a.y - py) - (c.y - py) * (a.x - pxf)) * inv;
      // Taking the third weight as the remainder keeps the sum at 1; a negative weight means the
      // pixel centre is outside.
      const float w2 = 1 - w0 - w1;
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      auto lerp = [&](std::uint8_t p, std::uint8_t q, std::uint8_t r) {
        return static_cast<std::uint32_t>(std::clamp(p * w0 + q * w1 + r * w2, 0.0f, 255.0f));
      };
      std::uint32_t col = lerp(va.color.r, vb.color.r, vc.color.r) |
                          lerp(va.color.g, vb.color.g, vc.color.g) << 8 |
                          lerp(va.color.b, vb.color.b, vc.color.b) << 16 |
                          lerp(va.color.a, vb.color.a, vc.color.a) << 24;
      if (tex) {
        const float u = va.uv.x * w0 + vb.uv.x * w1 + vc.uv.x * w2;
        const float v = va.uv.y * w0 + vb.uv.y * w1 + vc.uv.y * w2;
        // The clamp keeps a coordinate of 1 on the last texel: with width 64, u = 1 gives 64 and
        // becomes 63.
        const int tx = std::clamp(static_cast<int>(u * static_cast<float>(tex->w)), 0, tex->w - 1);
        const int ty = std::clamp(static_cast<int>(v * static_cast<float>(tex->h)), 0, tex->h - 1);
        col = Modulate(col, tex->px[static_cast<std::size_t>(ty * tex->w + tx)]);
      }
      row[x] = Blend(row[x], col, Alpha256(col >> 24));
    }
  }
}

void SoftRenderer::FillTriangles(std::span<const Vertex> v, TextureId texture) {
  const Texture* tex = nullptr;
  if (texture != 0) {
    auto it = textures_.find(texture);
    // An unknown id draws nothing instead of falling back to plain colours.
    if (it == textures_.end()) return;
    tex = &it->second;
  }
  // One or two leftover vertices are ignored. Adding 2 to i, not subtracting it from the size,
  // avoids unsigned wrap-around on short input.
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
    if (!tex && v[i].color == v[i + 1].color && v[i].color == v[i + 2].color) {
      FlatTriangle(v[i], v[i + 1], v[i + 2]);
    } else {
      ShadedTriangle(v[i], v[i + 1], v[i + 2], tex);
    }
  }
}

void SoftRenderer::DrawLine(PointF a, PointF b, Rgba8 c) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  // One step more than the longer axis keeps samples less than a pixel apart, so the line has no
  // holes, and n is at least 1 for the division. A line with dx 10 and dy 4 takes 11 steps.
  const int n = static_cast<int>(std::max(std::fabs(dx), std::fabs(dy))) + 1;
  if (n > 8192) return;
  const std::uint32_t color = Pack(c);
  const std::uint32_t alpha = Alpha256(c.a);
  for (int i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const int x = static_cast<int>(a.x + dx * t);
    const int y = static_cast<int>(a.y + dy * t);
    // Span does not check y, so rows outside the clip are dropped here.
    if (y >= cy0_ && y < cy1_) Span(y, x, x + 1, color, alpha);
  }
}

TextureId SoftRenderer::CreateTexture(int w, int h, std::span<const std::uint8_t> rgba) {
  // Failure is reported as 0. The size is multiplied as size_t, and the buffer may be longer than
  // needed but not shorter, because the copy below reads w * h * 4 bytes.
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192 ||
      rgba.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
    return 0;
  }
  Texture t{w, h,
            std::vector<std::uint32_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h))};
  std::memcpy(t.px.data(), rgba.data(), t.px.size() * 4);
  // Incrementing first makes 1 the first id, which leaves 0 free to mean no texture.
  textures_.emplace(++next_, std::move(t));
  return next_;
}

// Erasing an id that isn't in the map does nothing.
void SoftRenderer::DestroyTexture(TextureId id) { textures_.erase(id); }

void SoftRenderer::DrawTexture(TextureId id, const RectF& dst, Rgba8 tint) {
  auto it = textures_.find(id);
  if (it == textures_.end() || dst.w <= 0 || dst.h <= 0) return;
  const Texture& t = it->second;
  const int x0 = static_cast<int>(std::lround(dst.x));
  const int y0 = static_cast<int>(std::lround(dst.y));
  const int w = static_cast<int>(std::lround(dst.w));
  const int h = static_cast<int>(std::lround(dst.h));
  const int ya = std::max(y0, cy0_);
  const int yb = std::min(y0 + h, cy1_);
  const int xa = std::max(x0, cx0_);
  const int xb = std::min(x0 + w, cx1_);
  const std::uint32_t tintPx = Pack(tint);
  const bool plain = tint == Rgba8{255, 255, 255, 255};
  // Texel steps in 16.16 fixed point; at 1:1 (text) the step is exactly one texel.
  const std::int64_t stepX = (static_cast<std::int64_t>(t.w) << 16) / w;
  for (int y = ya; y < yb; ++y) {
    const int ty = (y - y0) * t.h / h;
    const std::uint32_t* src = t.px.data() + static_cast<std::ptrdiff_t>(ty) * t.w;
    std::uint32_t* row = px_.data() + static_cast<std::ptrdiff_t>(y) * width_;
    // Starting at the clipped column keeps the visible texels in place when the left side is cut
    // off. A texture 100 wide drawn 200 wide steps by 32768, half a texel, so column 3 reads texel
    // 1.
    std::int64_t u = (xa - x0) * stepX;
    for (int x = xa; x < xb; ++x, u += stepX) {
      std::uint32_t s = src[std::min(static_cast<int>(u >> 16), t.w - 1)];
      const std::uint32_t a8 = s >> 24;
      if (a8 == 0) continue;
      if (!plain) {
        s = Modulate(s, tintPx);
      } else if (a8 == 255) {
        row[x] = s;
        continue;
      }
      row[x] = Blend(row[x], s, Alpha256(s >> 24));
    }
  }
}

void SoftRenderer::SetClip(const RectF& r) {
  // Rounding outward keeps partly covered pixels: x = 10.3 with width 5 gives 10 to 16. The starts
  // must be set first because they are the lower limits of the ends, so a rectangle outside the
  // frame gives an empty clip, not a reversed one. The previous clip is replaced, not intersected.
  cx0_ = std::clamp(static_cast<int>(std::floor(r.x)), 0, width_);
  cy0_ = std::clamp(static_cast<int>(std::floor(r.y)), 0, height_);
  cx1_ = std::clamp(static_cast<int>(std::ceil(r.x + r.w)), cx0_, width_);
  cy1_ = std::clamp(static_cast<int>(std::ceil(r.y + r.h)), cy0_, height_);
}

void SoftRenderer::ClearClip() {
  cx0_ = cy0_ = 0;
  cx1_ = width_;
  cy1_ = height_;
}

bool SoftRenderer::DrawLightMask(PointF c, std::span<const PointF> poly, Rgba8 dark, float radius,
                                 std::span<const Rgba8> falloff) {
  const std::uint32_t darkPx = Pack(dark);
  const std::uint32_t darkA = Alpha256(dark.a);
  const std::size_t n = poly.size();
  // Without a polygon or a positive radius nothing is lit, so the whole clip area goes dark.
  // Written this way, the test also catches a NaN radius.
  if (n < 3 || !(radius > 0)) {
    for (int y = cy0_; y < cy1_; ++y) Span(y, cx0_, cx1_, darkPx, darkA);
    return true;
  }
  // Falloff by squared distance: a table indexed by d^2 / r^2 avoids a square root per pixel.
  // Each entry blends the two falloff samples around its distance, so the fade is smooth
  // instead of stepping from sample to sample (rings).
  constexpr int kSteps = 4096;
  thread_local std::vector<std::uint32_t> lut;
  lut.resize(kSteps + 1);
  const std::size_t m = falloff.size();
  for (int i = 0; i <= kSteps; ++i) {
    // With no falloff samples the entries have alpha 0 and lit pixels stay untouched; this also
    // keeps m - 1 from wrapping.
    if (m == 0) {
      lut[static_cast<std::size_t>(i)] = 0;
      continue;
    }
    // Undoes the squaring of the index. Half the radius is entry 1024, d is 0.5, and with five
    // samples at is 2, the middle one.
    const float d = std::sqrt(static_cast<float>(i) / kSteps);
    const float at = std::min(d, 1.0f) * static_cast<float>(m - 1);
    const std::size_t k0 = std::min(m - 1, static_cast<std::size_t>(at));
    const std::size_t k1 = std::min(m - 1, k0 + 1);
    const float t = at - static_cast<float>(k0);
    auto mix = [t](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint8_t>(
          std::lround(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t));
    };
    const Rgba8 a = falloff[k0];
    const Rgba8 b = falloff[k1];
    lut[static_cast<std::size_t>(i)] =
        Pack({mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)});
  }
  const float invR2 = kSteps / (radius * radius);

  // Edges bucketed by the first row they cross, so each row sees only the edges that cross it.
  float ymin = poly[0].y;
  float ymax = poly[0].y;
  for (PointF p : poly) {
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  // Only rows whose centre lies within the polygon's height need crossings; the others are filled
  // dark in one span.
  const int rowTop = std::max(cy0_, static_cast<int>(std::ceil(ymin - 0.5f)));
  const int rowEnd = std::min(cy1_, static_cast<int>(std::ceil(ymax - 0.5f)));
  thread_local std::vector<std::vector<std::uint32_t>> starts;
  thread_local std::vector<std::uint32_t> active;
  starts.resize(static_cast<std::size_t>(height_) + 1);
  for (auto& s : starts) s.clear();
  active.clear();
  for (std::uint32_t i = 0; i < n; ++i) {
    const PointF a = poly[i];
    const PointF b = poly[(i + 1) % n];
    // A horizontal edge can't cross a row centre, and it would divide by zero in the crossing
    // formula.
    if (a.y == b.y) continue;
    const float top = std::min(a.y, b.y);
    // An edge that begins above the visible rows is entered at rowTop, otherwise it would never
    // become active.
    const int first = std::max(rowTop, static_cast<int>(std::ceil(top - 0.5f)));
    if (first >= rowEnd) continue;
    starts[static_cast<std::size_t>(first)].push_back(i);
  }
  for (int y = cy0_; y < cy1_; ++y) {
    if (y < rowTop || y >= rowEnd) {
      Span(y, cx0_, cx1_, darkPx, darkA);
      continue;
    }
    const float yc = static_cast<float>(y) + 0.5f;
    for (std::uint32_t e : starts[static_cast<std::size_t>(y)]) active.push_back(e);
    crossings_.clear();
    std::size_t keep = 0;
    for (std::uint32_t e : active) {
      const PointF a = poly[e];
      const PointF b = poly[(e + 1) % n];
      const float lo = std::min(a.y, b.y);
      const float hi = std::max(a.y, b.y);
      // An edge counts from its top up to but not including its bottom, so a vertex between two
      // descending edges gives one crossing, not two. Survivors are compacted in place, which
      // works because keep never passes the read position.
      if (yc >= hi) continue;  // finished: dropped from the active list
      active[keep++] = e;
      if (yc < lo) continue;
      crossings_.push_back({a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y), 0});
    }
    active.resize(keep);
    std::sort(crossings_.begin(), crossings_.end());
    // Outside before the first crossing, inside between pairs, and so on.
    int x = cx0_;
    std::uint32_t* row = px_.data() + static_cast<std::ptrdiff_t>(y) * width_;
    const float dy2 = (yc - c.y) * (yc - c.y);
    for (std::size_t k = 0; k < crossings_.size(); ++k) {
      // Even crossings end a dark run and odd ones end a lit run. In a clip from 0 to 100,
      // crossings at 20.2 and 60.7 give edges 20 and 61: dark up to 19, lit from 20 to 60, dark
      // again from 61.
      const int edge =
          std::clamp(static_cast<int>(std::ceil(crossings_[k].first - 0.5f)), cx0_, cx1_);
      if (k % 2 == 0) {
        Span(y, x, edge, darkPx, darkA);
      } else {
        for (int i = std::max(x, cx0_); i < edge; ++i) {
          const float dx = static_cast<float>(i) + 0.5f - c.x;
          // Distances beyond the radius use the last entry; the limit is applied before the cast
          // so the index stays inside the table.
          const auto idx = static_cast<std::size_t>(
              std::min((dx * dx + dy2) * invR2, static_cast<float>(kSteps)));
          const std::uint32_t s = lut[idx];
          const std::uint32_t a = Alpha256(s >> 24);
          if (a != 0) row[i] = Blend(row[i], s, a);
        }
      }
      x = std::max(x, edge);
    }
    Span(y, x, cx1_, darkPx, darkA);
  }
  return true;
}

bool SoftRenderer::ReadPixels(std::vector<std::uint8_t>& rgba, int& w, int& h) {
  w = width_;
  h = height_;
  // The whole frame is copied with row 0 first, whatever the clip, and the vector is resized to
  // fit.
  rgba.resize(px_.size() * 4);
  std::memcpy(rgba.data(), px_.data(), rgba.size());
  return true;
}

}  // namespace engine

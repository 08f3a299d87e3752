#pragma once
// Turns a visibility polygon into the triangles of the darkness around it: for every edge of
// the polygon, the quad between the edge and the same edge pushed out to `reach`. Drawn over
// the world, this darkens everything the light does not see, with no render target or custom
// blending, so every backend can draw it. A soft rim of `feather` pixels fades in at the edge.
#include <span>

#include "engine/gfx/ShapeBatch.h"

namespace engine {

class DarknessMesh {
 public:
  // `centre` and `polygon` in output pixels; `reach` must exceed the distance from the centre
  // to every screen corner. An empty polygon darkens everything.
  static void Build(PointF centre, std::span<const PointF> polygon, float reach, Rgba8 dark,
                    float feather, ShapeBatch& out, float screenW, float screenH);
};

}  // namespace engine

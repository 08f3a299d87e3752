#pragma once
// A scene that shows every part of the presentation layer at once: each UI widget, tinted crew
// figures, labels, and a wall maze under the vision light. Used to look at the drawing (a
// screenshot of it) and by the rendering benchmark, which asks for more of everything.
namespace engine {

class Scene;

struct GalleryOptions {
  int figures = 12;      // tinted crew figures in the world
  int extraSprites = 0;  // further sprites (boxes and circles) scattered over the station
  int labels = 0;        // further UI labels beyond the widgets' own
  int wallBoxes = 24;    // maze walls; each casts four shadow segments
};

class Gallery {
 public:
  // Builds the gallery into the scene being built and points the camera at the light.
  static void Build(Scene& scene, const GalleryOptions& options = {});
};

}  // namespace engine

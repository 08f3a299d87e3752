#pragma once
// What an animator can play: named states with a length, speed, looping, timed events and a
// procedural motion (no art files), and the transitions between them (by trigger, by a float
// parameter, or at the end of a state). Built by code; shared by every animator that uses it.
#include <string>
#include <vector>

#include "engine/gfx/Geometry.h"

namespace engine {

// Procedural motions a state drives over its length. `amount` scales each: Bob (up and down,
// units), Fade (alpha from 1 to amount), FadeIn (alpha from amount to 1), Slide (offset from 0 to
// `slide`), Squash (scale pulse by amount), Spin (turns), Pulse (scale in and out), Blink
// (alpha on and off `amount` times).
enum class Motion { None, Bob, Fade, FadeIn, Slide, Squash, Spin, Pulse, Blink };

struct AnimationEvent {
  float time = 0;        // seconds into the state
  std::string function;  // the named operation it calls
};

struct AnimatorState {
  std::string name;
  float length = 1;  // seconds at speed 1
  float speed = 1;
  bool loop = false;
  Motion motion = Motion::None;
  float amount = 0;
  PointF slide;
  std::vector<AnimationEvent> events;
  std::string next;  // played when a non-looping state ends; empty: hold the last pose
};

struct AnimatorTransition {
  std::string from;  // empty: from any state
  std::string to;
  std::string trigger;  // empty: no trigger needed
  // Optional float condition: parameter > threshold (greater) or < threshold.
  std::string parameter;
  bool greater = true;
  float threshold = 0;
};

struct AnimatorController {
  std::vector<AnimatorState> states;  // the first is the entry state
  std::vector<AnimatorTransition> transitions;

  const AnimatorState* Find(const std::string& name) const {
    for (const auto& s : states) {
      if (s.name == name) return &s;
    }
    return nullptr;
  }
};

// The pose a motion gives at a moment: offsets applied on top of the object's own values.
struct AnimationPose {
  PointF offset;
  float alpha = 1;
  PointF scale{1, 1};
  float rotation = 0;  // degrees
};

}  // namespace engine

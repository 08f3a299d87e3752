#pragma once
// A main loop on a manual clock, stepped one 1/60 s frame at a time, and a component that
// writes every callback it receives into a shared journal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/SceneManager.h"

namespace enginetest {

using Journal = std::vector<std::string>;

class EngineFixture : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;

  void Step(int frames = 1, double seconds = kFrame) {
    for (int i = 0; i < frames; ++i) {
      clock.Advance(seconds);
      loop.RunFrame();
    }
  }

  Journal journal;  // outlives the loop, whose teardown still writes to it
  engine::ManualClock clock;
  engine::MainLoop loop{clock};
};

// A component with no callbacks of its own (an owner for sequences and calls).
struct Plain : engine::Component {};

// Records "<tag>.<Callback>" for every callback.
class Recorder : public engine::Component {
 public:
  Recorder(Journal* journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}

  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override {
    Note("Update");
    if (onUpdate) onUpdate();
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override {
    Note("OnDestroy");
    if (onDestroy) onDestroy();
  }

  std::function<void()> onUpdate;
  std::function<void()> onDestroy;

 private:
  void Note(const char* what) { journal_->push_back(tag_ + "." + what); }
  Journal* journal_;
  std::string tag_;
};

}  // namespace enginetest

#pragma once
// A background scene load. progress rises from 0 to 0.9 while the load runs and stays at 0.9
// while allowSceneActivation is false; once allowed, the next frame replaces the active scene,
// progress becomes 1 and isDone true, and `completed` is raised.
#include <string>

#include "engine/Signal.h"

namespace engine {

class AsyncOperation {
 public:
  explicit AsyncOperation(std::string sceneName, bool allowActivation)
      : sceneName_(std::move(sceneName)), allowSceneActivation(allowActivation) {}

  float progress() const { return progress_; }
  bool isDone() const { return isDone_; }
  const std::string& sceneName() const { return sceneName_; }

 private:
  friend class SceneManager;
  std::string sceneName_;
  float progress_ = 0.0F;
  bool isDone_ = false;
  int stagesDone_ = 0;

 public:
  bool allowSceneActivation;
  Signal<AsyncOperation&> completed;
};

}  // namespace engine

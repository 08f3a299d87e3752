/*
 * Switches the active scene by running the builder registered under a name. LoadScene and
 * LoadSceneAsync only append to one queue; Tick works on its front entry, makes at most one switch
 * per call and hands the name to Activate. A background load gains progress only while it is at
 * the front.
 */
#include "engine/SceneManager.h"

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace engine {

SceneManager::SceneManager(Runtime& runtime)
    : runtime_(runtime),
      active_(std::make_unique<Scene>("", 1)),
      kept_(std::make_unique<Scene>("DontDestroyOnLoad", 2)),
      templates_(std::make_unique<Scene>("Templates", 3)) {}

SceneManager::~SceneManager() = default;

SceneManager& SceneManager::Get() { return Runtime::Current().scenes(); }

// Registering a name again replaces its builder; loads already queued use the new one, as the
// builder is looked up at activation.
void SceneManager::Register(std::string name, Builder builder) {
  builders_[std::move(name)] = std::move(builder);
}

bool SceneManager::IsRegistered(std::string_view name) const {
  return builders_.find(std::string(name)) != builders_.end();
}

bool SceneManager::LoadScene(const std::string& name) {
  if (!IsRegistered(name)) {
    Log::Error("LoadScene: no scene named \"%s\" is registered", name.c_str());
    return false;
  }
  pending_.push_back({name, nullptr});
  return true;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name,
                                                             bool allowSceneActivation) {
  if (!IsRegistered(name)) {
    Log::Error("LoadSceneAsync: no scene named \"%s\" is registered", name.c_str());
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>(name, allowSceneActivation);
  pending_.push_back({name, op});
  return op;
}

GameObject* SceneManager::FindRootObject(std::string_view name) {
  return Get().GetActiveScene().FindRootObject(name);
}

void SceneManager::Tick() {
  if (pending_.empty()) return;
  if (!pending_.front().op) {
    // Copied, since pop_front destroys the string that Activate still needs.
    const std::string name = pending_.front().name;
    pending_.pop_front();
    Activate(name);
    return;
  }
  const std::shared_ptr<AsyncOperation> op = pending_.front().op;
  // With 3 load frames, three ticks at the front give progress 0.3, 0.6 and 0.9; the fourth may
  // activate.
  if (op->stagesDone_ < loadFrames_) {
    ++op->stagesDone_;
    op->progress_ = 0.9F * static_cast<float>(op->stagesDone_) / static_cast<float>(loadFrames_);
    return;
  }
  if (!op->allowSceneActivation) return;
  pending_.pop_front();
  Activate(op->sceneName());
  op->progress_ = 1.0F;
  op->isDone_ = true;
  op->completed.Invoke(*op);
}

bool SceneManager::IsChangingScene() const {
  if (activating_) return true;
  // Loads are served in order: one held back at the front keeps everything behind it waiting.
  if (pending_.empty()) return false;
  const Pending& next = pending_.front();
  return !next.op || next.op->allowSceneActivation;
}

void SceneManager::Activate(const std::string& name) {
  const auto it = builders_.find(name);
  if (it == builders_.end()) return;
  const Builder builder = it->second;  // a copy: the builder may register scenes
  activating_ = true;
  runtime_.UnloadScene(*active_);
  // The old Scene stays alive until this function returns, so the listeners below can still be
  // given it.
  std::unique_ptr<Scene> previous = std::move(active_);
  active_ = std::make_unique<Scene>(name, nextHandle_++);
  builder(*active_);
  // Cleared before the signals, so a listener asking IsChangingScene gets an answer about the
  // queued loads only.
  activating_ = false;
  activeSceneChanged.Invoke(*previous, *active_);
  sceneLoaded.Invoke(*active_, LoadSceneMode::Single);
}

}  // namespace engine

/*
 * Plays clips on two sets of audio sources: a capped pool addressed by number and a map addressed
 * by name. A play loads its clip through the cache, gets a source, sets it up and starts it;
 * numbered one-off sounds are then counted down in Update, which puts their sources back in the
 * pool. The stored mute setting and the application's pause state are shared by both sets, and are
 * applied to new sounds as well as to those already made.
 */
#include "sound/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Prefs.h"
#include "engine/Time.h"
#include "sim/AssetsDir.h"

namespace sound {

namespace {

// The root is kept outside the instance so that it can be set before the service exists.
// OnInstanceAwake copies it, so a later change does not reach a service already running.
std::filesystem::path& ClipRootSetting() {
  static std::filesystem::path root;
  return root;
}

// A clip name is a relative path below the clip root: no absolute paths, no climbing out.
bool UsableClipName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name.front() == '/') return false;
  if (name.find("..") != std::string_view::npos) return false;
  // The dot is not an accepted character, so names carry no extension: "Sounds/Kill" passes and
  // "Sounds/Kill.wav" does not. Clip adds the extension itself.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '_' || c == '-';
  });
}

// NaN and infinities become silence, since clamp cannot bring NaN into range; a finite 1.5 becomes
// 1.
float CleanVolume(float volume) {
  return std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0;
}

}  // namespace

void SoundManager::SetClipRoot(std::filesystem::path root) { ClipRootSetting() = std::move(root); }

void SoundManager::OnInstanceAwake() {
  clipRoot_ = ClipRootSetting().empty() ? skarvel::sim::AssetsDir() : ClipRootSetting();
  const engine::Prefs& prefs = engine::Prefs::Shared();
  isMute_ = prefs.HasKey(kMuteKey) && prefs.GetInt(kMuteKey) == 1;
  // The current state is read as well as subscribed to, because the handler only hears of changes:
  // a service made during a pause must already hold back its sounds.
  appPaused_ = engine::Application::isPaused();
  pauseHandler_ = engine::Application::paused().Add([this](bool p) { OnApplicationPaused(p); });
  Game::Sounds::Install(this);
}

void SoundManager::OnInstanceDestroy() {
  // The handler captures this object, so it must be gone before the object is.
  engine::Application::paused().Remove(pauseHandler_);
  // Uninstalls only itself; another service installed in the meantime stays in place.
  if (&Game::Sounds::Get() == this) Game::Sounds::Install(nullptr);
}

std::shared_ptr<const engine::AudioClip> SoundManager::Clip(std::string_view name) const {
  // A hit may hold null, which marks a name that failed before; it is returned without another
  // read or log entry.
  if (auto it = clips_.find(name); it != clips_.end()) return it->second;
  std::shared_ptr<const engine::AudioClip> clip;
  if (UsableClipName(name)) {
    const std::filesystem::path file = clipRoot_ / (std::string(name) + ".wav");
    clip = engine::AudioClip::LoadWav(file.string(), std::string(name));
  }
  if (!clip) {
    dropLog_.Drop("a clip that cannot be read", Utils::DropLog::SteadySeconds());
  }
  // Names come from the program's own list, so remembering a failed one is bounded too and
  // keeps a missing file from being read again on every play.
  if (clips_.size() < 256) clips_.emplace(std::string(name), clip);
  return clip;
}

float SoundManager::ClipLength(std::string_view clip) const {
  const auto c = Clip(clip);
  return c ? c->Length() : 0.0f;
}

// Handles start at 1, so the 0 of a refused sound gives null here. The pointer leads into a vector
// and does not survive a push_back in TakeSource.
SoundManager::Numbered* SoundManager::Find(int id) {
  if (id < 1 || id > static_cast<int>(numbered_.size())) return nullptr;
  return &numbered_[static_cast<std::size_t>(id - 1)];
}

const SoundManager::Numbered* SoundManager::Find(int id) const {
  if (id < 1 || id > static_cast<int>(numbered_.size())) return nullptr;
  return &numbered_[static_cast<std::size_t>(id - 1)];
}

engine::AudioSource* SoundManager::Source(int id) const {
  const Numbered* n = Find(id);
  return n != nullptr ? n->source.Get() : nullptr;
}

engine::AudioSource* SoundManager::UniqueSource(std::string_view sourceName) const {
  const auto it = customSources_.find(sourceName);
  return it != customSources_.end() ? it->second.source.Get() : nullptr;
}

int SoundManager::TakeSource() {
  if (!available_.empty()) {
    const int id = available_.front();
    available_.erase(available_.begin());
    return id;
  }
  if (numbered_.size() < static_cast<std::size_t>(kMaxSources)) {
    // The new handle is one above the current count, which keeps handle n at index n - 1: with 3
    // sources made, the next is 4 and lands at index 3.
    const int id = static_cast<int>(numbered_.size()) + 1;
    auto* object = engine::GameObject::Create(std::to_string(id), transform());
    Numbered n;
    n.source = object->AddComponent<engine::AudioSource>();
    numbered_.push_back(n);
    return id;
  }
  // Every source is busy: the oldest one-off effect gives its source up.
  int oldest = 0;
  for (std::size_t i = 0; i < numbered_.size(); ++i) {
    const Numbered& n = numbered_[i];
    // Only a one-off effect still running may be taken over; loops, music and voice-over keep
    // their sources.
    if (!n.inUse || !n.timed || n.type != SoundType::SFX) continue;
    if (oldest == 0 || n.startedAt < numbered_[static_cast<std::size_t>(oldest - 1)].startedAt) {
      oldest = static_cast<int>(i) + 1;
    }
  }
  if (oldest != 0) {
    Numbered& n = numbered_[static_cast<std::size_t>(oldest - 1)];
    if (engine::AudioSource* s = n.source.Get()) s->Stop();
    // The source goes straight to the caller and not into available_, where a second sound could
    // pick it up too. Play sets both flags again.
    n.inUse = false;
    n.timed = false;
  }
  return oldest;
}

int SoundManager::Play(SoundType type, std::string_view clipName, bool isLooping, float volume) {
  // The clip comes first, so an unreadable name neither takes a source from the pool nor cuts off
  // an older effect.
  std::shared_ptr<const engine::AudioClip> clip = Clip(clipName);
  if (!clip) return 0;
  const int id = TakeSource();
  if (id == 0) {
    ++refused_;
    dropLog_.Drop("every source busy with looping sounds", Utils::DropLog::SteadySeconds());
    return 0;
  }
  // Looked up only after TakeSource, which may have grown the vector. The id is in range because
  // it is not 0.
  Numbered& n = *Find(id);
  engine::AudioSource* source = n.source.Get();
  if (source == nullptr) {  // its object was destroyed from outside: make it again
    auto* object = engine::GameObject::Create(std::to_string(id), transform());
    n.source = source = object->AddComponent<engine::AudioSource>();
  }
  n.type = type;
  n.volume = CleanVolume(volume);
  n.inUse = true;
  // A running count, not a time, so two sounds started in the same frame still have an order for
  // TakeSource to compare.
  n.startedAt = ++plays_;
  n.pausedWithApp = false;
  source->clip = std::move(clip);
  source->loop = isLooping;
  source->volume = n.volume;
  source->spatialBlend = 0;
  source->mute = Applies(type);
  source->Play();
  // A sound started during a pause is begun and held at once; the flag lets OnApplicationPaused
  // resume it later, and Update does not run its timer down meanwhile.
  if (appPaused_) {
    source->Pause();
    n.pausedWithApp = true;
  }
  // A one-off sound gives its source back when its clip has run out. The timer belongs to this
  // play: stopping the sound or playing another on the source replaces or cancels it.
  n.timed = !isLooping;
  n.remaining = source->clip->Length();
  return id;
}

int SoundManager::PlayEffect(std::string_view clip, bool isLooping, float volume) {
  return Play(SoundType::SFX, clip, isLooping, volume);
}

int SoundManager::PlayMusic(std::string_view clip, bool isLooping, float volume) {
  return Play(SoundType::Music, clip, isLooping, volume);
}

void SoundManager::Release(int id, bool clearClip) {
  Numbered* n = Find(id);
  if (n == nullptr) return;
  if (engine::AudioSource* s = n->source.Get()) {
    s->Stop();
    // Drops only the source's share of the clip; one kept in the cache stays loaded.
    if (clearClip) s->clip.reset();
  }
  n->timed = false;  // a stopped sound's timer must not free the source later
  n->pausedWithApp = false;
  // Guards against listing a source as free twice. A caller may stop a sound whose timer has
  // already returned it, and a doubled entry would give one source to two sounds.
  if (n->inUse) {
    n->inUse = false;
    available_.push_back(id);
  }
}

void SoundManager::StopEffect(int id) { Release(id, false); }

void SoundManager::StopMusic(int id) { Release(id, true); }

bool SoundManager::IsEffectPlaying(int id) const {
  const Numbered* n = Find(id);
  if (n == nullptr || !n->inUse) return false;
  const engine::AudioSource* s = n->source.Get();
  // A sound held by the application's pause still counts as playing, so callers do not take the
  // pause for its end.
  return s != nullptr && (s->isPlaying() || n->pausedWithApp);
}

bool SoundManager::IsMusicPlaying(int id) const { return IsEffectPlaying(id); }

void SoundManager::PlayFromUniqueSource(std::string_view sourceName, std::string_view clip,
                                        bool isLooping, float volume, engine::Transform* parent,
                                        float maxDistance) {
  PlayFromUniqueSource(sourceName, clip, isLooping, volume, SoundType::SFX, parent, maxDistance);
}

void SoundManager::PlayFromUniqueSource(std::string_view sourceName, std::string_view clipName,
                                        bool isLooping, float volume, SoundType soundType,
                                        engine::Transform* parent, float maxDistance) {
  if (sourceName.empty()) return;
  std::shared_ptr<const engine::AudioClip> clip = Clip(clipName);
  if (!clip) return;
  auto it = customSources_.find(sourceName);
  // The entry can outlive its source, which hangs under the caller's parent and may be destroyed
  // along with it. The stale entry is dropped and built anew below.
  if (it != customSources_.end() && !it->second.source) {
    customSources_.erase(it);  // its figure went with its scene
    it = customSources_.end();
  }
  if (it == customSources_.end()) {
    Named named;
    named.object = engine::GameObject::Create(std::string(sourceName), transform());
    named.source = named.object->AddComponent<engine::AudioSource>();
    named.type = soundType;
    named.volume = CleanVolume(volume);
    it = customSources_.emplace(std::string(sourceName), named).first;
  }
  Named& named = it->second;
  engine::AudioSource* source = named.source.Get();
  engine::Transform* at = source->transform();
  // The parent and the 2D or 3D setup are applied on each play, because the same name may be flat
  // one time and placed on an object the next.
  if (parent == nullptr) {
    at->SetParent(transform(), false);
    source->spatialBlend = 0;
    source->rolloffMode = engine::RolloffMode::Logarithmic;
  } else {
    at->SetParent(parent, false);
    source->spatialBlend = 1;
    source->rolloffMode = engine::RolloffMode::Linear;
    // Zero, negative or non-finite distances fall back to 5, so the linear roll-off has a usable
    // range.
    source->maxDistance = std::isfinite(maxDistance) && maxDistance > 0 ? maxDistance : 5.0f;
  }
  at->SetLocalPosition({0, 0, 0});
  source->clip = std::move(clip);
  source->loop = isLooping;
  source->volume = CleanVolume(volume);
  source->mute = Applies(named.type);
  named.pausedWithApp = false;
  source->Play();
  if (appPaused_) {
    source->Pause();
    named.pausedWithApp = true;
  }
}

void SoundManager::StopUniqueSource(std::string_view sourceName) {
  const auto it = customSources_.find(sourceName);
  if (it == customSources_.end()) return;
  // Without this, the end of a pause would unpause a sound that was stopped during it. The source
  // itself stays in the map for the next play under this name.
  it->second.pausedWithApp = false;
  if (engine::AudioSource* s = it->second.source.Get()) s->Stop();
}

bool SoundManager::IsPlayingUniqueSource(std::string_view sourceName) const {
  const auto it = customSources_.find(sourceName);
  if (it == customSources_.end()) return false;
  const engine::AudioSource* s = it->second.source.Get();
  return s != nullptr && (s->isPlaying() || it->second.pausedWithApp);
}

void SoundManager::MuteAllAudioSources(bool mute) {
  isMute_ = mute;
  engine::Prefs::Shared().SetInt(kMuteKey, mute ? 1 : 0);
  // Sources already made are changed here, idle ones included; later plays pick up the setting
  // through Applies.
  for (Numbered& n : numbered_) {
    if (engine::AudioSource* s = n.source.Get(); s != nullptr && n.type != SoundType::VO) {
      s->mute = isMute_;
    }
  }
  for (auto& [name, named] : customSources_) {
    if (engine::AudioSource* s = named.source.Get(); s != nullptr && named.type != SoundType::VO) {
      s->mute = isMute_;
    }
  }
}

void SoundManager::ReleaseAllAudioSources() {
  // Numbered sources are stopped and return to the pool for reuse, while the named ones below are
  // destroyed and forgotten.
  for (std::size_t i = 0; i < numbered_.size(); ++i) Release(static_cast<int>(i) + 1, true);
  for (auto& [name, named] : customSources_) {
    if (engine::AudioSource* s = named.source.Get()) {
      s->Stop();
      s->clip.reset();
    }
    if (engine::GameObject* object = named.object.Get()) engine::Object::Destroy(object);
  }
  customSources_.clear();
}

void SoundManager::OnApplicationPaused(bool paused) {
  if (paused == appPaused_) return;
  appPaused_ = paused;
  for (Numbered& n : numbered_) {
    engine::AudioSource* s = n.source.Get();
    if (s == nullptr || !n.inUse) continue;
    // Only sources playing at this moment are flagged, so the resume leaves alone those that had
    // already finished or been stopped.
    if (paused && s->isPlaying()) {
      s->Pause();
      n.pausedWithApp = true;
    } else if (!paused && n.pausedWithApp) {
      s->UnPause();
      n.pausedWithApp = false;
    }
  }
  for (auto& [name, named] : customSources_) {
    engine::AudioSource* s = named.source.Get();
    if (s == nullptr) continue;
    if (paused && s->isPlaying()) {
      s->Pause();
      named.pausedWithApp = true;
    } else if (!paused && named.pausedWithApp) {
      s->UnPause();
      named.pausedWithApp = false;
    }
  }
}

void SoundManager::Update() {
  // One-off sounds hand their sources back on the clock their clips play by (real time); a
  // paused application holds them.
  if (appPaused_) return;
  const float dt = engine::Time::unscaledDeltaTime();
  for (std::size_t i = 0; i < numbered_.size(); ++i) {
    Numbered& n = numbered_[i];
    if (!n.timed) continue;
    // With a clip of 0.5 s and frames of 0.2 s, remaining goes 0.3, 0.1, -0.1, and the source is
    // freed on the third frame.
    n.remaining -= dt;
    if (n.remaining > 0) continue;
    n.timed = false;
    if (n.inUse) {
      n.inUse = false;
      // Added at the back while TakeSource takes from the front, so the source that has been free
      // longest is used next.
      available_.push_back(static_cast<int>(i) + 1);
    }
  }
}

}  // namespace sound

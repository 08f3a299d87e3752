/*
 * Sounds a figure's footsteps and kills through the shared sound service, on an anchor object that
 * tracks the figure. Awake hands this component to the figure's PlayerController as its audio
 * outlet. LateUpdate reads the controller's walk and tells it to start or stop its sound, while
 * Play, Stop and the queries pass named-source requests on to the service.
 */
#include "sound/FigureAudio.h"

#include "engine/GameObject.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"

namespace sound {

const char* FigureAudio::ClipName(Clip clip) {
  switch (clip) {
    case Clip::Footsteps:
      return Game::SoundClips::kFootstep;
    case Clip::Kill:
      return Game::SoundClips::kKill;
    case Clip::KillSplash:
      return Game::SoundClips::kKillSplash;
  }
  return Game::SoundClips::kFootstep;
}

void FigureAudio::Awake() {
  if (auto* figure = GetComponent<Game::PlayerController>()) figure->SetAudio(this);
}

engine::Transform* FigureAudio::Anchor() {
  if (!anchor_) {
    // A root object of the figure's scene, so it leaves with the scene and stays out of the
    // figures' own list.
    anchor_ = engine::GameObject::Create(gameObject()->name() + "Sounds");
  }
  // Moved here as well as in LateUpdate, so a sound begins at the figure's present position.
  anchor_->GetTransform()->SetPosition(transform()->position());
  return anchor_->GetTransform();
}

void FigureAudio::LateUpdate() {
  if (anchor_) anchor_->GetTransform()->SetPosition(transform()->position());
  auto* figure = GetComponent<Game::PlayerController>();
  if (figure == nullptr) return;
  // The walk animation runs while the figure moves; its steps sound as long as it does.
  const bool walking = figure->AnimatorSpeed() > 0 && !figure->IsVenting();
  if (walking) {
    figure->PlaySound();
  } else if (walking_) {
    // Sent once, when the walk ends; PlaySound above is repeated on each update while it lasts.
    figure->StopSound();
  }
  walking_ = walking;
}

void FigureAudio::OnDisable() {
  if (walking_) {
    if (auto* figure = GetComponent<Game::PlayerController>()) figure->StopSound();
  }
  walking_ = false;
}

void FigureAudio::OnDestroy() {
  // The anchor is a root object, not a child, so destroying the figure alone would leave it
  // behind.
  if (anchor_) engine::Object::Destroy(anchor_.Get());
}

void FigureAudio::Play(std::string_view source, Clip clip, bool loop, float volume,
                       engine::Vector3 /*at*/, float maxDistance) {
  Game::Sounds::Get().PlayFromUniqueSource(source, ClipName(clip), loop, volume, Anchor(),
                                           maxDistance);
}

void FigureAudio::Stop(std::string_view source) { Game::Sounds::Get().StopUniqueSource(source); }

bool FigureAudio::IsPlaying(std::string_view source) const {
  return Game::Sounds::Get().IsPlayingUniqueSource(source);
}

float FigureAudio::ClipLength(Clip clip) const {
  const float seconds = Game::Sounds::Get().ClipLength(ClipName(clip));
  // The service reports 0 for a clip it cannot read; the default keeps the result above zero for
  // waits based on it.
  return seconds > 0 ? seconds : Game::PlayerController::kDefaultKillSoundSeconds;
}

}  // namespace sound

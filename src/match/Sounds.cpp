/*
 * Holds the pointer to the installed sound service and a silent fallback that answers while there
 * is none.
 */
#include "match/Sounds.h"

namespace Game {

namespace {

class SilentSounds final : public Sounds {
 public:
  // 0 lies outside the range of real handles, which start above 0.
  int PlayEffect(std::string_view, bool, float) override { return 0; }
  int PlayMusic(std::string_view, bool, float) override { return 0; }
  void StopEffect(int) override {}
  void StopMusic(int) override {}
  bool IsEffectPlaying(int) const override { return false; }
  void PlayFromUniqueSource(std::string_view, std::string_view, bool, float, engine::Transform*,
                            float) override {}
  void StopUniqueSource(std::string_view) override {}
  bool IsPlayingUniqueSource(std::string_view) const override { return false; }
  // The setting is remembered so that IsMute answers consistently; Install does not carry it over
  // to another service.
  void MuteAllAudioSources(bool mute) override { mute_ = mute; }
  bool IsMute() const override { return mute_; }
  void ReleaseAllAudioSources() override {}

 private:
  bool mute_ = false;
};

SilentSounds silent;
Sounds* installed = nullptr;

}  // namespace

// Chosen anew on each call, so a reference kept across Install may name the previous service.
Sounds& Sounds::Get() { return installed ? *installed : silent; }

void Sounds::Install(Sounds* service) { installed = service; }

}  // namespace Game

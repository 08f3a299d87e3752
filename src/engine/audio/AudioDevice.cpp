/*
 * Holds the two devices behind AudioDevice. The silent one keeps a list of live voices and derives
 * its tally from it; the mixer one maps voices to SDL_mixer channels and caches a stereo copy of
 * each clip. OpenDefault tries the mixer first and falls back to the silent device, so callers get
 * a device either way. In both, calls with an id that is no longer known do nothing.
 */
#include "engine/audio/AudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {

// Plays nothing, but keeps what it was asked: which voices live, at what gain, paused or not.
// The playback layer stops a voice at its clip's end, so the live set follows the engine clock.
class SilentDevice final : public AudioDevice {
 public:
  VoiceId Play(const std::shared_ptr<const AudioClip>&, bool, float gain, float) override {
    // Ids start at 1 and wrap to 0 after 2^30, so they never overflow or collide with -1.
    next_ = next_ == 1 << 30 ? 0 : next_ + 1;
    ++tally_.plays;
    if (gain > 0) ++tally_.audiblePlays;
    live_.push_back({next_, gain, false});
    tally_.peakVoices = std::max(tally_.peakVoices, static_cast<int>(live_.size()));
    return next_;
  }
  void Stop(VoiceId v) override {
    std::erase_if(live_, [v](const Voice& x) { return x.id == v; });
  }
  void Pause(VoiceId v) override {
    if (Voice* x = Find(v)) x->paused = true;
  }
  void Resume(VoiceId v) override {
    if (Voice* x = Find(v)) x->paused = false;
  }
  void SetGain(VoiceId v, float gain, float) override {
    if (Voice* x = Find(v)) x->gain = gain;
  }
  // Running totals are copied; the rest is counted from the live list. Gains 0.8 (paused), 0.5 and
  // 0 give three voices, one audible, loudest 0.5.
  Tally Counts() const override {
    Tally t = tally_;
    t.voices = static_cast<int>(live_.size());
    for (const Voice& x : live_) {
      if (x.gain <= 0 || x.paused) continue;
      ++t.audibleVoices;
      t.loudest = std::max(t.loudest, x.gain);
    }
    return t;
  }

 private:
  struct Voice {
    VoiceId id;
    float gain;
    bool paused;
  };
  Voice* Find(VoiceId v) {
    for (Voice& x : live_) {
      if (x.id == v) return &x;
    }
    return nullptr;
  }

  VoiceId next_ = 0;
  std::vector<Voice> live_;
  Tally tally_;
};

class MixerDevice final : public AudioDevice {
 public:
  // Room for the sound service's pool of numbered sources and the named ones beside it.
  static constexpr int kVoices = 64;

  // A failed step undoes the earlier one, and the private constructor means a device exists only
  // with the mixer open.
  static std::unique_ptr<MixerDevice> Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    if (Mix_OpenAudio(AudioClip::kSampleRate, AUDIO_S16SYS, 2, 1024) != 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return nullptr;
    }
    Mix_AllocateChannels(kVoices);
    return std::unique_ptr<MixerDevice>(new MixerDevice());
  }

  ~MixerDevice() override {
    // Channels must stop before their chunks are freed, and the mixer must close before the audio
    // subsystem quits.
    Mix_HaltChannel(-1);
    for (auto& [clip, c] : chunks_) Mix_FreeChunk(c.chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  VoiceId Play(const std::shared_ptr<const AudioClip>& clip, bool loop, float gain,
               float pan) override {
    if (!clip || clip->Samples().empty()) return -1;
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) return -1;
    const int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0) return -1;
    // The id packs serial and channel: serial 3 on channel 5 gives 197, and 197 % 64 gives 5 back.
    // Wrapping at 2^24 keeps the largest id within an int.
    serial_ = serial_ >= (1 << 24) ? 1 : serial_ + 1;
    const VoiceId v = serial_ * kVoices + ch;
    // The ticket must be stored before SetGain, which ignores ids that are not valid.
    tickets_[static_cast<std::size_t>(ch)] = v;
    SetGain(v, gain, pan);
    return v;
  }
  void Stop(VoiceId v) override {
    if (Valid(v)) Mix_HaltChannel(v % kVoices);
  }
  void Pause(VoiceId v) override {
    if (Valid(v)) Mix_Pause(v % kVoices);
  }
  void Resume(VoiceId v) override {
    if (Valid(v)) Mix_Resume(v % kVoices);
  }
  void SetGain(VoiceId voice, float gain, float pan) override {
    if (!Valid(voice)) return;
    const int v = voice % kVoices;
    gain = std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 0.0f;
    pan = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
    Mix_Volume(v, static_cast<int>(gain * MIX_MAX_VOLUME));
    // Left and right always add up to 254: pan 0 gives 127 each, pan 1 gives 0 and 254.
    const auto right = static_cast<Uint8>(127 + pan * 127);
    Mix_SetPanning(v, static_cast<Uint8>(254 - right), right);
  }

 private:
  // The Mix_Chunk only points into stereo, so that vector must not be resized or destroyed while
  // the chunk is in use. The weak pointer lets the clip die while cached.
  struct Chunk {
    std::weak_ptr<const AudioClip> clip;
    std::vector<std::int16_t> stereo;
    Mix_Chunk* chunk = nullptr;
  };

  // With tickets left at 0, id 0 would count as valid on channel 0.
  MixerDevice() { tickets_.fill(-1); }
  // A voice id names one playing of one channel; once the channel is reused the old id is
  // dead, so stopping a finished sound never stops another.
  bool Valid(VoiceId v) const {
    // The sign test comes first because -1 % 64 is -1, which is no valid index.
    return v >= 0 && tickets_[static_cast<std::size_t>(v % kVoices)] == v;
  }

  // Stereo copies are made once per clip and kept while the clip lives.
  Mix_Chunk* ChunkFor(const std::shared_ptr<const AudioClip>& clip) {
    for (auto it = chunks_.begin(); it != chunks_.end();) {
      // A dead clip's chunk stays while a channel still reads its samples; a later call removes
      // it.
      if (it->second.clip.expired() && !Busy(it->second.chunk)) {
        Mix_FreeChunk(it->second.chunk);
        it = chunks_.erase(it);
      } else {
        ++it;
      }
    }
    auto& c = chunks_[clip.get()];
    // A new clip can get the address of a dead one, so a matching key alone does not prove the
    // chunk belongs to it.
    if (c.chunk && c.clip.lock() == clip) return c.chunk;
    if (c.chunk) Mix_FreeChunk(c.chunk);
    c.clip = clip;
    const auto& mono = clip->Samples();
    c.stereo.resize(mono.size() * 2);
    for (std::size_t i = 0; i < mono.size(); ++i) c.stereo[2 * i] = c.stereo[2 * i + 1] = mono[i];
    c.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(c.stereo.data()),
                                static_cast<Uint32>(c.stereo.size() * 2));
    return c.chunk;
  }

  static bool Busy(Mix_Chunk* chunk) {
    for (int ch = 0; ch < kVoices; ++ch) {
      // A finished channel still reports its last chunk, so playing is checked too.
      if (Mix_Playing(ch) && Mix_GetChunk(ch) == chunk) return true;
    }
    return false;
  }

  std::unordered_map<const AudioClip*, Chunk> chunks_;
  std::array<VoiceId, kVoices> tickets_{};
  VoiceId serial_ = 0;
};

}  // namespace

std::unique_ptr<AudioDevice> AudioDevice::OpenDefault() {
  if (auto mixer = MixerDevice::Open()) return mixer;
  return Silent();
}

std::unique_ptr<AudioDevice> AudioDevice::Silent() { return std::make_unique<SilentDevice>(); }

}  // namespace engine

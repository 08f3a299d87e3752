#pragma once
// A sound: mono 16-bit samples at kSampleRate, either synthesised by code or loaded from a WAV
// file. Shared by every source that plays it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip {
 public:
  static constexpr int kSampleRate = 44100;

  enum class Wave { Sine, Square, Triangle, Saw, Noise };

  // A tone of `seconds` at `frequency` Hz with a short attack and release so it does not click;
  // `endFrequency` > 0 sweeps the pitch linearly. Seconds are cut to [0, 30].
  static std::shared_ptr<AudioClip> Synthesize(std::string name, Wave wave, float frequency,
                                               float seconds, float volume = 0.5f,
                                               float endFrequency = 0);
  // Silence of a given length (timing-only uses and tests).
  static std::shared_ptr<AudioClip> Silence(std::string name, float seconds);
  // Loads and converts a WAV file; null when it cannot be read or is longer than 3 minutes.
  static std::shared_ptr<AudioClip> LoadWav(const std::string& path, std::string name);

  AudioClip(std::string name, std::vector<std::int16_t> samples)
      : name_(std::move(name)), samples_(std::move(samples)) {}

  const std::string& Name() const { return name_; }
  float Length() const { return static_cast<float>(samples_.size()) / kSampleRate; }
  const std::vector<std::int16_t>& Samples() const { return samples_; }

 private:
  std::string name_;
  std::vector<std::int16_t> samples_;
};

}  // namespace engine

/*
 * Builds clips in three ways: computing a waveform, filling with zeros, or decoding a WAV through
 * SDL. Each way ends by moving a finished sample vector into a new shared AudioClip, so a clip is
 * complete before a caller sees it. Requested lengths are bounded before memory is reserved.
 */
#include "engine/audio/AudioClip.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace engine {

std::shared_ptr<AudioClip> AudioClip::Synthesize(std::string name, Wave wave, float frequency,
                                                 float seconds, float volume, float endFrequency) {
  // NaN would pass through clamp, and casting it to a sample count is undefined, so it becomes 0
  // first.
  seconds = std::clamp(std::isfinite(seconds) ? seconds : 0.0f, 0.0f, 30.0f);
  volume = std::clamp(std::isfinite(volume) ? volume : 0.0f, 0.0f, 1.0f);
  const auto n = static_cast<std::size_t>(seconds * kSampleRate);
  std::vector<std::int16_t> s(n);
  const float f1 = endFrequency > 0 ? endFrequency : frequency;
  const float ramp = 0.005f * kSampleRate;  // 5 ms attack and release
  double phase = 0;
  std::uint32_t noise = 0x12345678u;
  for (std::size_t i = 0; i < n; ++i) {
    const float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0;
    // Phase counts cycles and accumulates, so a sweep has no jumps. At 440 Hz each sample adds
    // about 0.00998, and only the fraction is kept.
    phase += static_cast<double>((frequency + (f1 - frequency) * t) / kSampleRate);
    phase -= std::floor(phase);
    const auto p = static_cast<float>(phase);
    float v = 0;
    switch (wave) {
      case Wave::Sine:
        v = std::sin(2 * std::numbers::pi_v<float> * p);
        break;
      case Wave::Square:
        v = p < 0.5f ? 1.0f : -1.0f;
        break;
      case Wave::Triangle:
        v = p < 0.5f ? 4 * p - 1 : 3 - 4 * p;
        break;
      case Wave::Saw:
        v = 2 * p - 1;
        break;
      case Wave::Noise:
        // The fixed seed makes every noise clip repeat the same sequence. The top 24 bits map to
        // [-1, 1).
        noise = noise * 1664525u + 1013904223u;
        v = static_cast<float>(noise >> 8) / static_cast<float>(1u << 23) - 1;
        break;
    }
    const float fi = static_cast<float>(i);
    // The ramp is 220.5 samples, so a clip shorter than about 441 samples never reaches full
    // volume.
    const float env = std::min({1.0f, fi / ramp, static_cast<float>(n - i) / ramp});
    s[i] = static_cast<std::int16_t>(v * env * volume * 32767);
  }
  return std::make_shared<AudioClip>(std::move(name), std::move(s));
}

std::shared_ptr<AudioClip> AudioClip::Silence(std::string name, float seconds) {
  seconds = std::clamp(std::isfinite(seconds) ? seconds : 0.0f, 0.0f, 600.0f);
  return std::make_shared<AudioClip>(
      std::move(name), std::vector<std::int16_t>(static_cast<std::size_t>(seconds * kSampleRate)));
}

std::shared_ptr<AudioClip> AudioClip::LoadWav(const std::string& path, std::string name) {
  SDL_AudioSpec format;
  Uint8* buf = nullptr;
  Uint32 len = 0;
  if (!SDL_LoadWAV(path.c_str(), &format, &buf, &len)) return nullptr;
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, format.format, format.channels, format.freq, AUDIO_S16SYS, 1,
                        kSampleRate) < 0) {
    SDL_FreeWAV(buf);
    return nullptr;
  }
  // The limit also keeps the later cast of len to int in range.
  constexpr Uint32 kMaxBytes = 3u * 60u * 48000u * 8u;  // 3 minutes of 48 kHz stereo float
  if (len > kMaxBytes) {
    SDL_FreeWAV(buf);
    return nullptr;
  }
  // SDL converts in place, so the buffer needs room for the largest intermediate size, len *
  // len_mult.
  std::vector<Uint8> work(static_cast<std::size_t>(len) *
                          static_cast<std::size_t>(std::max(cvt.len_mult, 1)));
  std::copy(buf, buf + len, work.begin());
  SDL_FreeWAV(buf);
  cvt.buf = work.data();
  cvt.len = static_cast<int>(len);
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return nullptr;
  const std::size_t bytes = cvt.needed ? static_cast<std::size_t>(cvt.len_cvt) : len;
  // Halving drops an odd trailing byte.
  std::vector<std::int16_t> samples(bytes / 2);
  std::memcpy(samples.data(), work.data(), samples.size() * 2);
  return std::make_shared<AudioClip>(std::move(name), std::move(samples));
}

}  // namespace engine

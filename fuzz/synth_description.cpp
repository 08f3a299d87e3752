// Feeds arbitrary bytes to the synthesizer's description reader: it must refuse or accept without
// crashing, and what it accepts must render (kept short here so a run stays fast).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Synth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;  // the tool refuses larger descriptions before reading them
  synth::Sound sound;
  std::string error;
  if (!synth::Parse(std::string_view(reinterpret_cast<const char*>(data), size), sound, error)) {
    return 0;
  }
  double work = 0;
  for (const synth::Voice& v : sound.voices) work += v.repeat * (v.dur + v.release);
  if (work <= 2.0 && sound.length <= 1.0) {
    const auto samples = synth::Render(sound);
    (void)synth::Wav(samples);
  }
  return 0;
}

// skarvel-synth: renders one sound description into a WAV file.
//   skarvel-synth <description.txt> <out.wav>
// Exits 1 with "<file>: line N: ..." on a description it cannot use, 2 on bad arguments.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Synth.h"

// Parses the description, renders it and writes the WAV under a temporary name that is renamed
// last, so a failure before the rename leaves an existing output file as it was.
int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf(
        "usage: skarvel-synth <description.txt> <out.wav>\n"
        "Renders a sound description (see tools/synth/Synth.h for its settings) into a 16-bit\n"
        "mono 44.1 kHz WAV file.\n");
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: skarvel-synth <description.txt> <out.wav>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "skarvel-synth: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  // An empty file sets failbit on text, but str() still returns an empty string, so Parse decides
  // the outcome.
  text << in.rdbuf();
  // Exactly 65536 bytes still pass; one more is refused before Parse runs.
  if (text.str().size() > 64 * 1024) {
    std::fprintf(stderr, "skarvel-synth: %s: larger than 64 KiB\n", argv[1]);
    return 1;
  }
  synth::Sound sound;
  std::string error;
  if (!synth::Parse(text.str(), sound, error)) {
    std::fprintf(stderr, "skarvel-synth: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const auto wav = synth::Wav(synth::Render(sound));
  // Appending to the full path keeps the temporary file in the output's directory, so the rename
  // need not cross file systems.
  const std::string tmp = std::string(argv[2]) + ".part";
  {
    // The inner scope closes the stream, flushing its buffer, before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    if (!out) {
      std::fprintf(stderr, "skarvel-synth: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "skarvel-synth: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

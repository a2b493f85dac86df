// Makes the MSU-1 music pack from a folder of the 52 FLAC tracks.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "audio/msu/msu1_pack_format.h"
#include "tools/msu_pack/msu_pack_writer.h"

int main(int argc, char** argv) {
  // No folder or too many arguments ends with status 2 and a pack that could not be made with 1,
  // so a calling script can tell the two apart.
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr,
                 "usage: zorvane_msu_pack <folder of tracks> [<pack file>]\n"
                 "  The folder holds the 52 tracks as FLAC files whose names end in the track\n"
                 "  number (\"Zorvane-MSU1-7.flac\"); the pack is written to \"%s\" in the\n"
                 "  current folder unless another file is given.\n",
                 zorvane::audio::msu_pack::kFileName);
    return 2;
  }
  try {
    // The default is a bare file name, so it resolves against the current folder and not against
    // the folder of tracks.
    const std::filesystem::path output = argc == 3 ? argv[2] : zorvane::audio::msu_pack::kFileName;
    zorvane::tools::write_msu_pack(argv[1], output);
    std::printf("wrote %s\n", output.string().c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zorvane_msu_pack: %s\n", error.what());
    return 1;
  }
}

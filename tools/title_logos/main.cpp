// Writes the three title logos into a folder, one file each.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/title_logos/title_logo_drawing.h"

// Returns 2 for a wrong argument count, 1 at the first failure and 0 once all three logos are
// written; files written before a failure stay in the folder.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorvane_title_logo_art <folder>\n");
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    // Creates missing parents too; a folder that already exists is no error.
    std::filesystem::create_directories(folder);
    using zorvane::tools::TitleLogo;
    for (const TitleLogo logo : {TitleLogo::kJapan, TitleLogo::kOrbathen, TitleLogo::kUs}) {
      // Drawn before the file is opened, so a throw here leaves an existing file untouched.
      const std::vector<uint8_t> bytes = zorvane::tools::draw_title_logo(logo);
      const std::filesystem::path path = folder / zorvane::tools::title_logo_file_name(logo);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
      // Closing flushes the buffer, so the check below also catches late write errors.
      out.close();
      if (!out) {
        std::fprintf(stderr, "zorvane_title_logo_art: cannot write %s\n", path.string().c_str());
        return 1;
      }
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zorvane_title_logo_art: %s\n", error.what());
    return 1;
  }
}

// zorvane_asteroid_meshes OUTPUT.cpp: writes the built-in asteroid meshes as C++ source.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "tools/asteroid_meshes/mesh_source.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorvane_asteroid_meshes OUTPUT.cpp\n");
    return 2;
  }
  try {
    // The text is built before the file is opened, so an exception here leaves an existing output
    // file untouched.
    const std::string source = zorvane::tools::asteroid_mesh_source();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << source;
    // Closing flushes the buffer, so a failed write shows up in the stream state tested next.
    out.close();
    if (!out) {
      std::fprintf(stderr, "zorvane_asteroid_meshes: cannot write %s\n", argv[1]);
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zorvane_asteroid_meshes: %s\n", error.what());
    return 1;
  }
  return 0;
}

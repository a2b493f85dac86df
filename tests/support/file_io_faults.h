#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/shell/atomic_file.h"

namespace zorvane::testing {

// Which steps of an AtomicFile should fail.
struct FileIoFaults {
  int clashes = 0;  // opens that find their name taken (the file is created, the open fails)
  bool open_fails = false;
  size_t write_short_by = 0;
  bool flush_fails = false;
  bool close_fails = false;
  bool rename_fails = false;
};

struct FileIoCalls {
  int open = 0;
  int write = 0;
  int flush = 0;
  int close = 0;
  int rename = 0;
  std::vector<std::string> opened;  // every path handed to open, in order
};

// File operations that really write (through stdio) and fail where the test asks. One at a time:
// the operations are plain function pointers, so they find the active instance through a static.
class ScopedFileIo {
 public:
  explicit ScopedFileIo(FileIoFaults faults = {}) : faults_(faults) { active() = this; }
  ~ScopedFileIo() { active() = nullptr; }
  ScopedFileIo(const ScopedFileIo&) = delete;
  ScopedFileIo& operator=(const ScopedFileIo&) = delete;

  app::AtomicFileIo io() const {
    return {.open = &open, .write = &write, .flush = &flush, .close = &close, .rename = &rename};
  }
  const FileIoCalls& calls() const { return calls_; }
  FileIoFaults& faults() { return faults_; }

 private:
  static ScopedFileIo*& active() {
    static ScopedFileIo* instance = nullptr;
    return instance;
  }
  static void* open(const char* path, const char* mode) {
    ScopedFileIo& self = *active();
    ++self.calls_.open;
    self.calls_.opened.emplace_back(path);
    if (self.faults_.clashes > 0) {
      --self.faults_.clashes;
      std::ofstream{path};
      return nullptr;
    }
    if (self.faults_.open_fails) return nullptr;
    return std::fopen(path, mode);
  }
  static size_t write(void* handle, const void* data, size_t size) {
    ScopedFileIo& self = *active();
    ++self.calls_.write;
    const size_t count =
        size > self.faults_.write_short_by ? size - self.faults_.write_short_by : 0;
    return std::fwrite(data, 1, count, static_cast<std::FILE*>(handle));
  }
  static bool flush(void* handle) {
    ScopedFileIo& self = *active();
    ++self.calls_.flush;
    return std::fflush(static_cast<std::FILE*>(handle)) == 0 && !self.faults_.flush_fails;
  }
  static bool close(void* handle) {
    ScopedFileIo& self = *active();
    ++self.calls_.close;
    return std::fclose(static_cast<std::FILE*>(handle)) == 0 && !self.faults_.close_fails;
  }
  static bool rename(const char* from, const char* to) {
    ScopedFileIo& self = *active();
    ++self.calls_.rename;
    if (self.faults_.rename_fails) return false;
    return std::rename(from, to) == 0;
  }

  FileIoFaults faults_;
  FileIoCalls calls_;
};

// The whole file as text; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_text(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// Names in the folder, sorted, for checking that no temporary file stayed behind.
inline std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zorvane::testing

// Replaces a file whole or not at all: the bytes go to an exclusively created temporary file
// beside the target, which is renamed over the target only when every step succeeded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorvane::app {

// The file operations, injected so that tests can fail any step.
struct AtomicFileIo {
  // Returns an opaque handle or null; the mode is always "wbx".
  void* (*open)(const char* path_utf8, const char* mode);
  // Returns the number of bytes written.
  size_t (*write)(void* handle, const void* data, size_t size);
  bool (*flush)(void* handle);
  // The handle is invalid afterwards, whatever the result.
  bool (*close)(void* handle);
  // Must replace an existing target.
  bool (*rename)(const char* from_utf8, const char* to_utf8);
};

// The runtime's operations: SDL's IO streams and SDL_RenamePath.
AtomicFileIo sdl_atomic_file_io();

class AtomicFile {
 public:
  // Never throws: on any failure the object is inert and every later call reports failure.
  AtomicFile(const std::filesystem::path& target, const AtomicFileIo& io) noexcept;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // False without a handle or after a short write; an empty view succeeds without writing.
  bool write(std::string_view bytes) noexcept;
  // Flushes, closes and renames over the target; the handle is closed afterwards either way and
  // a temporary file that was not moved into place is removed.
  bool commit() noexcept;

  // True when nothing is at the path or a regular file is; a final symbolic link is not followed.
  static bool regular_or_missing(const std::filesystem::path& path) noexcept;
  static std::string utf8(const std::filesystem::path& path);

 private:
  void open_temporary(const std::filesystem::path& target);
  void remove_temporary() noexcept;

  AtomicFileIo io_;
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::string target_utf8_;
  std::string temporary_utf8_;
  void* handle_ = nullptr;
  bool temporary_exists_ = false;
  bool failed_ = false;

  // Numbers temporary names so that writers in one process, on any thread, never clash.
  static std::atomic<uint64_t> sequence_;
};

// Writes `bytes` as the whole new content of `target` through an AtomicFile: true only when the
// file was replaced.
bool replace_file(const std::filesystem::path& target, std::string_view bytes,
                  const AtomicFileIo& io) noexcept;

}  // namespace zorvane::app

#include "app/shell/atomic_file.h"

#include <system_error>

#include <SDL3/SDL.h>

namespace zorvane::app {

namespace fs = std::filesystem;

namespace {

// Exclusive creation turns an existing name into a failed open; more clashes than this in a row
// mean something other than a stale temporary is in the way.
constexpr int kNameAttempts = 64;

void* sdl_open(const char* path, const char* mode) {
  return SDL_IOFromFile(path, mode);
}
size_t sdl_write(void* handle, const void* data, size_t size) {
  return SDL_WriteIO(static_cast<SDL_IOStream*>(handle), data, size);
}
bool sdl_flush(void* handle) {
  return SDL_FlushIO(static_cast<SDL_IOStream*>(handle));
}
bool sdl_close(void* handle) {
  return SDL_CloseIO(static_cast<SDL_IOStream*>(handle));
}
bool sdl_rename(const char* from, const char* to) {
  return SDL_RenamePath(from, to);
}

}  // namespace

std::atomic<uint64_t> AtomicFile::sequence_{0};

AtomicFileIo sdl_atomic_file_io() {
  return AtomicFileIo{
      .open = &sdl_open,
      .write = &sdl_write,
      .flush = &sdl_flush,
      .close = &sdl_close,
      .rename = &sdl_rename,
  };
}

AtomicFile::AtomicFile(const fs::path& target, const AtomicFileIo& io) noexcept : io_(io) {
  try {
    open_temporary(target);
  } catch (...) {
    // Allocation or path conversion failed: stay inert.
    if (handle_ != nullptr) {
      io_.close(handle_);
      handle_ = nullptr;
    }
    remove_temporary();
  }
}

AtomicFile::~AtomicFile() {
  if (handle_ != nullptr) {
    io_.close(handle_);
    handle_ = nullptr;
  }
  remove_temporary();
}

void AtomicFile::open_temporary(const fs::path& target) {
  if (target.empty()) return;
  std::error_code error;
  target_ = fs::absolute(target, error);
  if (error) return;
  // Never replace a directory or a link (nor what it points at).
  if (!regular_or_missing(target_)) return;
  fs::create_directories(target_.parent_path(), error);
  if (error) return;
  target_utf8_ = utf8(target_);
  const std::string ticks = std::to_string(SDL_GetTicksNS());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const uint64_t number = sequence_.fetch_add(1);
    temporary_ = fs::path(target_.native() + ".zkv-tmp-" + ticks + "-" + std::to_string(number));
    temporary_utf8_ = utf8(temporary_);
    handle_ = io_.open(temporary_utf8_.c_str(), "wbx");
    if (handle_ != nullptr) {
      temporary_exists_ = true;
      return;
    }
    // Only a name that is taken is worth another try; any other failure would repeat.
    const fs::file_status status = fs::symlink_status(temporary_, error);
    if (error || status.type() == fs::file_type::not_found) return;
  }
}

bool AtomicFile::write(std::string_view bytes) noexcept {
  if (handle_ == nullptr || failed_) return false;
  if (bytes.empty()) return true;
  if (io_.write(handle_, bytes.data(), bytes.size()) != bytes.size()) {
    failed_ = true;
    return false;
  }
  return true;
}

bool AtomicFile::commit() noexcept {
  if (handle_ == nullptr) return false;
  const bool flushed = !failed_ && io_.flush(handle_);
  const bool closed = io_.close(handle_);
  handle_ = nullptr;
  // The target is checked again: it may have become a directory or a link meanwhile.
  if (flushed && closed && regular_or_missing(target_) &&
      io_.rename(temporary_utf8_.c_str(), target_utf8_.c_str())) {
    temporary_exists_ = false;
    return true;
  }
  remove_temporary();
  return false;
}

bool AtomicFile::regular_or_missing(const fs::path& path) noexcept {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error) return error == std::errc::no_such_file_or_directory;
  return status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular;
}

std::string AtomicFile::utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool replace_file(const fs::path& target, std::string_view bytes, const AtomicFileIo& io) noexcept {
  AtomicFile file(target, io);
  return file.write(bytes) && file.commit();
}

void AtomicFile::remove_temporary() noexcept {
  if (!temporary_exists_) return;
  std::error_code ignored;
  fs::remove(temporary_, ignored);
  temporary_exists_ = false;
}

}  // namespace zorvane::app

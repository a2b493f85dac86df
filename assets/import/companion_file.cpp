#include "assets/import/companion_file.h"

#include <cctype>
#include <stdexcept>
#include <string>

#include <SDL3/SDL.h>

#include "assets/replace_file.h"

namespace zorvane::assets {
namespace fs = std::filesystem;

namespace {

constexpr size_t kChunkSize = 65536;

void create_companion_folder(const fs::path& destination) {
  const fs::path folder = destination.parent_path();
  if (folder.empty()) {
    return;
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    throw std::runtime_error("unable to create asset directory: " + folder.string() + ": " +
                             error.message());
  }
}

bool same_name_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<uint8_t> read_binary_file(const fs::path& path) {
  SDL_IOStream* stream = SDL_IOFromFile(path.string().c_str(), "rb");
  if (stream == nullptr) {
    throw std::runtime_error("unable to open file: " + path.string());
  }
  std::vector<uint8_t> bytes;
  const Sint64 size = SDL_GetIOSize(stream);
  bool complete = true;
  try {
    if (size >= 0) {
      bytes.resize(static_cast<size_t>(size));
      size_t filled = 0;
      while (filled < bytes.size()) {
        const size_t read = SDL_ReadIO(stream, bytes.data() + filled, bytes.size() - filled);
        if (read == 0) {
          break;
        }
        filled += read;
      }
      bytes.resize(filled);
      complete = filled == static_cast<size_t>(size);
    } else {
      // A stream of unknown size: read until a short chunk.
      size_t read = kChunkSize;
      while (read == kChunkSize) {
        const size_t at = bytes.size();
        bytes.resize(at + kChunkSize);
        read = SDL_ReadIO(stream, bytes.data() + at, kChunkSize);
        bytes.resize(at + read);
      }
    }
  } catch (...) {
    SDL_CloseIO(stream);
    throw;
  }
  const SDL_IOStatus status = SDL_GetIOStatus(stream);
  SDL_CloseIO(stream);
  if (status == SDL_IO_STATUS_ERROR || !complete) {
    throw std::runtime_error("unable to read file: " + path.string());
  }
  return bytes;
}

void write_asset_companion(const fs::path& destination, std::span<const uint8_t> bytes) {
  create_companion_folder(destination);
  replace_file(destination, bytes, "asset companion");
}

void write_asset_companion(const fs::path& destination, std::span<const uint8_t> bytes,
                           CompanionRename rename) {
  create_companion_folder(destination);
  replace_file(destination, bytes, "asset companion", rename);
}

fs::path resolve_companion_case(const fs::path& path) {
  std::error_code error;
  if (fs::is_regular_file(fs::status(path, error))) {
    return path;
  }
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string wanted = path.filename().string();
  fs::directory_iterator entry(folder, error);
  if (error) {
    return path;
  }
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::error_code type_error;
    if (!entry->is_regular_file(type_error) || type_error) {
      continue;
    }
    const fs::path name = entry->path().filename();
    if (same_name_ignoring_case(name.string(), wanted)) {
      return folder / name;
    }
  }
  return path;
}

}  // namespace zorvane::assets

/*
 * Reads whole files through SDL and writes the asset companion, creating its folder first. Both
 * read functions open a ReadStream, ask for its size and either fill a buffer of exactly that size
 * or collect chunks when the size is unknown; finish then turns a stream error or a short read
 * into an exception. Writing is handed to replace_file. resolve_companion_case finds a companion
 * whose name is spelled in other letter case, for file systems that tell the two apart.
 */
#include "assets/import/companion_file.h"

#include <algorithm>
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
  // A bare file name has no parent and lands in the working directory, so there is nothing to
  // create.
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
    // The cast keeps bytes above 0x7F from reaching std::tolower as negative values, which it does
    // not accept.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// An open stream, closed at the end of the read however it ends.
class ReadStream {
 public:
  explicit ReadStream(const fs::path& path)
      : path_(path), stream_(SDL_IOFromFile(path.string().c_str(), "rb")) {
    // Throwing here skips the destructor, so SDL_CloseIO is not called with a null stream.
    if (stream_ == nullptr) throw std::runtime_error("unable to open file: " + path.string());
  }
  ~ReadStream() { SDL_CloseIO(stream_); }
  ReadStream(const ReadStream&) = delete;
  ReadStream& operator=(const ReadStream&) = delete;

  // The stream's size, or a negative value when it has none (a pipe).
  Sint64 size() const { return SDL_GetIOSize(stream_); }

  // Fills `bytes` from the stream; false when it ended first.
  bool read_exactly(std::span<uint8_t> bytes) {
    size_t filled = 0;
    while (filled < bytes.size()) {
      const size_t read = SDL_ReadIO(stream_, bytes.data() + filled, bytes.size() - filled);
      // Zero stands for the end as well as for an error; finish throws in both cases.
      if (read == 0) return false;
      filled += read;
    }
    return true;
  }

  // The rest of a stream of unknown size: chunks until a short one.
  std::vector<uint8_t> read_rest() {
    std::vector<uint8_t> bytes;
    size_t read = kChunkSize;
    while (read == kChunkSize) {
      const size_t at = bytes.size();
      // Room for a full chunk is made before the read and then cut to what arrived: 65536 bytes
      // and then 4464 make 70000.
      bytes.resize(at + kChunkSize);
      read = SDL_ReadIO(stream_, bytes.data() + at, kChunkSize);
      bytes.resize(at + read);
    }
    return bytes;
  }

  // Throws when the stream reported an error or the read came up short.
  void finish(bool complete) const {
    if (SDL_GetIOStatus(stream_) == SDL_IO_STATUS_ERROR || !complete) {
      throw std::runtime_error("unable to read file: " + path_.string());
    }
  }

 private:
  fs::path path_;
  SDL_IOStream* stream_;
};

}  // namespace

std::vector<uint8_t> read_binary_file(const fs::path& path) {
  ReadStream stream(path);
  const Sint64 size = stream.size();
  if (size < 0) {
    std::vector<uint8_t> bytes = stream.read_rest();
    // With no size to compare against, only the stream's status can reveal a failure.
    stream.finish(true);
    return bytes;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  stream.finish(stream.read_exactly(bytes));
  return bytes;
}

std::unique_ptr<ByteBlock> read_file_block(const fs::path& path) {
  ReadStream stream(path);
  const Sint64 size = stream.size();
  if (size < 0) {
    const std::vector<uint8_t> bytes = stream.read_rest();
    stream.finish(true);
    // A ByteBlock cannot grow, so the bytes are collected first and copied once their number is
    // known.
    auto block = std::make_unique<ByteBlock>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block->bytes().begin());
    return block;
  }
  auto block = std::make_unique<ByteBlock>(static_cast<size_t>(size));
  stream.finish(stream.read_exactly(block->bytes()));
  return block;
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
    // A separate error code: a failed type query skips this one entry, while a code stored in
    // `error` would end the loop.
    std::error_code type_error;
    if (!entry->is_regular_file(type_error) || type_error) {
      continue;
    }
    const fs::path name = entry->path().filename();
    if (same_name_ignoring_case(name.string(), wanted)) {
      // For a bare name the folder is ".", so the result gains that prefix.
      return folder / name;
    }
  }
  return path;
}

}  // namespace zorvane::assets

/*
 * Writes the bytes to a temporary file beside the target, closes it and renames it over the
 * target. The three-argument form passes the real rename, the other takes it as a parameter, and
 * failures are reported by throwing.
 */
#include "assets/replace_file.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace zorvane::assets {
namespace fs = std::filesystem;

namespace {

void rename_file(const fs::path& from, const fs::path& to, std::error_code& error) {
  fs::rename(from, to, error);
}

}  // namespace

void replace_file(const fs::path& destination, std::span<const uint8_t> bytes,
                  std::string_view what) {
  replace_file(destination, bytes, what, &rename_file);
}

void replace_file(const fs::path& destination, std::span<const uint8_t> bytes,
                  std::string_view what, FileRename rename) {
  const std::string subject = std::string(what) + ": " + destination.string();
  const fs::path temporary = destination.string() + ".tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  if (!out) {
    throw std::runtime_error("unable to create " + subject);
  }
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  std::error_code ignored;
  // Tested after the close, since buffered bytes may be written out only then; one test covers
  // both the write and the close.
  if (!out) {
    fs::remove(temporary, ignored);
    throw std::runtime_error("unable to write " + subject);
  }

  // No removal of the old file first: the rename replaces it atomically, and when the rename
  // fails the old file must survive.
  std::error_code error;
  rename(temporary, destination, error);
  if (error) {
    // The removal has its own error code, so `error` still holds the rename's reason for the
    // message.
    fs::remove(temporary, ignored);
    throw std::runtime_error("unable to install " + subject + ": " + error.message());
  }
}

}  // namespace zorvane::assets

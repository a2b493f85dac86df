/*
 * Reads and writes the save RAM as one raw block of a fixed size, with no header. The free
 * functions do the file work and report failure as false. OvSaveRamFile passes them to its keeper,
 * which learns of a refused file only in load, so load has to come before save.
 */
#include "app/shell/save_ram_file.h"

#include <fstream>
#include <string_view>
#include <utility>

#include "app/shell/settings_file.h"

namespace zorvane::app {

namespace {

bool read_save_ram(const std::filesystem::path& path, std::vector<uint8_t>& ram) {
  if (path.empty()) return false;
  // Opening at the end makes tellg() below give the file's size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  // A failed tellg() gives -1, which is refused here as well.
  if (size != static_cast<std::streamoff>(kZorvaneOvSaveRamSize)) return false;
  // Without this the read would start at the end and get nothing.
  in.seekg(0);
  std::vector<uint8_t> bytes(kZorvaneOvSaveRamSize);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    return false;
  }
  // The caller's buffer changes only now, after a full read.
  ram = std::move(bytes);
  return true;
}

}  // namespace

bool load_zorvane_ov_save_ram(const std::filesystem::path& path, std::vector<uint8_t>& ram) {
  return false_on_exception([&] { return read_save_ram(path, ram); });
}

bool save_zorvane_ov_save_ram(const std::filesystem::path& path, std::span<const uint8_t> ram,
                              const AtomicFileIo& io) {
  if (path.empty() || ram.size() != kZorvaneOvSaveRamSize) return false;
  return replace_file(path, std::string_view(reinterpret_cast<const char*>(ram.data()), ram.size()),
                      io);
}

OvSaveRamFile::OvSaveRamFile(std::filesystem::path path, StartupTrace* log, const AtomicFileIo& io)
    : file_(std::move(path), log, "the cartridge RAM is not saved"), io_(io) {}

bool OvSaveRamFile::load(std::vector<uint8_t>& ram) {
  return file_.load(
      [&](const std::filesystem::path& path) { return load_zorvane_ov_save_ram(path, ram); });
}

bool OvSaveRamFile::save(std::span<const uint8_t> ram) {
  return file_.save(
      [&](const std::filesystem::path& path) { return save_zorvane_ov_save_ram(path, ram, io_); });
}

}  // namespace zorvane::app

#include "state/state_file.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>

#include "state/container.h"

namespace zorvane::state {
namespace {

constexpr int kReserveAttempts = 64;

// Process-wide, so two saves in one process never try the same temporary name.
std::atomic<uint64_t> temporary_sequence{0};

// Removes the temporary file and its folder on every way out of write_atomic.
class TemporarySlot {
 public:
  explicit TemporarySlot(std::filesystem::path folder)
      : folder_(std::move(folder)), file_(folder_ / "state.tmp") {}
  ~TemporarySlot() {
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
    std::filesystem::remove(folder_, ignored);
  }
  TemporarySlot(const TemporarySlot&) = delete;
  TemporarySlot& operator=(const TemporarySlot&) = delete;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

}  // namespace

void write_atomic(const std::filesystem::path& target, std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > kMaxContainerSize || target.filename().empty()) {
    throw std::runtime_error("Invalid save-state file");
  }
  std::filesystem::path parent = target.parent_path();
  if (parent.empty()) {
    parent = ".";
  }
  std::filesystem::create_directories(parent);

  const std::string ticks = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::chrono::steady_clock::now().time_since_epoch())
                                               .count());
  std::filesystem::path folder;
  for (int attempt = 0; attempt < kReserveAttempts && folder.empty(); ++attempt) {
    const uint64_t sequence = temporary_sequence.fetch_add(1);
    std::filesystem::path candidate =
        parent / (".zkv-state-" + ticks + "-" + std::to_string(sequence));
    if (std::filesystem::create_directory(candidate)) {
      folder = std::move(candidate);
    }
  }
  if (folder.empty()) {
    throw std::runtime_error("Cannot reserve save-state temporary file");
  }

  const TemporarySlot slot(folder);
  {
    std::ofstream out;
    out.exceptions(std::ios::failbit | std::ios::badbit);
    out.open(slot.file(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.flush();
    out.close();
  }
  std::filesystem::rename(slot.file(), target);
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in.is_open()) {
    throw std::runtime_error("Save-state slot is empty or unreadable");
  }
  const std::streamoff size = in.tellg();
  if (size < 1 || static_cast<uint64_t>(size) > kMaxContainerSize) {
    throw std::runtime_error("Invalid save-state file size");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  // A byte beyond the size seen at the start means the file grew while we read it.
  if (!in || in.gcount() != size || in.peek() != std::ifstream::traits_type::eof()) {
    throw std::runtime_error("Save-state file changed or could not be read completely");
  }
  return bytes;
}

}  // namespace zorvane::state

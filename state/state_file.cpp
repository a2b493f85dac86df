/*
 * Saves, reads and tidies save-state files. write_atomic reserves a folder of its own beside the
 * target, writes the bytes there and renames the file over the target, so a failure before the
 * rename leaves the old save alone. TemporarySlot then clears what is left; a killed process skips
 * that, and remove_stale_temporaries later finds such folders by the same prefix and file name.
 * read_file accepts the same size range as write_atomic.
 */
#include "state/state_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "state/container.h"

namespace zorvane::state {
namespace {

constexpr int kReserveAttempts = 64;
constexpr std::string_view kTemporaryPrefix = ".zkv-state-";
constexpr std::string_view kTemporaryFile = "state.tmp";

// Process-wide, so two saves in one process never try the same temporary name.
std::atomic<uint64_t> temporary_sequence{0};

// Removes the temporary file and its folder on every way out of write_atomic.
class TemporarySlot {
 public:
  // Takes charge of a folder that already exists; folder_ must stay declared first because file_
  // is built from it.
  explicit TemporarySlot(std::filesystem::path folder)
      : folder_(std::move(folder)), file_(folder_ / kTemporaryFile) {}
  ~TemporarySlot() {
    // The file goes first, since remove() does not delete a non-empty folder. Errors are dropped
    // because this may run while an exception unwinds; after a successful rename the file is
    // simply absent.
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

// Writes all of `bytes` to `file`. A failure (a full disk, a size limit) names the slot file the
// user knows, `target`, and the system's reason.
void write_whole(const std::filesystem::path& file, const std::filesystem::path& target,
                 std::span<const uint8_t> bytes) {
  const auto fail = [&](int error) {
    throw std::runtime_error("Cannot write save-state file \"" + target.string() +
                             "\": " + std::generic_category().message(error != 0 ? error : EIO));
  };
  errno = 0;
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) fail(errno);
  // Flushing here makes errors in buffered bytes show up while errno still belongs to the write.
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
  // Kept aside because fclose() may change errno; the file is closed even after a failed write, so
  // the handle is released before the throw.
  const int write_error = errno;
  errno = 0;
  const bool closed = std::fclose(out) == 0;
  if (!written) fail(write_error);
  if (!closed) fail(errno);
}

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
        parent / (std::string(kTemporaryPrefix) + ticks + "-" + std::to_string(sequence));
    // False means the name was already taken, so the next sequence number is tried; true proves
    // that this call made the folder.
    if (std::filesystem::create_directory(candidate)) {
      folder = std::move(candidate);
    }
  }
  if (folder.empty()) {
    throw std::runtime_error("Cannot reserve save-state temporary file");
  }

  const TemporarySlot slot(folder);
  write_whole(slot.file(), target, bytes);
  // Source and target lie under the same parent folder, so the finished file is moved into place
  // rather than copied.
  std::filesystem::rename(slot.file(), target);
}

size_t remove_stale_temporaries(const std::filesystem::path& folder, std::chrono::seconds age) {
  namespace fs = std::filesystem;
  const fs::file_time_type cutoff = fs::file_time_type::clock::now() - age;
  // Only the one file a write makes, and only once neither was touched for a while.
  const auto stale = [&](const fs::path& candidate) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(candidate, error)) ||
        fs::last_write_time(candidate, error) > cutoff || error) {
      return false;
    }
    const fs::path file = candidate / kTemporaryFile;
    // An empty folder passes too, as when the process died before creating the file. If listing
    // fails, the loop ends and the last return rejects the folder.
    for (fs::directory_iterator inside(candidate, error), end; inside != end;
         inside.increment(error)) {
      if (error || inside->path() != file ||
          !fs::is_regular_file(fs::symlink_status(file, error)) ||
          fs::last_write_time(file, error) > cutoff || error) {
        return false;
      }
    }
    return !error;
  };
  std::error_code error;
  std::vector<fs::path> found;
  // Candidates are gathered first so that deletion does not disturb the iteration.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with(kTemporaryPrefix) && stale(it->path())) {
      found.push_back(it->path());
    }
  }
  size_t removed = 0;
  for (const fs::path& candidate : found) {
    fs::remove(candidate / kTemporaryFile, error);
    // Not recursive: a folder that gained another file meanwhile stays and is not counted.
    if (fs::remove(candidate, error)) ++removed;
  }
  return removed;
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in.is_open()) {
    throw std::runtime_error("Save-state slot is empty or unreadable");
  }
  // The file was opened at its end, so this is its size; a failed tellg() gives -1 and is refused
  // below.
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

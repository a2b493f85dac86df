// The pack builder tool's writer: a folder of FLAC tracks becomes a pack the reader accepts,
// and a folder it cannot make a whole pack of leaves nothing behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "audio/msu/msu1_pack.h"
#include "tests/audio/msu_fixtures.h"
#include "tests/support/temp_folder.h"
#include "tools/msu_pack/msu_pack_writer.h"

namespace zorvane::audio {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using ::testing::StartsWith;

// Track n of the folder under one of the names people give them.
std::string track_name(size_t n) {
  // The names vary in leading zero, prefix and case of the extension. The usual prefix itself
  // contains a digit, so the writer has to take the number at the end of the name:
  // "Zorvane-MSU1-12.flac" is track 12.
  if (n == 7) return "07.flac";
  if (n == 8) return "Track-8.FLAC";
  return "Zorvane-MSU1-" + std::to_string(n) + ".flac";
}

// The tracks in the folder "tracks" of `temp`.
fs::path fill(const zorvane::testing::TempFolder& temp, const testing::Tracks& tracks) {
  fs::create_directories(temp.path() / "tracks");
  for (size_t i = 0; i < tracks.size(); ++i) temp.write("tracks/" + track_name(i + 1), tracks[i]);
  return temp.path() / "tracks";
}

TEST(MsuPackWriterTest, FolderOfTracksBecomesAValidPack) {
  const zorvane::testing::TempFolder temp;
  const testing::Tracks tracks = testing::small_tracks();
  const fs::path folder = fill(temp, tracks);
  // A file that is not FLAC must be passed over, not refused.
  temp.write("tracks/notes.txt", Bytes{'h', 'i'});
  const fs::path output = temp.write("old.pak", Bytes{1, 2, 3});  // replaced

  tools::write_msu_pack(folder, output);
  const Msu1Pack pack(output);
  ASSERT_TRUE(pack.valid());
  for (uint16_t track = 1; track <= 52; ++track) {
    // The tracks are ramps of different lengths, 64 to 115 frames, so two swapped tracks would be
    // noticed. The bytes must come back unchanged, without re-encoding.
    EXPECT_EQ(pack.load_track(track), tracks[track - 1]) << "track " << track;
  }
  EXPECT_FALSE(fs::exists(temp.path() / "old.pak.tmp"));
}

TEST(MsuPackWriterTest, IncompleteFoldersAreRefusedAndLeaveNothing) {
  struct Case {
    const char* name;
    // The edit gets the temporary folder as well as the track folder, because writing a file goes
    // through the former.
    std::function<void(const zorvane::testing::TempFolder&, const fs::path&)> edit;
    // Only the start is compared, as the messages go on with details that depend on the case or
    // the temporary path.
    std::string message_start;
  };
  const Case cases[] = {
      {.name = "a missing track",
       .edit = [](const auto&, const fs::path& f) { fs::remove(f / track_name(17)); },
       .message_start = "the pack needs all 52 tracks; missing in "},
      {.name = "a track given twice",
       .edit = [](const auto&,
                  const fs::path& f) { fs::copy_file(f / track_name(5), f / "again-5.flac"); },
       .message_start = "track 5 is given twice: "},
      {.name = "a number beyond 52",
       .edit = [](const auto&,
                  const fs::path& f) { fs::copy_file(f / track_name(5), f / "bonus-53.flac"); },
       .message_start = "no track number 1-52 at the end of the name: "},
      {.name = "a track that does not decode",
       .edit =
           [](const zorvane::testing::TempFolder& temp, const fs::path&) {
             // This overwrites the good track 9 under its own name, so the folder still has all 52
             // numbers and only the decoding check can refuse it.
             temp.write("tracks/" + track_name(9),
                        testing::damaged_flac(testing::ramp_track(5000)));
           },
       .message_start = "track 9 is not a FLAC stream the player can decode: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const zorvane::testing::TempFolder temp;
    // Each case begins with a complete valid folder, which leaves the edit as the only reason for
    // refusal.
    const fs::path folder = fill(temp, testing::small_tracks());
    c.edit(temp, folder);
    const fs::path output = temp.path() / msu_pack::kFileName;
    try {
      tools::write_msu_pack(folder, output);
      // ADD_FAILURE records the failure without throwing, so the checks for leftover files still
      // run.
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_THAT(error.what(), StartsWith(c.message_start));
    }
    EXPECT_FALSE(fs::exists(output));
    // The temporary name beside the output is checked too, since a refusal must not leave a partly
    // written pack there either.
    EXPECT_FALSE(fs::exists(output.string() + ".tmp"));
  }
}

}  // namespace
}  // namespace zorvane::audio

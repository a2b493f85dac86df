// The pack's table checks, the letter-case lookup of its name, and track delivery.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "assets/crc32.h"
#include "audio/msu/msu1_pack.h"
#include "tests/audio/msu_fixtures.h"
#include "tests/support/temp_folder.h"

namespace zorvane::audio {
namespace {

using testing::Bytes;
using testing::entry_offset;
using testing::store_le32;
using testing::store_le64;

// The 52 small tracks back to back, with `gap` bytes that belong to no track after track 10.
Bytes pack_with_gap(const testing::Tracks& tracks, size_t gap) {
  // Tracks must not outnumber the entries, since the loop writes one entry for each.
  std::array<tools::MsuPackEntry, msu_pack::kTrackCount> entries{};
  Bytes data;
  for (size_t i = 0; i < tracks.size(); ++i) {
    // Offsets count from the start of the file, so the header size is added to the data gathered
    // so far.
    entries[i] = {.offset = msu_pack::kHeaderSize + data.size(),
                  .size = tracks[i].size(),
                  .crc = assets::crc32(tracks[i])};
    data.insert(data.end(), tracks[i].begin(), tracks[i].end());
    // Tracks are numbered from 1, so this is i = 9. The gap goes in after entry 10 is recorded:
    // track 10's size leaves it out, and track 11's offset steps over it.
    if (i + 1 == 10) data.insert(data.end(), gap, 0xEE);
  }
  // The header can be made only now, when the offsets, sizes and checksums are known.
  Bytes pack = tools::msu_pack_header(entries);
  pack.insert(pack.end(), data.begin(), data.end());
  return pack;
}

// Reads back what store_le64 writes, so an edit can shift a value relative to the one already in
// the table.
uint64_t field64(const Bytes& pack, size_t at) {
  return assets::load_le64(pack, at);
}

TEST(Msu1PackTest, TableChecks) {
  const testing::Tracks tracks = testing::small_tracks();
  struct Case {
    const char* name;
    std::function<void(Bytes&)> edit;
    // False by default, so the damage cases can leave it out.
    bool valid = false;
  };
  // Within an entry the edits use the offset at +0, the size at +8 and the reserved field at +20;
  // version and track count sit at bytes 8 and 12 of the file. Gaps between tracks are allowed,
  // but the last track must end exactly at the end of the file. A size of 2^64 - 1 added to an
  // offset wraps to offset - 1, which looks like an end inside the file, so a plain sum cannot be
  // relied on.
  const Case cases[] = {
      {.name = "as built", .edit = [](Bytes&) {}, .valid = true},
      {.name = "a gap between two tracks",
       .edit = [&](Bytes& pack) { pack = pack_with_gap(tracks, 7); },
       .valid = true},
      {.name = "last track ends one byte before the end of the file",
       .edit = [](Bytes& pack) { pack.push_back(0); }},
      {.name = "last track runs one byte past the end of the file",
       .edit = [](Bytes& pack) { pack.pop_back(); }},
      {.name = "track 2 overlaps track 1",
       .edit =
           [](Bytes& pack) {
             // Moving the start back by one and adding one to the size keeps the end in place:
             // 5000 + 300 and 4999 + 301 both end at 5300. That leaves the overlap as the one
             // thing wrong.
             const size_t at = entry_offset(2);
             store_le64(pack, at, field64(pack, at) - 1);
             store_le64(pack, at + 8, field64(pack, at + 8) + 1);
           }},
      {.name = "track 1 starts inside the header",
       .edit =
           [](Bytes& pack) {
             // The header takes 1264 bytes, so the track would begin at byte 1263. The size grows
             // by one to keep the end where it was, as above.
             store_le64(pack, entry_offset(1), msu_pack::kHeaderSize - 1);
             store_le64(pack, entry_offset(1) + 8, field64(pack, entry_offset(1) + 8) + 1);
           }},
      {.name = "a zero-sized track",
       .edit = [](Bytes& pack) { store_le64(pack, entry_offset(7) + 8, 0); }},
      {.name = "track offset beyond the file",
       .edit = [](Bytes& pack) { store_le64(pack, entry_offset(52), pack.size() + 1); }},
      {.name = "a huge size that wraps the end offset",
       .edit = [](Bytes& pack) { store_le64(pack, entry_offset(52) + 8, ~uint64_t{0}); }},
      {.name = "reserved field not 0",
       .edit = [](Bytes& pack) { store_le32(pack, entry_offset(3) + 20, 1); }},
      {.name = "version 2", .edit = [](Bytes& pack) { store_le32(pack, 8, 2); }},
      {.name = "51 tracks", .edit = [](Bytes& pack) { store_le32(pack, 12, 51); }},
      {.name = "wrong magic", .edit = [](Bytes& pack) { pack[6] = '2'; }},
      {.name = "magic without its zero byte", .edit = [](Bytes& pack) { pack[7] = ' '; }},
      {.name = "a file of exactly the header's 1264 bytes",
       .edit = [](Bytes& pack) { pack.resize(msu_pack::kHeaderSize); }},
      {.name = "a file shorter than the header", .edit = [](Bytes& pack) { pack.resize(1000); }},
      {.name = "an empty file", .edit = [](Bytes& pack) { pack.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Edits work in place, so each case needs a freshly built pack.
    Bytes bytes = testing::build_pack(tracks);
    c.edit(bytes);
    const zorvane::testing::TempFolder folder;
    const Msu1Pack pack(folder.write(msu_pack::kFileName, bytes));
    EXPECT_EQ(pack.valid(), c.valid);
    // One bad entry makes the whole pack unusable: with only track 3's reserved field changed,
    // tracks 1 and 52 come back empty too.
    EXPECT_EQ(pack.load_track(1), c.valid ? tracks[0] : Bytes{});
    EXPECT_EQ(pack.load_track(52), c.valid ? tracks[51] : Bytes{});
  }
}

TEST(Msu1PackTest, DeliversEachTrackAndNothingOutsideOneTo52) {
  const testing::Tracks tracks = testing::small_tracks();
  const zorvane::testing::TempFolder folder;
  const Msu1Pack pack(folder.write(msu_pack::kFileName, testing::build_pack(tracks)));
  // Stops here if the pack was refused, since the loop would then report 52 misleading failures.
  ASSERT_TRUE(pack.valid());
  for (uint16_t track = 1; track <= 52; ++track) {
    EXPECT_EQ(pack.load_track(track), tracks[track - 1]) << "track " << track;
  }
  EXPECT_TRUE(pack.load_track(0).empty());
  EXPECT_TRUE(pack.load_track(53).empty());
}

TEST(Msu1PackTest, TrackAlteredAfterOpeningIsNotDelivered) {
  const testing::Tracks tracks = testing::small_tracks();
  const Bytes bytes = testing::build_pack(tracks);
  const zorvane::testing::TempFolder folder;
  const std::filesystem::path file = folder.write(msu_pack::kFileName, bytes);
  const Msu1Pack pack(file);
  ASSERT_TRUE(pack.valid());
  {
    // Opening with both in and out keeps the existing contents, where out alone would truncate the
    // file. The inner scope closes the stream, so the byte is on its way to the file before
    // load_track reads it.
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    // Ten bytes into track 5's data, so the table stays intact and the damage can be noticed only
    // when the track itself is checked.
    out.seekp(static_cast<std::streamoff>(field64(bytes, entry_offset(5))) + 10);
    out.put('\x7F');
  }
  EXPECT_TRUE(pack.load_track(5).empty());
  EXPECT_EQ(pack.load_track(6), tracks[5]) << "the other tracks are untouched";
  std::filesystem::remove(file);
  // Track 6 was delivered a moment ago, so this also shows that track data is read from the file
  // on each request and not kept.
  EXPECT_TRUE(pack.load_track(6).empty()) << "a pack that has gone has no tracks";
}

TEST(Msu1PackTest, NameIsFoundInAnyLetterCase) {
  const Bytes bytes = testing::build_pack(testing::small_tracks());
  const zorvane::testing::TempFolder folder;
  folder.write("zorvane-msu1.pak", bytes);
  const Msu1Pack pack(folder.path() / msu_pack::kFileName);
  EXPECT_TRUE(pack.valid());
  // path() gives the name found on disk, not the spelling that was asked for.
  EXPECT_EQ(pack.path().filename(), "zorvane-msu1.pak");
}

// The second half needs a file system that tells letter case apart, because the folder and the
// file have names that differ only in case.
TEST(Msu1PackTest, FolderWithThePacksNameIsNotAPack) {
  const zorvane::testing::TempFolder folder;
  std::filesystem::create_directory(folder.path() / msu_pack::kFileName);
  EXPECT_FALSE(Msu1Pack(folder.path() / msu_pack::kFileName).valid());

  // A file of the same name in other letters beside that folder is the pack.
  folder.write("ZORVANE-MSU1.PAK", testing::build_pack(testing::small_tracks()));
  // The folder matches the requested spelling exactly, so the search has to reject it and go on to
  // the other entry.
  const Msu1Pack pack(folder.path() / msu_pack::kFileName);
  EXPECT_TRUE(pack.valid());
  EXPECT_EQ(pack.path().filename(), "ZORVANE-MSU1.PAK");
}

TEST(Msu1PackTest, MissingPackHasNoTracks) {
  const zorvane::testing::TempFolder folder;
  const Msu1Pack pack(folder.path() / msu_pack::kFileName);
  EXPECT_FALSE(pack.valid());
  // With nothing found, path() stays at the location that was asked for.
  EXPECT_EQ(pack.path(), folder.path() / msu_pack::kFileName);
  EXPECT_TRUE(pack.load_track(1).empty());
}

}  // namespace
}  // namespace zorvane::audio

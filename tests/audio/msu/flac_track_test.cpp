// Whole-track decoding: exact samples, other sample widths brought to 16 bits, and streams that
// must be refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "audio/msu/flac_track.h"
#include "tests/audio/msu_fixtures.h"

namespace {

// The largest single allocation made through operator new while a watch is open: a refused
// track must not have held its samples on the way to the refusal.
bool flac_allocation_watch_open = false;
// In bytes. This and the flag are plain variables without locking, so the code being measured has
// to allocate on one thread.
size_t flac_largest_allocation = 0;

// Common path of the replaced operator new forms below. The size is recorded before malloc is
// tried, so a huge request counts even when it fails.
void* watched_allocation(size_t size) {
  if (flac_allocation_watch_open && size > flac_largest_allocation) flac_largest_allocation = size;
  // operator new must return a non-null pointer for size 0, but malloc(0) may return null, so one
  // byte is asked for instead.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

// Replacing the global operators affects the whole program this file is linked into, and they must
// stand outside any namespace. The new and delete forms belong together: memory from malloc here
// has to reach free below.
void* operator new(size_t size) {
  return watched_allocation(size);
}
void* operator new[](size_t size) {
  return watched_allocation(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    // The function is noexcept, so an escaping bad_alloc would end the program; the caller expects
    // null instead.
    return watched_allocation(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* memory) noexcept {
  // free accepts null, as deleting a null pointer requires.
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
// The size passed by the compiler is not needed, because free finds the block from its address
// alone.
void operator delete(void* memory, size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, size_t) noexcept {
  std::free(memory);
}
// Called when a constructor throws inside a nothrow new expression.
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}

namespace zorvane::audio {
namespace {

// The largest allocation `decode` makes.
template <typename Decode>
size_t largest_allocation_of(Decode decode) {
  // Cleared before the watch opens, so a figure from an earlier measurement cannot leak in. The
  // result is the largest single request, not the total, and freeing memory does not lower it.
  flac_largest_allocation = 0;
  flac_allocation_watch_open = true;
  decode();
  flac_allocation_watch_open = false;
  return flac_largest_allocation;
}

using testing::Bytes;

TEST(FlacTrackTest, SixteenBitSamplesComeBackExactly) {
  struct Case {
    const char* name;
    std::vector<int16_t> samples;
    uint32_t channels;
    uint32_t rate;
  };
  const Case cases[] = {
      {.name = "stereo ramp, several blocks",
       .samples = testing::stereo_ramp(10000, 20),
       .channels = 2,
       .rate = 32000},
      {.name = "mono at 44.1 kHz",
       .samples = {-32768, -1, 0, 1, 32767, 1234, -4321},
       .channels = 1,
       .rate = 44100},
      {.name = "four channels",
       .samples = {1, 2, 3, 4, -1, -2, -3, -4},
       .channels = 4,
       .rate = 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<DecodedTrack> track =
        decode_flac_track(testing::encode_flac(c.samples, c.channels, c.rate));
    // Fatal, because the optional is dereferenced right after.
    ASSERT_TRUE(track.has_value());
    EXPECT_EQ(track->samples, c.samples);
    EXPECT_EQ(track->channels, c.channels);
    EXPECT_EQ(track->sample_rate, c.rate);
    // A frame holds one sample for each channel: the 8 samples of the four-channel case make 2
    // frames.
    EXPECT_EQ(track->frames, c.samples.size() / c.channels);
  }
}

TEST(FlacTrackTest, OtherWidthsAreShiftedToSixteenBits) {
  struct Case {
    uint32_t bits;
    std::vector<int32_t> samples;
    std::vector<int16_t> expected;
  };
  // For 24 bits the shift is 8 places, so -257 becomes -2 where a division would give -1. Narrower
  // samples move up and get zero low bits, so the 12-bit maximum 2047 becomes 2047 * 16 = 32752,
  // short of 32767.
  const Case cases[] = {
      // Wider samples lose their low bits rounding toward minus infinity, as a shift does.
      {.bits = 24,
       .samples = {-8388608, -257, -256, -1, 0, 255, 256, 8388607},
       .expected = {-32768, -2, -1, -1, 0, 0, 1, 32767}},
      {.bits = 20, .samples = {-524288, -17, 17, 524287}, .expected = {-32768, -2, 1, 32767}},
      {.bits = 12, .samples = {-2048, -1, 0, 1, 2047}, .expected = {-32768, -16, 0, 16, 32752}},
      {.bits = 8, .samples = {-128, -1, 0, 1, 127}, .expected = {-32768, -256, 0, 256, 32512}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits");
    const std::optional<DecodedTrack> track =
        decode_flac_track(testing::encode_flac(c.samples, 1, 32000, c.bits));
    ASSERT_TRUE(track.has_value());
    EXPECT_EQ(track->samples, c.expected);
  }
}

TEST(FlacTrackTest, DamagedOrForeignStreamsAreRefused) {
  const Bytes good = testing::ramp_track(10000);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Damage anywhere refuses the whole track: the cut stream still has intact frames before the
  // last one, yet no shortened track comes back. The 42 bytes are the 4-byte magic, a 4-byte block
  // header and the 34-byte STREAMINFO block, with no audio after them.
  const Case cases[] = {
      {.name = "empty", .bytes = {}},
      {.name = "not FLAC", .bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
      {.name = "a frame that fails its checksum", .bytes = testing::damaged_flac(good)},
      {.name = "cut inside the last frame", .bytes = Bytes(good.begin(), good.end() - 10)},
      {.name = "only the stream header", .bytes = Bytes(good.begin(), good.begin() + 42)},
      {.name = "magic only", .bytes = {'f', 'L', 'a', 'C'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode_flac_track(c.bytes).has_value());
  }
  // Shows that the refusals above come from the damage and not from the source track.
  EXPECT_TRUE(decode_flac_track(good).has_value());
}

TEST(FlacTrackTest, TracksAboveTheSampleCapAreRefused) {
  // Three constant frames of 65535 samples: 196,605 samples from a file of a few dozen bytes.
  const Bytes three_frames = testing::constant_frames_flac(3);
  const std::optional<DecodedTrack> whole = decode_flac_track(three_frames);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->frames, 196605u);
  EXPECT_EQ(whole->samples.back(), 0x1234);
  struct Case {
    uint64_t cap;
    bool decodes;
  };
  // The cap is inclusive: 196605 samples pass at a cap of 196605 and fail at 196604. At 65535 the
  // first frame alone would fit, and the second goes past.
  const Case cases[] = {{.cap = 196605, .decodes = true},
                        {.cap = 196604, .decodes = false},
                        {.cap = 65535, .decodes = false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    EXPECT_EQ(decode_flac_track(three_frames, c.cap).has_value(), c.decodes);
  }
}

TEST(FlacTrackTest, TooLongTracksAreRefusedWithoutHoldingTheirSamples) {
  // 100 constant frames of 4096 samples: 409,600 samples (800 KiB held) from about 1 KiB.
  constexpr uint64_t kCap = 409599;
  // 8192 bytes, against 819,200 for the whole track, so even a buffer for two blocks would exceed
  // the limit.
  constexpr size_t kOneBlock = 4096 * sizeof(int16_t);
  struct Case {
    const char* name;
    uint64_t declared;
  };
  const Case cases[] = {
      {.name = "declares no length and decodes past the cap", .declared = 0},
      {.name = "declares more than the cap", .declared = kCap + 1},
      {.name = "declares one block and holds a hundred", .declared = 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built before the watch opens, so the encoder's own allocations are not counted.
    const Bytes stream = testing::constant_frames_flac(100, 4096, c.declared);
    // Starts as true so that the check below fails unless the decoder really reported a refusal.
    bool decoded = true;
    const size_t largest =
        largest_allocation_of([&] { decoded = decode_flac_track(stream, kCap).has_value(); });
    EXPECT_FALSE(decoded);
    EXPECT_LE(largest, kOneBlock);
  }
  // The same stream under a cap it fits is whole.
  const Bytes fits = testing::constant_frames_flac(100, 4096, 409600);
  const std::optional<DecodedTrack> track = decode_flac_track(fits, kCap + 1);
  ASSERT_TRUE(track.has_value());
  EXPECT_EQ(track->frames, 409600u);
  const std::optional<DecodedTrack> undeclared =
      decode_flac_track(testing::constant_frames_flac(100, 4096), kCap + 1);
  ASSERT_TRUE(undeclared.has_value());
  EXPECT_EQ(undeclared->samples.size(), 409600u);
  // No spare room may be left over. A buffer doubling from one block of 4096 would have ended with
  // a capacity of 524,288.
  EXPECT_EQ(undeclared->samples.capacity(), 409600u);
}

}  // namespace
}  // namespace zorvane::audio

#pragma once

// One stem of Spc700Audio: a sound-processor emulation that follows the driver upload through
// the boot-ROM handshake, then runs the driver and takes its share of the port writes. Private
// to the audio area.

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <tuple>
#include <type_traits>
#include <vector>

#include "audio/spc700_audio.h"
#include "platform/spc/spc.h"
#include "simulation/console/apu_port_write.h"
#include "state/stream.h"

namespace zorvane::audio {

// One stem as the 'SPC' 1 section stores it, in field order.
struct Spc700StemRecord {
  std::array<uint8_t, 0x10000> shadow_ram{};
  std::array<uint8_t, 4> port_latches{};
  uint8_t upload_state = 0;
  uint16_t upload_address = 0;
  uint16_t entry_address = 0;
  bool transfer = false;
  bool upload_active = false;
  bool driver_loaded = false;
  uint64_t uploaded_bytes = 0;
  std::array<int32_t, spc_filter_state_words> filter{};  // gain, bass, then the history
  std::vector<uint8_t> core;                             // as spc_copy_state streams it
  int32_t output_clocks = 0;  // clocks run since the output buffer was set
  int32_t extra_count = 0;
  std::array<int16_t, spc_extra_max> extra{};  // held-over samples, zero beyond the count
};

template <typename Record>
requires std::same_as<std::remove_const_t<Record>, Spc700StemRecord>
auto state_fields(Record& r) {
  return std::tie(r.shadow_ram, r.port_latches, r.upload_state, r.upload_address, r.entry_address,
                  r.transfer, r.upload_active, r.driver_loaded, r.uploaded_bytes, r.filter, r.core,
                  r.output_clocks, r.extra_count, r.extra);
}

class Spc700Audio::Impl {
 public:
  // Which port writes the stem takes once its driver runs.
  enum class CommandStream : uint8_t { kMusic = 0, kEffects = 1 };

  static constexpr size_t kRamSize = std::tuple_size_v<decltype(Spc700StemRecord::shadow_ram)>;

  Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // One audio period into `buffer` (3200 samples). `end_at_restart` finishes the period before
  // an upload restart; `periods`, when given, counts the periods the emulator finished.
  void render(std::vector<int16_t>& buffer, std::span<const simulation::ApuPortWrite> writes,
              bool end_at_restart, uint64_t* periods, CommandStream stream);

  bool driver_loaded() const { return driver_loaded_; }
  uint64_t uploaded_bytes() const { return uploaded_bytes_; }
  // Audio RAM: the emulator's while the driver runs, else the upload's shadow copy.
  std::vector<uint8_t> ram() const;
  uint8_t output_port(int port) const;
  Snapshot snapshot() const;

  // The stem's save-state record, and the input ports saved after both records.
  void save(state::Writer& writer) const;
  void save_input_ports(state::Writer& writer) const;
  // Loads a record into this stem, which must be freshly constructed.
  void load(state::Reader& reader);
  void load_input_ports(state::Reader& reader);

 private:
  enum UploadState : uint32_t { kIdle = 0, kAddress = 1, kCommand = 2, kKick = 3, kData = 4 };

  // Feeds one write to the upload follower; true when it started the driver.
  bool follow_upload(const simulation::ApuPortWrite& write);
  void start_driver();
  // A write of $FF to port 0 outside an upload: back to following an upload, keeping the
  // driver's audio RAM as the image the new upload writes into.
  void restart_upload();
  void end_period(uint64_t* periods);
  std::vector<uint8_t> save_image() const;

  std::unique_ptr<SpcEmulator, decltype(&spc_delete)> emulator_;
  std::unique_ptr<SpcFilter, decltype(&spc_filter_delete)> filter_;
  std::array<uint8_t, kRamSize> shadow_ram_;
  std::array<uint8_t, 4> port_latches_{};
  uint32_t upload_state_ = kIdle;
  uint16_t upload_address_ = 0;
  uint16_t entry_address_ = 0x0400;
  bool transfer_ = false;
  bool upload_active_ = true;
  bool driver_loaded_ = false;
  uint64_t uploaded_bytes_ = 0;
};

}  // namespace zorvane::audio

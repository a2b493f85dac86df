#pragma once

// One stem of Spc700Audio: a sound-processor emulation that follows the driver upload through
// the boot-ROM handshake, then runs the driver and takes its share of the port writes. Private
// to the audio area.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/spc700_audio.h"
#include "platform/spc/spc.h"
#include "simulation/apu_port_write.h"
#include "state/stream.h"

namespace zorvane::audio {

class Spc700Audio::Impl {
 public:
  // Which port writes the stem takes once its driver runs.
  enum class CommandStream : uint8_t { kMusic = 0, kEffects = 1 };

  static constexpr size_t kRamSize = 0x10000;

  Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // One audio period into `buffer` (3200 samples). `end_at_restart` finishes the period before
  // an upload restart; `periods`, when given, counts the periods the emulator finished.
  void render(std::vector<int16_t>& buffer, std::span<const simulation::ApuPortWrite> writes,
              bool end_at_restart, uint64_t* periods, CommandStream stream);

  bool driver_loaded() const { return driver_loaded_; }
  bool upload_active() const { return upload_active_; }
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

/*
 * Watches port writes as the boot ROM would, collects the uploaded driver in a shadow copy of
 * audio RAM, then starts the emulator from it and plays the stem's share of the writes. render is
 * the entry point: while an upload is active each write goes to follow_upload, afterwards to the
 * emulator. start_driver switches from the first mode to the second and restart_upload switches
 * back. The current RAM is therefore in shadow_ram_ during an upload and in the emulator while the
 * driver runs.
 */
#include "audio/spc700_stem.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace zorvane::audio {
namespace {

using simulation::ApuPortWrite;

// SPC image offsets.
constexpr size_t kImagePc = 0x25;  // PC low, PC high, A, X, Y, PSW, SP
constexpr size_t kImageRam = 0x100;
constexpr size_t kImageDsp = 0x10100;
constexpr size_t kIoPage = 0xF0;  // $F0-$FF: the processor's I/O registers
constexpr size_t kIoPageSize = 0x10;

// DSP registers.
constexpr size_t kDspMainVolumeLeft = 0x0C;
constexpr size_t kDspMainVolumeRight = 0x1C;
constexpr size_t kDspKeyOn = 0x4C;
constexpr size_t kDspFlags = 0x6C;
constexpr uint8_t kFlagsResetMuteNoEcho = 0xE0;

constexpr uint8_t kInitialStackPointer = 0xEF;
constexpr uint8_t kRestartValue = 0xFF;

// Applies only once the driver runs. Port 0 goes to the music stem alone, while commands 1 and 2
// on port 3 reach both stems, since the effect stem takes everything on ports 1 to 3.
bool stream_takes(Spc700Audio::Impl::CommandStream stream, const ApuPortWrite& write) {
  if (stream == Spc700Audio::Impl::CommandStream::kMusic) {
    // Port-3 commands 1 and 2 are music commands of the cartridge's sound driver.
    return write.port == 0 || (write.port == 3 && (write.value == 1 || write.value == 2));
  }
  return write.port >= 1 && write.port <= 3;
}

}  // namespace

Spc700Audio::Impl::Impl()
    : emulator_(spc_new(), spc_delete), filter_(spc_filter_new(), spc_filter_delete) {
  if (!emulator_ || !filter_) {
    throw std::runtime_error("could not allocate SPC700 audio emulator");
  }
  // Bytes the upload never writes keep this value in the image the driver starts from, except in
  // the I/O page, which start_driver zeroes.
  shadow_ram_.fill(0xFF);
  spc_filter_clear(filter_.get());
}

// Steps through the upload by which port is written, and ignores writes that do not fit the
// current step. For example, 0x00 on port 2, 0x04 on port 3, 1 on port 1 and any write to port 0
// open a data block, whose port-1 bytes then go to 0x0400, 0x0401 and so on.
bool Spc700Audio::Impl::follow_upload(const ApuPortWrite& write) {
  if (write.port > 3) return false;  // not a sound port
  port_latches_[write.port] = write.value;
  switch (upload_state_) {
    case kIdle:
      if (write.port == 2) {
        upload_address_ = write.value;
        upload_state_ = kAddress;
      }
      break;
    case kAddress:
      if (write.port == 2) {
        upload_address_ = write.value;
      } else if (write.port == 3) {
        // The address holds only a low byte here, because every way into kAddress assigns it
        // afresh, so the high byte can simply be ORed in.
        upload_address_ = static_cast<uint16_t>(upload_address_ | (write.value << 8));
        upload_state_ = kCommand;
      }
      break;
    case kCommand:
      if (write.port == 0) {
        // A kick straight after the address: the block is the final jump.
        transfer_ = false;
        entry_address_ = upload_address_;
        start_driver();
        return true;
      }
      if (write.port == 1) {
        // Nonzero announces a data block, zero a jump to the address; the choice takes effect at
        // the port-0 kick.
        transfer_ = write.value != 0;
        upload_state_ = kKick;
      } else if (write.port == 2) {
        upload_address_ = write.value;
        upload_state_ = kAddress;
      }
      break;
    case kKick:
      if (write.port == 0) {
        if (transfer_) {
          upload_state_ = kData;
        } else {
          entry_address_ = upload_address_;
          start_driver();
          return true;
        }
      }
      break;
    case kData:
      if (write.port == 1) {
        shadow_ram_[upload_address_] = write.value;
        // The cast wraps 0xFFFF to 0, so the index stays inside the 64 KB array.
        upload_address_ = static_cast<uint16_t>(upload_address_ + 1);
        ++uploaded_bytes_;
      } else if (write.port == 2) {
        upload_address_ = write.value;
        upload_state_ = kAddress;
      }
      break;
    default:
      break;
  }
  return false;
}

// The kit has no boot ROM: the driver starts from an SPC image of the uploaded RAM with the
// registers as the boot ROM leaves them when it jumps.
void Spc700Audio::Impl::start_driver() {
  // The image starts zeroed, so A, X, Y and PSW are 0 and only the program counter, low byte
  // first, and the stack pointer need setting.
  std::vector<uint8_t> image(spc_file_size, 0);
  spc_init_header(image.data());
  image[kImagePc] = static_cast<uint8_t>(entry_address_);
  image[kImagePc + 1] = static_cast<uint8_t>(entry_address_ >> 8);
  image[kImagePc + 6] = kInitialStackPointer;
  std::copy(shadow_ram_.begin(), shadow_ram_.end(), image.begin() + kImageRam);
  // These addresses are registers rather than memory, so neither uploaded bytes nor the 0xFF fill
  // may pass as register values.
  std::fill_n(image.begin() + kImageRam + kIoPage, kIoPageSize, 0);
  image[kImageDsp + kDspFlags] = kFlagsResetMuteNoEcho;
  // A failed load throws before the flags below change, so the stem still counts as uploading.
  if (const char* error = spc_load_spc(emulator_.get(), image.data(), spc_file_size)) {
    throw std::runtime_error(std::string("spc_load_spc") + ": " + error);
  }
  spc_filter_clear(filter_.get());
  upload_active_ = false;
  driver_loaded_ = true;
}

void Spc700Audio::Impl::restart_upload() {
  // Must run before driver_loaded_ is cleared: the emulator's RAM is copied back only if a driver
  // ran, otherwise the shadow copy is already current.
  if (driver_loaded_) {
    const std::vector<uint8_t> image = save_image();
    std::copy_n(image.begin() + kImageRam, kRamSize, shadow_ram_.begin());
  }
  driver_loaded_ = false;
  upload_state_ = kIdle;
  upload_address_ = 0;
  transfer_ = false;
  upload_active_ = true;
  uploaded_bytes_ = 0;
}

void Spc700Audio::Impl::end_period(uint64_t* periods) {
  spc_end_frame(emulator_.get(), static_cast<spc_time_t>(kPeriodClocks));
  if (periods != nullptr) ++*periods;
}

void Spc700Audio::Impl::render(std::vector<int16_t>& buffer, std::span<const ApuPortWrite> writes,
                               bool end_at_restart, uint64_t* periods, CommandStream stream) {
  const int samples = static_cast<int>(kPeriodSamples);
  // Sized before the emulator gets a pointer into it, and not resized again in this call. The
  // zeros are the silence returned when no driver runs.
  buffer.assign(kPeriodSamples, 0);
  if (driver_loaded_) spc_set_output(emulator_.get(), buffer.data(), samples);
  uint32_t time = 0;
  bool started_here = false;
  for (const ApuPortWrite& write : writes) {
    // During an upload 0xFF on port 0 is an ordinary handshake value, so it restarts only when
    // none is active.
    if (write.port == 0 && write.value == kRestartValue && !upload_active_) {
      // Closes the running period and discards its sound when priming, or when the driver itself
      // started in this call. Otherwise the restart leaves the period unfinished and uncounted.
      if ((end_at_restart || started_here) && driver_loaded_) {
        end_period(periods);
        std::fill(buffer.begin(), buffer.end(), 0);
        time = 0;
      }
      restart_upload();
      follow_upload(write);
      continue;
    }
    if (upload_active_) {
      if (follow_upload(write)) {
        // A new driver gets the whole buffer and begins at clock 0, whatever the clock of the
        // write that started it.
        spc_set_output(emulator_.get(), buffer.data(), samples);
        time = 0;
        started_here = true;
      }
      continue;
    }
    if (!stream_takes(stream, write)) continue;
    // Writes keep their order: a clock behind the previous write is written at its time.
    time = std::max(time, std::min(write.clock, kPeriodClocks));
    // After a write at clock 900, one stamped 400 also goes in at 900, and one stamped 60000 goes
    // in at 51200, the period's end.
    spc_write_port(emulator_.get(), static_cast<spc_time_t>(time), write.port, write.value);
  }
  if (!driver_loaded_) return;
  end_period(periods);
  // The emulator may deliver fewer samples than asked for; the rest is silenced, and the filter
  // still runs over the full period.
  const int produced = std::clamp(spc_sample_count(emulator_.get()), 0, samples);
  std::fill(buffer.begin() + produced, buffer.end(), 0);
  spc_filter_run(filter_.get(), buffer.data(), samples);
}

std::vector<uint8_t> Spc700Audio::Impl::save_image() const {
  std::vector<uint8_t> image(spc_file_size, 0);
  spc_save_spc(emulator_.get(), image.data());
  return image;
}

std::vector<uint8_t> Spc700Audio::Impl::ram() const {
  if (!driver_loaded_) return {shadow_ram_.begin(), shadow_ram_.end()};
  const std::vector<uint8_t> image = save_image();
  return {image.begin() + kImageRam, image.begin() + kImageRam + kRamSize};
}

uint8_t Spc700Audio::Impl::output_port(int port) const {
  // Reads at clock 0 of the next period, since render has already ended the last one.
  return static_cast<uint8_t>(spc_read_port(emulator_.get(), 0, port));
}

Spc700Audio::Snapshot Spc700Audio::Impl::snapshot() const {
  const std::vector<uint8_t> image = save_image();
  Snapshot snapshot;
  snapshot.pc = static_cast<uint16_t>(image[kImagePc] | (image[kImagePc + 1] << 8));
  snapshot.a = image[kImagePc + 2];
  snapshot.x = image[kImagePc + 3];
  snapshot.y = image[kImagePc + 4];
  snapshot.psw = image[kImagePc + 5];
  snapshot.sp = image[kImagePc + 6];
  snapshot.dsp_flg = image[kImageDsp + kDspFlags];
  snapshot.dsp_kon = image[kImageDsp + kDspKeyOn];
  snapshot.dsp_main_volume_left = image[kImageDsp + kDspMainVolumeLeft];
  snapshot.dsp_main_volume_right = image[kImageDsp + kDspMainVolumeRight];
  for (int port = 0; port < 4; ++port) snapshot.output_ports[port] = output_port(port);
  return snapshot;
}

}  // namespace zorvane::audio

/* The sound-processor kit: one emulated SPC700 with its S-DSP and 64 KiB of audio RAM, and a
   stereo output filter. Times are sound-processor clocks (1.024 MHz) since the start of the
   current frame; one stereo output frame is produced every 32 clocks (32000 Hz). */
#ifndef ZORVANE_PLATFORM_SPC_SPC_H
#define ZORVANE_PLATFORM_SPC_SPC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SpcEmulator SpcEmulator;
typedef struct SpcFilter SpcFilter;
typedef int16_t spc_sample_t;
typedef int32_t spc_time_t;

enum {
  spc_clock_rate = 1024000,
  spc_clocks_per_sample = 32,
  spc_sample_rate = 32000,
  /* An SPC sound-file image: header (0x100), audio RAM (0x10000), DSP registers (0x80),
     unused (0x40), IPL area (0x40). */
  spc_file_size = 0x10200,
  /* Upper bound of the bytes spc_copy_state streams. */
  spc_state_size = 68608,
  /* Samples an emulator can hold over between output buffers. */
  spc_extra_max = 16,
  /* Filter defaults and the length of its state record. */
  spc_filter_gain_unit = 256,
  spc_filter_bass_default = 8,
  spc_filter_state_words = 8
};

/* Emulator lifetime. spc_new returns null when memory is short. */
SpcEmulator* spc_new(void);
void spc_delete(SpcEmulator* emulator);

/* Resets the emulator to an SPC image: CPU registers, audio RAM, DSP registers, timers and
   ports. Returns null on success, else a static error text. */
const char* spc_load_spc(SpcEmulator* emulator, const void* image, long size);
/* Writes the current state as an SPC image of spc_file_size bytes (header included). */
void spc_save_spc(SpcEmulator* emulator, void* image);
/* Writes the SPC file header (signature and version) at the start of an image. */
void spc_init_header(void* image);

/* Streams the complete internal state through copy(cursor, field, size): the same call order
   saves (copy reads from the field) or loads (copy writes into the field). At most
   spc_state_size bytes pass. */
typedef void (*spc_copy_func_t)(unsigned char** cursor, void* field, size_t size);
void spc_copy_state(SpcEmulator* emulator, unsigned char** cursor, spc_copy_func_t copy);

/* Output: the next samples go to this buffer from its start (interleaved stereo, count in
   samples, even). A null buffer discards output. */
void spc_set_output(SpcEmulator* emulator, spc_sample_t* buffer, int size);
int spc_sample_count(const SpcEmulator* emulator);

/* CPU-side ports ($2140-$2143): the emulator runs up to `time` first. */
int spc_read_port(SpcEmulator* emulator, spc_time_t time, int port);
void spc_write_port(SpcEmulator* emulator, spc_time_t time, int port, int value);
/* Runs to end_time and starts the next frame at time 0. */
void spc_end_frame(SpcEmulator* emulator, spc_time_t end_time);

/* State that spc_copy_state leaves to the host: the four input-port bytes as the SPC700 reads
   them, the clocks run since the output buffer was set, and the held-over samples. */
void spc_get_input_ports(const SpcEmulator* emulator, uint8_t ports[4]);
void spc_set_input_ports(SpcEmulator* emulator, const uint8_t ports[4]);
int32_t spc_output_clocks(const SpcEmulator* emulator);
void spc_set_output_clocks(SpcEmulator* emulator, int32_t clocks);
/* Copies up to spc_extra_max held-over samples out and returns their count. */
int spc_extra_samples(const SpcEmulator* emulator, spc_sample_t samples[16]);
void spc_set_extra_samples(SpcEmulator* emulator, const spc_sample_t samples[16], int count);

/* The output filter: gain (spc_filter_gain_unit = 1.0) and bass, with a running history. */
SpcFilter* spc_filter_new(void);
void spc_filter_delete(SpcFilter* filter);
void spc_filter_clear(SpcFilter* filter);
void spc_filter_run(SpcFilter* filter, spc_sample_t* samples, int count);
/* Eight words: gain, bass, then the filter's history. */
void spc_filter_get_state(const SpcFilter* filter, int32_t state[8]);
void spc_filter_set_state(SpcFilter* filter, const int32_t state[8]);

#ifdef __cplusplus
}
#endif

#endif

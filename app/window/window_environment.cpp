/*
 * Turns the texts of environment variables into checked values and maps renderer back-ends onto
 * those this platform offers. Both parsers go through whole_decimal, which takes digits alone, and
 * then apply their own range, so a bad text ends as an empty optional. Nothing is stored between
 * calls.
 */
#include "app/window/window_environment.h"

#include <charconv>
#include <cstdint>

namespace zorvane::app {
namespace {

// The whole text as a decimal number without sign.
std::optional<uint64_t> whole_decimal(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters leave `end` short of the text, and a number beyond 64 bits sets `error`;
  // "4x" and "4 " both give nothing.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<unsigned> parse_row_worker_count(const char* render_threads,
                                               const char* present_workers) {
  // Only null passes the choice on: an empty first text is still chosen and then refused.
  const char* text = render_threads != nullptr ? render_threads : present_workers;
  if (text == nullptr) return std::nullopt;
  const auto value = whole_decimal(text);
  if (!value || *value < 1 || *value > 8) return std::nullopt;
  return static_cast<unsigned>(*value);
}

std::optional<PixelSize> parse_test_window_size(std::string_view text) {
  // The first "x" splits, so "640x480x2" leaves "480x2" as the height, which is refused.
  const size_t separator = text.find('x');
  if (separator == std::string_view::npos) return std::nullopt;
  const auto width = whole_decimal(text.substr(0, separator));
  const auto height = whole_decimal(text.substr(separator + 1));
  if (!width || !height) return std::nullopt;
  // Checked at 64 bits, before the casts below narrow the values.
  if (*width < 256 || *width > 16384 || *height < 224 || *height > 16384) return std::nullopt;
  return PixelSize{static_cast<uint32_t>(*width), static_cast<uint32_t>(*height)};
}

render::RendererBackend supported_renderer_backend(render::RendererBackend backend) {
  return backend == render::RendererBackend::kVulkan ? backend : render::RendererBackend::kAuto;
}

render::RendererBackend next_renderer_backend(render::RendererBackend backend) {
  return backend == render::RendererBackend::kAuto ? render::RendererBackend::kVulkan
                                                   : render::RendererBackend::kAuto;
}

}  // namespace zorvane::app

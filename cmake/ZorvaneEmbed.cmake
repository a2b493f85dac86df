# zorvane_embed(<target> NAMESPACE <ns> NAME <name> FILE <path>)
# Carries a file inside the program: adds to <target> a translation unit defining
# `std::span<const std::uint8_t> <ns>::<name>()`. The bytes are placed by the assembler's
# .incbin, so large files cost no compile time.
function(zorvane_embed target)
  cmake_parse_arguments(EMBED "" "NAMESPACE;NAME;FILE" "" ${ARGN})
  string(MAKE_C_IDENTIFIER "${EMBED_NAMESPACE}_${EMBED_NAME}" symbol)
  set(symbol "zorvane_embedded_${symbol}")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  file(CONFIGURE OUTPUT "${output}" CONTENT [=[
// Generated from @EMBED_FILE@; do not edit.
#include <cstddef>
#include <cstdint>
#include <span>

__asm__(".section .rodata\n"
        ".balign 16\n"
        "@symbol@:\n"
        ".incbin \"@EMBED_FILE@\"\n"
        "@symbol@_end:\n"
        ".byte 0\n"
        ".previous\n");

extern "C" const std::uint8_t @symbol@[];
extern "C" const std::uint8_t @symbol@_end[];

namespace @EMBED_NAMESPACE@ {
std::span<const std::uint8_t> @EMBED_NAME@() {
  return {@symbol@, static_cast<std::size_t>(@symbol@_end - @symbol@)};
}
}  // namespace @EMBED_NAMESPACE@
]=] @ONLY)
  set_source_files_properties("${output}" PROPERTIES OBJECT_DEPENDS "${EMBED_FILE}")
  target_sources(${target} PRIVATE "${output}")
endfunction()

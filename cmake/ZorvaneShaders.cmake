# Compute shaders, compiled at build time and carried inside the program.
#
# zorvane_shader_library(<target> [EXCLUDE <files>...])
#   A static library of every .comp in the calling folder (shaders/<library>/), each compiled
#   with zorvane_compute_shader under its file name. Shaders listed in EXCLUDE are compiled by
#   the folder's own zorvane_compute_shader calls (variants, definitions).
#
# zorvane_compute_shader(<target> NAME <name> SOURCE <file.comp> [NAMESPACE <namespace>]
#                        [DEFINES <name=value>...] [VARIANTS <"name=value name=value">...]
#                        [DEPENDS <files>...])
#   Compiles a GLSL compute shader to SPIR-V (glslangValidator, with shaders/common/ on the
#   include path and a dependency file, so changing an included file rebuilds it), checks it
#   against SDL's compute binding layout (zorvane_shader_layout), translates it to Metal source
#   with SDL's Metal slots (spirv-cross) and carries both inside <target> as
#   zorvane::render::<name>_shader::spirv(), ::metal() and ::blobs() (both with the resource
#   counts and work-group size the pipeline is created with); NAMESPACE puts <name>_shader in
#   another namespace than zorvane::render (for a pass that lives in zorvane::render::shadows).
#   DXIL cannot be produced on this platform, so ::dxil() is empty. With VARIANTS the shader is
#   compiled once per entry (its blank-separated definitions) and the functions are numbered:
#   spirv0(), metal0(), blobs0(), spirv1() ... The declarations are in the generated header
#   "<folder>/<name>_shader.h" ("shaders/device/proof_shader.h" for shaders/device/proof.comp).
#   DEPENDS names generated files the shader includes (from ${PROJECT_BINARY_DIR}/generated/glsl/),
#   made before it compiles.
set(ZORVANE_SHADER_STEPS "${CMAKE_CURRENT_LIST_DIR}/ZorvaneShaderSteps.cmake")

function(zorvane_shader_library target)
  cmake_parse_arguments(LIBRARY "" "" "EXCLUDE" ${ARGN})
  add_library(${target} STATIC)
  target_link_libraries(${target} PUBLIC zorvane_options)
  target_include_directories(${target} PUBLIC "${PROJECT_BINARY_DIR}/generated")
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.comp")
  foreach(excluded IN LISTS LIBRARY_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  foreach(source IN LISTS sources)
    get_filename_component(name "${source}" NAME_WE)
    zorvane_compute_shader(${target} NAME ${name} SOURCE "${source}")
  endforeach()
endfunction()

# One blob: <out>/<stem>.spv, .metal and .layout.inc from <source> with <defines> (a list) and
# the generated includes <depends> (a list).
function(zorvane_compile_shader_blob target source stem defines depends)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/compiled")
  set(spirv "${out}/${stem}.spv")
  set(metal "${out}/${stem}.metal")
  set(layout "${out}/${stem}.layout.inc")
  # Lists cannot cross the command line: the step script splits them again.
  string(REPLACE ";" "|" define_text "${defines}")
  set(includes "${PROJECT_SOURCE_DIR}/shaders/common|${PROJECT_BINARY_DIR}/generated/glsl")
  add_custom_command(OUTPUT "${spirv}" "${metal}" "${layout}"
    COMMAND ${CMAKE_COMMAND}
      "-DGLSLANG=${GLSLANG_VALIDATOR}" "-DSPIRV_CROSS=${SPIRV_CROSS}"
      "-DLAYOUT_TOOL=$<TARGET_FILE:zorvane_shader_layout>"
      "-DSOURCE=${source}" "-DSPIRV=${spirv}" "-DMETAL=${metal}" "-DLAYOUT=${layout}"
      "-DDEFINES=${define_text}" "-DINCLUDES=${includes}" "-DDEPFILE=${spirv}.d"
      -P "${ZORVANE_SHADER_STEPS}"
    DEPENDS "${source}" zorvane_shader_layout "${ZORVANE_SHADER_STEPS}" ${depends}
    DEPFILE "${spirv}.d"
    COMMENT "Compiling shader ${stem}"
    VERBATIM)
  target_sources(${target} PRIVATE "${spirv}" "${metal}" "${layout}")
  set_source_files_properties("${layout}" PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

function(zorvane_compute_shader target)
  cmake_parse_arguments(SHADER "" "NAME;SOURCE;NAMESPACE" "DEFINES;VARIANTS;DEPENDS" ${ARGN})
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT SHADER_NAMESPACE)
    set(SHADER_NAMESPACE "zorvane::render")
  endif()
  set(ns "${SHADER_NAMESPACE}::${SHADER_NAME}_shader")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/compiled")
  if(SHADER_VARIANTS)
    set(suffixes)
    set(index 0)
    foreach(variant IN LISTS SHADER_VARIANTS)
      separate_arguments(variant_defines UNIX_COMMAND "${variant}")
      list(APPEND suffixes ${index})
      zorvane_compile_shader_blob(${target} "${SHADER_SOURCE}" "${SHADER_NAME}${index}"
        "${SHADER_DEFINES};${variant_defines}" "${SHADER_DEPENDS}")
      math(EXPR index "${index} + 1")
    endforeach()
  else()
    set(suffixes "-")
    zorvane_compile_shader_blob(${target} "${SHADER_SOURCE}" "${SHADER_NAME}" "${SHADER_DEFINES}"
      "${SHADER_DEPENDS}")
  endif()

  set(declarations "")
  foreach(suffix IN LISTS suffixes)
    if(suffix STREQUAL "-")
      set(suffix "")  # the one blob of a shader without variants is not numbered
    endif()
    set(stem "${SHADER_NAME}${suffix}")
    zorvane_embed(${target} NAMESPACE ${ns} NAME spirv${suffix} FILE "${out}/${stem}.spv")
    zorvane_embed(${target} NAMESPACE ${ns} NAME metal${suffix} FILE "${out}/${stem}.metal")
    set(blobs_source "${out}/${stem}_blobs.cpp")
    file(CONFIGURE OUTPUT "${blobs_source}" CONTENT [=[
// Generated; do not edit.
#include "@folder@/@SHADER_NAME@_shader.h"

namespace @ns@ {
::zorvane::render::ComputeShaderBlobs blobs@suffix@() {
  return {.spirv = spirv@suffix@(),
          .dxil = dxil@suffix@(),
          .metal = metal@suffix@(),
          .layout =
#include "@out@/@stem@.layout.inc"
  };
}
}  // namespace @ns@
]=] @ONLY)
    set_source_files_properties("${blobs_source}" PROPERTIES OBJECT_DEPENDS "${out}/${stem}.layout.inc")
    target_sources(${target} PRIVATE "${blobs_source}")
    string(APPEND declarations "\
std::span<const std::uint8_t> spirv${suffix}();
// Metal source text, followed in memory by a terminating zero byte.
std::span<const std::uint8_t> metal${suffix}();
inline std::span<const std::uint8_t> dxil${suffix}() { return {}; }
::zorvane::render::ComputeShaderBlobs blobs${suffix}();
")
  endforeach()
  set(header "${PROJECT_BINARY_DIR}/generated/${folder}/${SHADER_NAME}_shader.h")
  file(CONFIGURE OUTPUT "${header}" CONTENT [=[
// Generated from @SHADER_SOURCE@; do not edit.
#pragma once
#include <cstdint>
#include <span>

#include "shaders/compute_shader_blobs.h"

namespace @ns@ {
@declarations@}  // namespace @ns@
]=] @ONLY)
endfunction()

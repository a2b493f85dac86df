# Build steps of one compute shader blob, run by zorvane_compute_shader in script mode:
# GLSL -> SPIR-V (with a dependency file), the layout check, SPIR-V -> Metal source, and the
# check that the Metal text needs no buffer-size table (SDL passes none).
# Inputs: GLSLANG SPIRV_CROSS LAYOUT_TOOL SOURCE SPIRV METAL LAYOUT DEFINES INCLUDES DEPFILE
# (DEFINES and INCLUDES separated by "|").
cmake_minimum_required(VERSION 3.25)

# The tools' own messages go straight to the output (CMake would re-wrap them).
function(run_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${SOURCE}: shader build failed")
  endif()
endfunction()

string(REPLACE "|" ";" defines "${DEFINES}")
string(REPLACE "|" ";" includes "${INCLUDES}")
set(flags)
foreach(define IN LISTS defines)
  if(NOT define STREQUAL "")
    list(APPEND flags "-D${define}")
  endif()
endforeach()
foreach(include IN LISTS includes)
  list(APPEND flags "-I${include}")
endforeach()

run_step("${GLSLANG}" --quiet -V --target-env vulkan1.0 ${flags} --depfile "${DEPFILE}"
  -o "${SPIRV}" "${SOURCE}")
run_step("${LAYOUT_TOOL}" "${SPIRV}" "${METAL}.spv" "${LAYOUT}" "${SOURCE}")
run_step("${SPIRV_CROSS}" --msl --msl-version 20100 --msl-decoration-binding
  --output "${METAL}" "${METAL}.spv")
file(READ "${METAL}" metal_text)
if(metal_text MATCHES "spvBufferSizeConstants")
  file(REMOVE "${METAL}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${SOURCE}: the Metal text needs a buffer-size table, which SDL does not pass: take counts from the uniform block instead of a buffer's length")
  message(FATAL_ERROR "${SOURCE}: shader build failed")
endif()

# Assembles and links one edition of the demo cartridge (run by the build with cmake -P).
#   -D CA65=... -D LD65=... -D SOURCE_DIR=<resources/demo> -D WORK_DIR=<build folder>
#   -D EDITION=retail|ov
if(EDITION STREQUAL "ov")
  set(ov 1)
else()
  set(ov 0)
endif()
set(units ram objects game util player enemies boot frame sound graphics text shapes maps tables
          frontend ov presentation)
set(objects)
foreach(unit IN LISTS units)
  set(object "${WORK_DIR}/${EDITION}_${unit}.o")
  execute_process(
    COMMAND "${CA65}" -D OV=${ov} -I "${SOURCE_DIR}" --bin-include-dir "${WORK_DIR}"
            -o "${object}" "${SOURCE_DIR}/${unit}.s"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ca65 failed on ${unit}.s (${EDITION})")
  endif()
  list(APPEND objects "${object}")
endforeach()
execute_process(
  COMMAND "${LD65}" -C "${SOURCE_DIR}/demo.cfg" -Ln "${WORK_DIR}/${EDITION}.lbl"
          -o "${WORK_DIR}/${EDITION}.bin" ${objects}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ld65 failed (${EDITION})")
endif()

# Whether an SDL carries this project's patches: each patch leaves a marker in the public
# headers. Included by ZorvaneSdl.cmake; in script mode (-DINCLUDE_DIRS=<dirs separated by |>
# -P ZorvaneSdlPatchCheck.cmake) it fails naming the missing markers.

# zorvane_missing_sdl_patches(<out-var> <include dirs>...): the markers found in none of the dirs.
function(zorvane_missing_sdl_patches out)
  set(missing "")
  foreach(marker IN ITEMS
      "SDL_gpu.h|ZORVANE_SDL_GPU_DEVICE_PROPERTIES"
      "SDL_gpu.h|ZORVANE_SDL_GPU_PREPARATION_HOOKS"
      "SDL_render.h|ZORVANE_SDL_GPU_RENDERER_TEXTURE_PROPERTY"
      "SDL_gpu.h|ZORVANE_SDL_GPU_REQUIRE_HARDWARE_ACCELERATION")
    string(REPLACE "|" ";" marker "${marker}")
    list(GET marker 0 header)
    list(GET marker 1 name)
    set(found FALSE)
    foreach(include_dir IN LISTS ARGN)
      if(EXISTS "${include_dir}/SDL3/${header}")
        file(STRINGS "${include_dir}/SDL3/${header}" lines REGEX "#define ${name} ")
        if(lines)
          set(found TRUE)
        endif()
      endif()
    endforeach()
    if(NOT found)
      list(APPEND missing "${name}")
    endif()
  endforeach()
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  string(REPLACE "|" ";" dirs "${INCLUDE_DIRS}")
  zorvane_missing_sdl_patches(missing ${dirs})
  if(missing)
    message(FATAL_ERROR "SDL3 lacks this project's patches: ${missing}")
  endif()
  message(STATUS "SDL3 carries this project's patches")
endif()

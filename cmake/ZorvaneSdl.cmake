# SDL 3.2.10 with this project's patches (scripts/sdl-patches/), built by scripts/setup.sh into
# a cache folder named after the patches, so that changing a patch builds SDL anew. Configure
# refuses an SDL without them: without the patches the GPU renderer's preparation hooks, the
# device's name and vendor id, the renderer textures' GPU texture and the refusal of CPU devices
# would all silently do nothing.

# The patch key: the SHA-256 of the lines "<sha256 of patch> <file name>" of the patches in name
# order, first 12 digits (scripts/setup.sh computes the same).
file(GLOB zorvane_sdl_patches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/scripts/sdl-patches/*.patch")
list(SORT zorvane_sdl_patches)
set(zorvane_sdl_patch_lines "")
foreach(patch IN LISTS zorvane_sdl_patches)
  file(SHA256 "${patch}" patch_hash)
  get_filename_component(patch_name "${patch}" NAME)
  string(APPEND zorvane_sdl_patch_lines "${patch_hash} ${patch_name}\n")
endforeach()
string(SHA256 ZORVANE_SDL_PATCH_KEY "${zorvane_sdl_patch_lines}")
string(SUBSTRING "${ZORVANE_SDL_PATCH_KEY}" 0 12 ZORVANE_SDL_PATCH_KEY)

if(DEFINED ENV{ZORVANE_CACHE_DIR})
  set(ZORVANE_SDL_PREFIX "$ENV{ZORVANE_CACHE_DIR}/sdl3-3.2.10-${ZORVANE_SDL_PATCH_KEY}")
else()
  set(ZORVANE_SDL_PREFIX "$ENV{HOME}/.cache/zorvane/sdl3-3.2.10-${ZORVANE_SDL_PATCH_KEY}")
endif()
list(PREPEND CMAKE_PREFIX_PATH "${ZORVANE_SDL_PREFIX}")
# A tree configured before the patches changed keeps the old SDL3_DIR in its cache: the
# patched build wins whenever it exists.
if(EXISTS "${ZORVANE_SDL_PREFIX}/lib/cmake/SDL3/SDL3Config.cmake")
  set(SDL3_DIR "${ZORVANE_SDL_PREFIX}/lib/cmake/SDL3" CACHE PATH "SDL3 with the project's patches" FORCE)
endif()

find_package(SDL3 3.2 REQUIRED CONFIG)

# Each patch leaves a marker in the public headers.
include(ZorvaneSdlPatchCheck)
get_target_property(zorvane_sdl_includes SDL3::Headers INTERFACE_INCLUDE_DIRECTORIES)
zorvane_missing_sdl_patches(zorvane_sdl_missing ${zorvane_sdl_includes})
if(zorvane_sdl_missing)
  message(FATAL_ERROR "SDL3 found in ${SDL3_DIR} lacks this project's patches "
    "(${zorvane_sdl_missing}); run scripts/setup.sh, which builds the patched SDL into "
    "${ZORVANE_SDL_PREFIX}")
endif()

#!/usr/bin/env bash
# Makes a Debian 12 machine ready to build Zorvane Enhanced. Fast when everything is already there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

SDL_VERSION=3.2.10
SDL_DEBIAN_VERSION=3.2.10+ds-1
CACHE_ROOT="${ZORVANE_CACHE_DIR:-$HOME/.cache/zorvane}"
PATCH_DIR="$ROOT/scripts/sdl-patches"

# The patch key names SDL's cache folder, so a changed patch builds SDL anew: the SHA-256 of the
# lines "<sha256 of patch> <file name>" of the patches in name order, first 12 digits
# (cmake/ZorvaneSdl.cmake computes the same).
sdl_patch_key() {
  local patch
  for patch in $(cd "$PATCH_DIR" && LC_ALL=C ls -1 -- *.patch); do
    printf '%s %s\n' "$(sha256sum "$PATCH_DIR/$patch" | cut -d' ' -f1)" "$patch"
  done | sha256sum | cut -c1-12
}
SDL_PREFIX="$CACHE_ROOT/sdl3-$SDL_VERSION-$(sdl_patch_key)"

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config dpkg-dev patch clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev libxss-dev libxtst-dev
  libxkbcommon-dev libwayland-dev wayland-protocols libegl-dev libdrm-dev libgbm-dev libdecor-0-dev
  libasound2-dev libpulse-dev libpipewire-0.3-dev libudev-dev libdbus-1-dev libibus-1.0-dev
  libvulkan-dev mesa-vulkan-drivers vulkan-validationlayers glslang-tools spirv-cross
  liblodepng-dev libflac-dev libgme-dev zlib1g-dev nlohmann-json3-dev xvfb cc65
  clang libclang-rt-14-dev
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

phase_begin "set-up: packages"
# One query for every package (one call each costs seconds on a busy machine).
declare -A installed=()
while read -r package status; do
  [ "$status" = "install ok installed" ] && installed[$package]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for package in "${PACKAGES[@]}"; do
  [ -n "${installed[$package]:-}" ] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
phase_end

# A system SDL is never used: it lacks the project's patches (configure refuses it).
if [ -f "$SDL_PREFIX/.complete" ]; then
  exit 0
fi

# Debian 12 has no SDL3: build the Debian 13 source package, with the project's patches, into a
# cache outside the clone.
echo "setup: building SDL $SDL_VERSION with $(ls "$PATCH_DIR"/*.patch | wc -l) patches into $SDL_PREFIX"
phase_begin "set-up: SDL"
sources_file=/etc/apt/sources.list.d/zorvane-trixie-src.sources
if ! apt-cache showsrc libsdl3 2>/dev/null | grep -q "^Version: $SDL_DEBIAN_VERSION"; then
  # Reuse the archive address the machine already trusts.
  archive=$(grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v security | head -n 1 || true)
  if [ -z "$archive" ]; then
    archive=$(grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | grep -v security | awk '{print $2}' | head -n 1 || true)
  fi
  if [ -z "$archive" ]; then
    echo "setup: no Debian archive address found in the apt sources" >&2
    exit 1
  fi
  printf 'Types: deb-src\nURIs: %s\nSuites: trixie\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$archive" | as_root tee "$sources_file" >/dev/null
  as_root apt-get update -qq
fi

work=$(mktemp -d)
on_exit 'rm -rf "$work"'
(cd "$work" && apt-get source --download-only -qq "libsdl3=$SDL_DEBIAN_VERSION" >/dev/null 2>&1)
tar -xf "$work"/libsdl3_*.orig.tar.* -C "$work"
source_dir=$(find "$work" -maxdepth 1 -mindepth 1 -type d | head -n 1)
for patch_file in "$PATCH_DIR"/*.patch; do
  patch -d "$source_dir" -p1 --forward --fuzz=0 --quiet <"$patch_file"
done
rm -rf "$SDL_PREFIX"
cmake -S "$source_dir" -B "$work/build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$SDL_PREFIX" \
  -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_INSTALL_TESTS=OFF \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$work/build" --parallel "$JOBS" >/dev/null
cmake --install "$work/build" >/dev/null
touch "$SDL_PREFIX/.complete"
phase_end
echo "setup: SDL $SDL_VERSION ready"

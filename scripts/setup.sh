#!/usr/bin/env bash
# Shared set-up for ./run and ./test: install the Debian packages the build and
# the tests need, configure and build in build/, and stage the working
# directory build/run/ with the files the program reads.
#
# Sourced, not executed: it defines functions and leaves the caller's shell
# options alone.

# What building and running the program needs (./run): the compiler and
# CMake, the window, GL and font libraries, the font, the number parser, the
# PNG and SHA-256 libraries, FFmpeg's libraries and Mesa's EGL for films
# drawn without a display, and the virtual screen ./run uses when there is
# no display.
CHAMBER_RUN_PACKAGES=(
  cmake g++ make pkg-config
  libglfw3-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libfreetype-dev libimgui-dev
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev libegl-dev libegl-mesa0
  ttf-bitstream-vera
  libpng-dev libfast-float-dev libssl-dev
  xvfb xauth x11-utils xdotool imagemagick
)

# What the tests, benchmarks and packaging add (./test): GoogleTest and
# Benchmark, the tools that drive and record the window (and ffmpeg's
# ffprobe, which reads films back), the sanitizers'
# compiler, the Python module's build and test packages, the manual pages and
# the Debian package's checks.
CHAMBER_TEST_PACKAGES=(
  googletest libgtest-dev libbenchmark-dev ccache
  apitrace x11-xserver-utils x11-xkb-utils strace parallel ffmpeg
  clang libclang-rt-14-dev
  libtinyobjloader-dev
  dpkg-dev help2man lintian
  pybind11-dev python3-dev python3-numpy python3-pytest python3-matplotlib
  python3-scipy python3-cmaes python3-distributed
)

# Prints the packages of the given lists that are not installed. With
# "test", the test packages too.
chamber_missing_packages() {
  local p missing=() wanted=("${CHAMBER_RUN_PACKAGES[@]}")
  [ "${1:-}" = test ] && wanted+=("${CHAMBER_TEST_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  echo "${missing[@]}"
}

# Installs what is missing (what running needs; with "test", what testing
# needs too) when root; otherwise prints the one apt-get line needed and
# fails.
chamber_install() {
  local missing
  missing=$(chamber_missing_packages "${1:-}")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y $missing" >&2
    return 1
  fi
  echo "Installing: $missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || return 1
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing || return 1
}

# Configures and builds into build/, or into the directory given with the
# extra CMake options given (warnings are errors under CI).
chamber_build() {
  local dir="${1:-build}"
  shift || true
  local werror=OFF
  [ -n "${CI:-}" ] && werror=ON
  # With ccache installed (./test installs it), a rebuild of unchanged sources
  # costs nothing. Paths are taken relative to the checkout, so that every
  # clone and worktree of the project shares one cache.
  local launcher=()
  if command -v ccache >/dev/null 2>&1 && [ -z "${CHAMBER_NO_CCACHE:-}" ]; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$CHAMBER_ROOT" CCACHE_NOHASHDIR=1
  else
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
  fi
  cmake -S "$CHAMBER_ROOT" -B "$CHAMBER_ROOT/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCHAMBER_WERROR=$werror "${launcher[@]}" "$@" >/dev/null || return 1
  cmake --build "$CHAMBER_ROOT/$dir" -j2 || return 1
}

# Finds Debian's Bitstream Vera Sans.
chamber_font() {
  local f
  for f in /usr/share/fonts/truetype/ttf-bitstream-vera/Vera.ttf \
           /usr/share/fonts/truetype/bitstream-vera/Vera.ttf; do
    [ -f "$f" ] && { echo "$f"; return 0; }
  done
  return 1
}

# Stages build/run/: the font and, when they exist, the chamber files.
chamber_stage() {
  local run="$CHAMBER_ROOT/build/run" font f
  mkdir -p "$run"
  font=$(chamber_font) || { echo "vera.ttf not found (package ttf-bitstream-vera)" >&2; return 1; }
  cp "$font" "$run/vera.ttf"
  for f in 0.ctr chamber.obj chamber.mtl; do
    [ -f "$CHAMBER_ROOT/build/data/$f" ] && cp "$CHAMBER_ROOT/build/data/$f" "$run/$f"
  done
  return 0
}

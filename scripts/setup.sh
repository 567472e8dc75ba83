# Shared by scripts/run, scripts/test and scripts/package: installs what is
# missing and builds. Source it; it defines trillora_install, trillora_build
# and where a build folder holds the app and the share service.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TRILLORA_ROOT="$(cd "$here/.." && pwd)"
source "$here/packages.sh"

# Where the build puts the two programs, inside a build folder.
TRILLORA_APP_BINARY="startup/trillora"
TRILLORA_SERVER_BINARY="server/trillora-server"

# The Release trees are built as Debian builds its packages, so that the
# package build finds the Release build's objects in the compiler cache.
TRILLORA_RELEASE_FLAGS=(
  -DCMAKE_C_FLAGS="-D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -fcf-protection"
  -DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -fcf-protection"
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now"
)

trillora_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

trillora_install() {
  local missing=()
  for p in "${TRILLORA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    trillora_sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    trillora_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# trillora_build DIR [cmake args...]
trillora_build() {
  local dir="$1"; shift
  local launcher=()
  # A second build of the same sources (the sanitizer trees, a new clone) is
  # mostly taken from the compiler cache.
  if command -v ccache >/dev/null; then
    # Paths inside the checkout count as relative, so every build folder and
    # every clone shares the cache.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$TRILLORA_ROOT}"
    # The suites share a precompiled header, which ccache takes only so.
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$TRILLORA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
  cmake --build "$dir" --parallel "$(nproc)"
}

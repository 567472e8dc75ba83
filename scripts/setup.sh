# Shared by scripts/run and scripts/test: installs what is missing and builds.
# Source it; it defines trillora_install and trillora_build.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TRILLORA_ROOT="$(cd "$here/.." && pwd)"
source "$here/packages.sh"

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
  cmake -S "$TRILLORA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build "$dir" --parallel "$(nproc)"
}

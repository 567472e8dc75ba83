#!/usr/bin/env bash
# Builds the web app into WEB_DIR: the libraries (libs.sh, kept once built),
# the app with emscripten (WEB_DIR/app) and the site (WEB_DIR/site) with the
# content of ASSETS_DIR (a desktop build's generated content).
#
#   platform/web/build.sh WEB_DIR ASSETS_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
web="$(mkdir -p "$1" && cd "$1" && pwd)"
assets="$2"
jobs="${TRILLORA_JOBS:-$(nproc)}"
# emcc's optimiser runs on Node and finds Debian's acorn only here.
export NODE_PATH=/usr/share/nodejs
"$here/libs.sh" "$web"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
emcmake cmake -S "$root" -B "$web/app" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRILLORA_WEB_LIBS="$web/libs/prefix" \
  "${launcher[@]}" >/dev/null
cmake --build "$web/app" --parallel "$jobs"
"$here/site.sh" "$web/app/startup" "$assets" "$web/site"

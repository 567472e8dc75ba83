#!/usr/bin/env bash
# Builds the C libraries the web app links (SDL2, FreeType, SDL2_ttf,
# SDL2_image, libsndfile, libmd) with emscripten, from Debian's own source
# packages, into a prefix inside the build tree. emscripten's "ports" would
# download from elsewhere; Debian's sources are the ones we trust. Each
# library is built once and kept (a stamp per library), so a second build
# costs nothing.
#
#   platform/web/libs.sh BUILD_DIR     → BUILD_DIR/libs/prefix/{include,lib}
#
# The sources come through a private source list (deb-src for the suites the
# machine already uses), with apt's state kept beside them: the machine's own
# apt configuration is left as it was.
set -euo pipefail
out="$(mkdir -p "$1" && cd "$1" && pwd)/libs"
jobs="${TRILLORA_JOBS:-$(nproc)}"
prefix="$out/prefix"
src="$out/src"
apt="$out/apt"
mkdir -p "$prefix" "$src" "$out/build"
export NODE_PATH=/usr/share/nodejs
flags="-O2 -pthread -msimd128"

apt_private() {
  apt-get -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources.list.d" \
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Debug::NoDropPrivs=true "$@"
}

# The source package's upstream tree, unpacked once into $src/NAME.
fetch() {
  local package="$1" dir="$2"
  [ -d "$src/$dir" ] && return
  if [ ! -d "$apt/lists" ]; then
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
    local found=0
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -e "$f" ] || continue
      sed 's/^Types:.*$/Types: deb-src/' "$f" > "$apt/sources.list.d/$(basename "$f")"
      found=1
    done
    if [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "$apt/sources.list.d/machine.list" || true
      found=1
    fi
    [ "$found" = 1 ] || { echo "libs.sh: no apt sources on this machine" >&2; exit 1; }
    apt_private update -qq
  fi
  local tmp; tmp="$(mktemp -d "$src/.get.XXXXXX")"
  (cd "$tmp" && apt_private source --download-only -qq "$package" >/dev/null)
  local orig; orig="$(ls "$tmp"/*.orig.tar.* | grep -v -e '\.asc$' -e '-ft2demos' -e '-ft2docs' | head -1)"
  mkdir -p "$tmp/x" && tar -xf "$orig" -C "$tmp/x"
  mv "$tmp/x/"* "$src/$dir"
  rm -rf "$tmp"
}

# cmake_lib NAME SOURCE_DIR [cmake args...]
cmake_lib() {
  local name="$1" dir="$2"; shift 2
  [ -f "$out/$name.stamp" ] && return
  echo "libs.sh: building $name with emscripten"
  rm -rf "$out/build/$name"
  CFLAGS="$flags" CXXFLAGS="$flags" emcmake cmake -S "$src/$dir" -B "$out/build/$name" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$out/build/$name.log" 2>&1 ||
    { tail -30 "$out/build/$name.log"; exit 1; }
  cmake --build "$out/build/$name" --parallel "$jobs" >>"$out/build/$name.log" 2>&1 &&
    cmake --install "$out/build/$name" >>"$out/build/$name.log" 2>&1 ||
    { tail -30 "$out/build/$name.log"; exit 1; }
  touch "$out/$name.stamp"
}

fetch libsdl2 sdl2
cmake_lib sdl2 sdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF

fetch freetype freetype
cmake_lib freetype freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

# HarfBuzz shapes the text as the desktop's SDL2_ttf does (Debian builds it
# so): the same glyph advances and kerning, so the page draws the same lines.
fetch harfbuzz harfbuzz
cmake_lib harfbuzz harfbuzz -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_GOBJECT=OFF \
  -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF -DHB_HAVE_INTROSPECTION=OFF

fetch libsdl2-ttf sdl2_ttf
cmake_lib sdl2_ttf sdl2_ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=ON -DSDL2TTF_SAMPLES=OFF

# PNG and JPEG through the stb decoder SDL2_image carries: no libpng, zlib
# or libjpeg to build.
fetch libsdl2-image sdl2_image
cmake_lib sdl2_image sdl2_image -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_VENDORED=OFF

# WAV and AIFF only: the browser decodes the compressed sounds itself.
fetch libsndfile sndfile
cmake_lib sndfile sndfile -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=ON -DINSTALL_PKGCONFIG_MODULE=ON

# MD5 for the catalogue's digests (the desktop takes it from OpenSSL).
fetch libmd libmd
if [ ! -f "$out/libmd.stamp" ]; then
  echo "libs.sh: building libmd with emscripten"
  rm -rf "$out/build/libmd" && cp -a "$src/libmd" "$out/build/libmd"
  (cd "$out/build/libmd" && CFLAGS="$flags" emconfigure ./configure --host=wasm32-unknown-none --prefix="$prefix" --disable-shared --enable-static \
     >"$out/build/libmd.log" 2>&1 && emmake make -j"$jobs" >>"$out/build/libmd.log" 2>&1 &&
   emmake make install >>"$out/build/libmd.log" 2>&1) || { tail -30 "$out/build/libmd.log"; exit 1; }
  touch "$out/libmd.stamp"
fi
# nlohmann/json is headers only: Debian's, on its own include path.
mkdir -p "$prefix/include/json" && ln -sfn /usr/include/nlohmann "$prefix/include/json/nlohmann"
echo "libs.sh: libraries ready in $prefix"

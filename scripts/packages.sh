# The one list of Debian packages that building, running and testing need.
# Sourced by scripts/run and scripts/test.
TRILLORA_PACKAGES=(
  build-essential cmake ninja-build pkg-config git ccache
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev
  libcurl4-openssl-dev libsndfile1-dev nlohmann-json3-dev libssl-dev libspeexdsp-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libpq-dev libcpp-httplib-dev postgresql postgresql-common
  chromium clang libclang-rt-14-dev
  emscripten opus-tools python3-websocket gzip
  fluidsynth libfluidsynth-dev fluid-soundfont-gm musescore-general-soundfont
  librsvg2-bin imagemagick libjpeg-dev libpng-dev
  fonts-dejavu-core fonts-quicksand python3-fonttools
  xvfb xdotool x11-utils sox curl ca-certificates
  lintian desktop-file-utils appstream
)

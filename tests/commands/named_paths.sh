#!/usr/bin/env bash
# Every path that the README, .ci/run and the scripts name exists: source
# files in the checkout, and what the build and the package build make
# (build/…, build-package/…) once scripts/test has made them. A path that
# moves without its mention fails here instead of in a newcomer's terminal.
#   tests/commands/named_paths.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/setup.sh"
cd "$root"

tops="\.ci|scripts|tests|bench|flows|fuzz|packaging|platform|app|catalogue|screens|practice|sharing|startup|server|content|tools|build|build-package"
missing=0
for file in README.md .ci/run scripts/*; do
  dir="$(dirname "$file")"
  # The build folder a script's $build stands for (scripts/package's own).
  built=build
  [ "$file" = scripts/package ] && built=build-package
  # The scripts' own spellings of the checkout, their folder and the build;
  # the programs' places inside a build folder are checked where they are used.
  while read -r path; do
    path="${path#./}"
    compgen -G "$path" >/dev/null || { echo "$file names $path, which does not exist" >&2; missing=1; }
  done < <(sed -e '/^TRILLORA_[A-Z_]*_BINARY=/d' -e "s#\$TRILLORA_ROOT/##g" \
               -e "s#\$(dirname \"\$0\")/#$dir/#g" -e "s#\$here/#scripts/#g" \
               -e "s#\$TRILLORA_APP_BINARY#$TRILLORA_APP_BINARY#g" \
               -e "s#\$TRILLORA_SERVER_BINARY#$TRILLORA_SERVER_BINARY#g" \
               -e "s#\"\$build\"/#$built/#g; s#\$build/#$built/#g" "$file" |
           grep -oE "(^|[^A-Za-z0-9_./\$-])(\./)?($tops)/[A-Za-z0-9_.*/+-]*" |
           sed -E 's/^[^.A-Za-z]//' | sed -E 's#^\.ci/\.\./##; s#[.]$##' | sort -u)
done
[ "$missing" = 0 ] || exit 1
echo "every path the README, .ci/run and the scripts name exists"

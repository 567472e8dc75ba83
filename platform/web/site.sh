#!/usr/bin/env bash
# Puts the web app's site together: the page and its scripts (site/), the
# app (app.js, app.wasm, its worker), the icons, and the content made for a
# phone's connection: pictures and fonts as they are, every sound compressed
# to Opus (the browser decodes it), a list of it all (assets/index.json) and
# gzip copies of what compresses, which the share service sends to browsers
# that take them.
#
#   platform/web/site.sh APP_DIR ASSETS_DIR SITE_DIR
#
# A sound is encoded again only when its WAV is newer than its Opus file.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
app="$1" assets="$2" site="$3"
jobs="${TRILLORA_JOBS:-$(nproc)}"
mkdir -p "$site/assets" "$site/icons"

cp "$here/site/index.html" "$here/site/loader.js" "$here/site/manifest.webmanifest" "$site/"
cp "$app/app.js" "$app/app.wasm" "$app/app.worker.js" "$site/"

# The icon: the desktop's (packaging/make_icon.cmake) at the sizes a home screen asks for.
if [ ! -f "$site/icons/icon-512.png" ] || [ "$root/content/graphic/promo.svg" -nt "$site/icons/icon-512.png" ]; then
  cmake -DARTWORK="$root/content/graphic/promo.svg" -DOUTPUT="$site/icons/icon.svg" -P "$root/packaging/make_icon.cmake"
  for size in 192 512; do rsvg-convert -w $size -h $size "$site/icons/icon.svg" -o "$site/icons/icon-$size.png"; done
  rm -f "$site/icons/icon.svg"
fi

# Pictures and fonts as they are (hard links where the file system allows).
for dir in fonts graphic volumewarning; do
  [ -d "$assets/$dir" ] || continue
  mkdir -p "$site/assets/$dir"
  find "$assets/$dir/" -maxdepth 1 -type f \( -name '*.png' -o -name '*.jpg' -o -name '*.ttf' -o -name '*.txt' \) \
    -exec cp -u -t "$site/assets/$dir/" {} +
done
cp "$assets/manifest.json" "$site/assets/manifest.json"

# Sounds: Opus at 64 kb/s a channel, mono kept mono.
encode() {
  local wav="$1" site="$2" assets="$3"
  local rel="${wav#"$assets"/}" out="$site/assets/${1#"$assets"/}"
  out="${out%.wav}.opus"
  if [ ! -f "$out" ] || [ "$wav" -nt "$out" ]; then
    mkdir -p "$(dirname "$out")"
    opusenc --quiet --bitrate 64 --comp 10 "$wav" "$out.tmp" && mv "$out.tmp" "$out"
  fi
}
export -f encode
find "$assets/sound" -type f -name '*.wav' -print0 | xargs -0 -P "$jobs" -I{} bash -c 'encode "$@"' _ {} "$site" "$assets"

# The list the page loads by: every file, the sounds under the names the app
# uses, and which of them the first screen waits for (the piano, the chorus).
python3 - "$site" <<'PY'
import hashlib, json, os, sys
site = sys.argv[1]
assets = os.path.join(site, "assets")
files = []
digest = hashlib.sha256()
for dirpath, _, names in os.walk(assets):
    for name in sorted(names):
        full = os.path.join(dirpath, name)
        rel = os.path.relpath(full, assets)
        if rel == "index.json" or name.endswith((".gz", ".tmp", ".txt")) or rel == "manifest.json":
            continue
        ext = os.path.splitext(name)[1]
        kind = {".png": "image", ".jpg": "image", ".ttf": "font", ".opus": "sound"}.get(ext, "other")
        path = rel[:-len(".opus")] + ".wav" if kind == "sound" else rel
        piano = kind == "sound" and os.path.dirname(rel) == "sound" and name[:-5].isdigit()
        first = kind in ("font", "image") or piano or path == "sound/intro/chorus.wav"
        files.append({"path": path, "file": rel, "kind": kind, "bytes": os.path.getsize(full), "first": first})
files.append({"path": "manifest.json", "file": "manifest.json", "kind": "other",
              "bytes": os.path.getsize(os.path.join(assets, "manifest.json")), "first": True})
files.sort(key=lambda f: f["path"])
for name in ["app.wasm", "app.js", "app.worker.js", "loader.js", "index.html"]:
    with open(os.path.join(site, name), "rb") as f:
        digest.update(f.read())
for f in files:
    digest.update(("%s %d\n" % (f["file"], f["bytes"])).encode())
version = digest.hexdigest()[:16]
with open(os.path.join(assets, "index.json"), "w") as out:
    json.dump({"version": version, "files": files}, out, separators=(",", ":"))
with open(os.path.join(site, "version.txt"), "w") as out:
    out.write(version + "\n")
PY
version="$(cat "$site/version.txt")"
sed "s/@VERSION@/$version/" "$here/site/sw.js" > "$site/sw.js"

# Compressed copies of what compresses (the server picks them by Accept-Encoding).
find "$site" -type f \( -name '*.js' -o -name '*.wasm' -o -name '*.json' -o -name '*.html' -o -name '*.ttf' \
  -o -name '*.webmanifest' \) -print0 | while IFS= read -r -d '' f; do
  if [ ! -f "$f.gz" ] || [ "$f" -nt "$f.gz" ]; then gzip -9 -n -k -f "$f"; fi
done
echo "site.sh: the site is in $site (version $version, $(du -sh --exclude='*.gz' "$site" | cut -f1) uncompressed)"

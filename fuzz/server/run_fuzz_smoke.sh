#!/usr/bin/env bash
# A short, bounded fuzz run over the kept corpus. New inputs go to a scratch
# folder, so the kept corpus only changes when someone copies findings in.
set -euo pipefail
fuzzer="$1"
corpus="$2"
seconds="${3:-20}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 "$scratch" "$corpus"

#!/usr/bin/env bash
# A failing flow exits 1 and names its file and line.
set -u
flow_bin="$1"; flow="$2"; want="$3"
out=$("$flow_bin" "$flow" 2>&1); rc=$?
[ "$rc" = 1 ] || { echo "exit status $rc, expected 1: $out"; exit 1; }
case "$out" in *"$want"*) echo "ok: $out" ;; *) echo "expected '$want' in: $out"; exit 1 ;; esac

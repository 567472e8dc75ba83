#!/usr/bin/env bash
# Runs a test binary against a throw-away PostgreSQL 15 cluster made by
# pg_virtualenv (postgresql-common). Without PostgreSQL the binary still runs
# and its tests skip, saying why.
set -uo pipefail
binary="$1"
shift
if ! command -v pg_virtualenv >/dev/null 2>&1; then
  echo "PostgreSQL is not installed: pg_virtualenv missing (Debian packages postgresql, postgresql-common)"
  TRILLORA_PG_MISSING="pg_virtualenv missing" exec "$binary" "$@"
fi
if ! ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1; then
  echo "PostgreSQL is not installed: no server binaries under /usr/lib/postgresql"
  TRILLORA_PG_MISSING="no server binaries" exec "$binary" "$@"
fi
version=""
[ -x /usr/lib/postgresql/15/bin/initdb ] && version="-v 15"
# pg_virtualenv wants a writable working directory for its cluster; -t keeps
# the cluster there even as root, so two test runs on one machine never meet.
export TMPDIR="${TMPDIR:-/tmp}"
# shellcheck disable=SC2086
exec pg_virtualenv -t $version "$binary" "$@"

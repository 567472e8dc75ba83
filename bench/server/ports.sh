# Source it: the share-service benches' ports.
# wait_port FILE: the port the service says it listens on ("listening on
# 127.0.0.1:PORT" in FILE), once it has said so.
wait_port() {
  for _ in $(seq 200); do grep -q listening "$1" 2>/dev/null && break; sleep 0.05; done
  sed -n 's/.*:\([0-9]*\)$/\1/p' "$1"
}

# free_port_after PORT: the first port above PORT that nothing listens on.
free_port_after() {
  local p=$(($1 + 1))
  while (echo > "/dev/tcp/127.0.0.1/$p") 2>/dev/null; do p=$((p + 1)); done
  echo "$p"
}

# Sourced by the scripts that drive a window on a virtual display.
#
# start_virtual_display: starts an Xvfb of its own (1024 x 768, kept alive
# between clients), waits up to 10 s for it and exports DISPLAY; sets
# virtual_display_pid, which the caller kills when done.
# wait_for_exit PID SECONDS: waits up to SECONDS for the process (a child of
# the caller) to end and reaps it; false when it has not ended.

start_virtual_display() {
  local display_file
  display_file="$(mktemp)"
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$display_file" >/dev/null 2>&1 &
  virtual_display_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  if [ ! -s "$display_file" ]; then
    rm -f "$display_file"
    echo "Xvfb did not start" >&2
    return 1
  fi
  DISPLAY=":$(head -n1 "$display_file")"
  export DISPLAY
  rm -f "$display_file"
}

wait_for_exit() {
  local pid="$1" seconds="$2"
  for _ in $(seq 1 $((seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; return 0; }
    sleep 0.1
  done
  return 1
}

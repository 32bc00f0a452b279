# Sourced by scripts/setup and scripts/web: `quietly COMMAND...` runs a step with its output added
# to the log file "$log"; on failure it shows that step's output, prefixed by "$tag: ", and stops.
quietly() {
  local out
  out=$(mktemp)
  if ! "$@" >"$out" 2>&1; then
    cat "$out" >>"$log"
    echo "$tag: '$*' failed; its output:" >&2
    cat "$out" >&2
    rm -f "$out"
    exit 1
  fi
  cat "$out" >>"$log"
  rm -f "$out"
}

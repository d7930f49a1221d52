#!/usr/bin/env bash
# check-exports.sh <program> <shared library> <function>...: the program uses the machine
# identifiers, so it holds the functions: each must be a defined, exported symbol of it
# and callable through the dynamic loader. The shared library holds them too but keeps its
# own export list: it must export none of them.
set -u
program="$1"; library="$2"; shift 2
status=0
nm --defined-only "$library" | awk '{print $NF}' | grep -qx "$1" ||
  { echo "$(basename "$library") does not hold $1: it proves nothing"; status=1; }
exported=$(nm -D --defined-only "$program" | awk '{print $NF}')
for function in "$@"; do
  if ! grep -qx "$function" <<<"$exported"; then
    echo "not exported by $(basename "$program"): $function"; status=1
  fi
  if nm -D --defined-only "$library" | awk '{print $NF}' | grep -qx "$function"; then
    echo "exported by the shared library $(basename "$library"): $function"; status=1
  fi
done
output=$("$program") || { echo "$output"; echo "the probe could not call every function"; status=1; }
grep -qx "vlutil_update_b2c_product_name=REVUZU" <<<"$output" || { echo "unexpected probe output: $output"; status=1; }
[ $status -eq 0 ] && echo "all $# functions exported"
exit $status

#!/usr/bin/env bash
# check-exports.sh <program with the switch on> <program without it> <function>...
# Each function must be a defined, exported symbol of the first program and callable
# through the dynamic loader; the second program must export none of them.
set -u
with="$1"; without="$2"; shift 2
status=0
exported=$(nm -D --defined-only "$with" | awk '{print $NF}')
for function in "$@"; do
  if ! grep -qx "$function" <<<"$exported"; then
    echo "not exported by $(basename "$with"): $function"; status=1
  fi
  if nm -D --defined-only "$without" | awk '{print $NF}' | grep -qx "$function"; then
    echo "exported without the switch by $(basename "$without"): $function"; status=1
  fi
done
output=$("$with") || { echo "$output"; echo "the probe could not call every function"; status=1; }
grep -qx "vlutil_update_b2c_product_name=REVUZU" <<<"$output" || { echo "unexpected probe output: $output"; status=1; }
[ $status -eq 0 ] && echo "all $# functions exported"
exit $status

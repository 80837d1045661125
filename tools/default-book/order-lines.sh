#!/usr/bin/env bash
# Remakes openings-ordered.txt, the input of the default book, from openings.txt: the same lines,
# ordered so that in every position the continuations given most often in the whole file come
# first (the book builder keeps the first five moves it meets per position).
# Usage: tools/default-book/order-lines.sh [build directory, default: build]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
"$build/tarvelo-tools" order-lines "$here/openings.txt" "$here/openings-ordered.txt"

#!/usr/bin/env bash
# Builds every 3- and 4-man table with tbgen and compares it, position by position, with Gaviota's
# distance-to-mate tables through Debian's libgaviotatb (an independent implementation). Not part of
# CI: Gaviota's table files are not in the repository.
#
#   tools/check-tables.sh <gaviota dir> [table dir] [tbcheck options...]
#
# The table dir (default: build-tables/tables) is kept, and tables already in it are not built
# again. Options such as --sample 100000 go to tbcheck.
set -euo pipefail
cd "$(dirname "$0")/.."
gaviota=${1:?usage: tools/check-tables.sh <gaviota dir> [table dir] [tbcheck options...]}
tables=${2:-build-tables/tables}
shift $(( $# >= 2 ? 2 : 1 ))

tools/install-deps.sh
dpkg-query -W -f='${Status}' libgaviotatb-dev 2> /dev/null | grep -q "install ok installed" || {
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq libgaviotatb-dev
}
cmake -S . -B build-tables -DTARVELO_TABLE_CHECK=ON -DBUILD_TESTING=OFF > /dev/null
cmake --build build-tables -j2 --target tarvelo-tools tbcheck
mkdir -p "$tables"
missing=()
for name in kpk knk kbk krk kqk kpkp knkp knkn kbkp kbkn kbkb krkp krkn krkb krkr kqkp kqkn kqkb kqkr kqkq \
            kppk knpk knnk kbpk kbnk kbbk krpk krnk krbk krrk kqpk kqnk kqbk kqrk kqqk; do
  [ -f "$tables/$name.nbw" ] && [ -f "$tables/$name.nbb" ] || missing+=("$name")
done
[ ${#missing[@]} -eq 0 ] || build-tables/tarvelo-tools tbgen "$tables" "${missing[@]}"
build-tables/tbcheck "$gaviota" "$tables" all3 all4 "$@"

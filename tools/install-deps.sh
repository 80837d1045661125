#!/usr/bin/env bash
# Installs, on Debian, what a fresh machine may lack:
#   tools/install-deps.sh         CMake, g++, GoogleTest and CLI11, for building and testing
#   tools/install-deps.sh match   the same, and xboard, a virtual X display, opponent engines and
#                                 polyglot (which lets xboard play a UCI engine) for tools/match.sh,
#                                 and the UCI engines Stockfish and Glaurung for tarvelo-tools match
set -euo pipefail
packages=(cmake g++ libgtest-dev libcli11-dev)
[ "${1:-}" = match ] && packages+=(xboard xvfb xauth fairymax phalanx polyglot stockfish glaurung)
needed=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed" || needed+=("$package")
done
[ ${#needed[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${needed[@]}"

#!/usr/bin/env bash
# Installs, on Debian, what building and testing Tarvelo needs and a fresh machine may lack:
# CMake, g++, GoogleTest and CLI11 (the companion program's command line).
set -euo pipefail
needed=()
for package in cmake g++ libgtest-dev libcli11-dev; do
  dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed" || needed+=("$package")
done
[ ${#needed[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${needed[@]}"

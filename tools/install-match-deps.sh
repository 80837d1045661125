#!/usr/bin/env bash
# Installs what tools/match.sh needs on Debian: xboard, a virtual X display and opponents.
set -euo pipefail
needed=()
for pair in /usr/games/xboard:xboard xvfb-run:xvfb xauth:xauth /usr/games/fairymax:fairymax /usr/games/phalanx:phalanx; do
  command -v "${pair%%:*}" > /dev/null || needed+=("${pair#*:}")
done
[ ${#needed[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${needed[@]}"

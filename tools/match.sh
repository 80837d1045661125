#!/usr/bin/env bash
# Plays Tarvelo against another engine under xboard (headless, in a virtual X display) and
# reports wins, draws, losses, illegal moves, time forfeits, crashes and hangs, and how many book
# moves Tarvelo played. Exit status 1 when any game had an illegal move, a time forfeit, a crash or
# a hang (or, with -b, when Tarvelo had the first move and played none from the book).
#
# Usage: tools/match.sh [options]
#   -e ENGINE    the engine program (default: build/tarvelo)
#   -o COMMAND   the opponent, an xboard engine command (default: /usr/games/fairymax)
#   -n GAMES     number of games, colours alternating (default: 4)
#   -t TIME      time per control, as xboard's -tc: minutes or minutes:seconds (default: 1)
#   -m MOVES     moves per control, 0 for the whole game with increments (default: 40)
#   -i SECONDS   increment per move, with -m 0 (default: 0)
#   -p MODE      pondering: on, off or alternate (on in every second game; default: alternate)
#   -d DIR       where games, debug logs and engine logs are kept (default: a new temporary directory)
#   -k BOOK      the opening book copied beside the engine for each game (default: Tarvelo.bo2 next
#                to the engine; an empty name plays without a book)
#   -b           a game in which Tarvelo moves first without a book move counts as a fault
#   -f FILE      start positions, one FEN a line: games 2k-1 and 2k start from the k-th, Tarvelo
#                playing each side once (for matches between two engines without a shared book)
#   -c CONFIG    a configuration file copied beside the engine for each game as tarvelo.cfg (say,
#                one whose TABLEBASE names the endgame tables)
#   -u           Tarvelo speaks UCI, through Debian's polyglot adapter (xboard speaks to polyglot)
set -u

here=$(cd "$(dirname "$0")" && pwd)
engine="$here/../build/tarvelo"
opponent=/usr/games/fairymax
games=4
minutes=1
moves=40
increment=0
ponder=alternate
dir=""
book=unset
require_book=0
positions=""
uci=false
config=""
while getopts "e:o:n:t:m:i:p:d:k:bf:c:uh" opt; do
  case $opt in
    e) engine=$OPTARG ;;
    o) opponent=$OPTARG ;;
    n) games=$OPTARG ;;
    t) minutes=$OPTARG ;;
    m) moves=$OPTARG ;;
    i) increment=$OPTARG ;;
    p) ponder=$OPTARG ;;
    d) dir=$OPTARG ;;
    k) book=$OPTARG ;;
    b) require_book=1 ;;
    f) positions=$OPTARG ;;
    u) uci=true ;;
    c) config=$OPTARG ;;
    *) sed -n '6,24s/^# \{0,1\}//p' "$0"; exit 2 ;;
  esac
done

xboard=$(command -v xboard || echo /usr/games/xboard)
polyglot=$(command -v polyglot || echo /usr/games/polyglot)
tools=("$xboard" xvfb-run)
$uci && tools+=("$polyglot")
for tool in "${tools[@]}"; do
  if ! command -v "$tool" > /dev/null; then
    echo "match: $tool is missing (tools/install-deps.sh match installs it)" >&2
    exit 2
  fi
done
if [ -n "$positions" ]; then
  if [ ! -f "$positions" ]; then
    echo "match: no position file $positions" >&2
    exit 2
  fi
  positions=$(cd "$(dirname "$positions")" && pwd)/$(basename "$positions")
fi
if [ ! -x "$engine" ]; then
  echo "match: no engine at $engine (build it first)" >&2
  exit 2
fi
engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")
[ "$book" != unset ] || book="$(dirname "$engine")/Tarvelo.bo2"
if [ -n "$book" ] && [ ! -f "$book" ]; then
  echo "match: no book at $book (build it first, or -k '' to play without one)" >&2
  exit 2
fi
[ -n "$dir" ] || dir=$(mktemp -d /tmp/tarvelo-match.XXXXXX)
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

if [[ ! "$minutes" =~ ^([0-9]+)(:([0-5][0-9]))?$ ]]; then
  echo "match: -t takes minutes or minutes:seconds, not '$minutes'" >&2
  exit 2
fi
control_seconds=$((10#${BASH_REMATCH[1]} * 60 + 10#${BASH_REMATCH[3]:-0}))
# Longest a game may last: both clocks used up (with the increments of a long game), plus slack.
if [ "$moves" -gt 0 ]; then
  game_limit=$((2 * control_seconds * 3 + 120))
else
  game_limit=$((2 * (control_seconds + 150 * increment) + 120))
fi

wins=0 draws=0 losses=0 illegal=0 forfeits=0 crashes=0 hangs=0 bookless=0
for ((game = 1; game <= games; game++)); do
  gdir="$dir/game$game"
  mkdir -p "$gdir"
  # The engine runs by a link in the game's directory, so that its log (named after the program) is
  # kept there, beside its own copy of the book, which the game's result teaches.
  ln -sf "$engine" "$gdir/tarvelo"
  [ -z "$book" ] || cp "$book" "$gdir/Tarvelo.bo2"
  [ -z "$config" ] || cp "$config" "$gdir/tarvelo.cfg"
  # The engine runs under a wrapper that records its process id and how it ended: xboard does
  # not notice an engine that dies, and would report a time forfeit instead.
  cat > "$gdir/engine.sh" << EOF
#!/bin/sh
cd "$gdir"
# xboard signals the engine's process on "quit"; the wrapper must outlive the engine to see it end.
trap '' TERM INT
# A background job would read /dev/null: hand it the real input through another descriptor.
exec 3<&0
"$gdir/tarvelo" <&3 3<&- &
echo \$! > "$gdir/engine.pid"
wait \$!
echo \$? > "$gdir/engine.status"
EOF
  chmod +x "$gdir/engine.sh"
  first_command="$gdir/engine.sh"
  if $uci; then
    # polyglot starts the engine and speaks UCI to it; xboard speaks to polyglot.
    cat > "$gdir/polyglot.ini" << EOF
[PolyGlot]
EngineDir = $gdir
EngineCommand = $gdir/engine.sh
Log = true
LogFile = $gdir/polyglot.log
[Engine]
EOF
    first_command="$polyglot $gdir/polyglot.ini"
  fi
  colour_option=-xfb
  tarvelo_colour=White
  if [ $((game % 2)) -eq 0 ]; then
    colour_option=-fb
    tarvelo_colour=Black
  fi
  ponder_option=-xponder
  if [ "$ponder" = on ] || { [ "$ponder" = alternate ] && [ $((game % 2)) -eq 0 ]; }; then
    ponder_option=-ponder
  fi
  # xboard reads any -inc as an incremental control, so the classical one goes without it.
  increment_option=()
  [ "$moves" -gt 0 ] || increment_option=(-inc "$increment")
  position_option=()
  [ -z "$positions" ] || position_option=(-loadPositionFile "$positions" -loadPositionIndex $(((game + 1) / 2)))
  (cd "$gdir" && timeout -k 10 "$game_limit" xvfb-run -a "$xboard" -noGUI -mg 1 $colour_option $ponder_option \
    -fcp "$first_command" -fd "$gdir" -scp "$opponent" -sd "$gdir" \
    -tc "$minutes" -mps "$moves" "${increment_option[@]}" "${position_option[@]}" -autoCallFlag true \
    -sgf "$gdir/game.pgn" -debug -nameOfDebugFile "$gdir/debug.txt" -engineDebugOutput 1 \
    -delayAfterQuit -1 -saveSettingsOnExit false -settingsFile "$gdir/xboard.settings" \
    -popupExitMessage false -popupMoveErrors false > "$gdir/xboard.out" 2>&1)
  xboard_status=$?

  notes=""
  crashed=0
  # Give the engine a moment to act on "quit"; one that does not end has hung.
  for _ in $(seq 1 50); do
    [ -f "$gdir/engine.status" ] && break
    sleep 0.1
  done
  if [ "$xboard_status" -eq 124 ] || [ "$xboard_status" -eq 137 ]; then
    notes="$notes hang(xboard)"
    hangs=$((hangs + 1))
  fi
  if [ ! -f "$gdir/engine.status" ]; then
    if [ -f "$gdir/engine.pid" ]; then kill -9 "$(cat "$gdir/engine.pid")" 2> /dev/null; fi
    notes="$notes hang(engine)"
    hangs=$((hangs + 1))
  elif [ "$(cat "$gdir/engine.status")" -ne 0 ]; then
    notes="$notes crash(status $(cat "$gdir/engine.status"))"
    crashes=$((crashes + 1))
    crashed=1
  fi

  result=$(sed -n 's/^\[Result "\(.*\)"\]/\1/p' "$gdir/game.pgn" 2> /dev/null | tail -1)
  ending=$(grep -o '{[^}]*} *\(1-0\|0-1\|1/2-1/2\|\*\) *$' "$gdir/game.pgn" 2> /dev/null | tail -1)
  case "$result" in
    "1-0") if [ "$tarvelo_colour" = White ]; then wins=$((wins + 1)); else losses=$((losses + 1)); fi ;;
    "0-1") if [ "$tarvelo_colour" = Black ]; then wins=$((wins + 1)); else losses=$((losses + 1)); fi ;;
    "1/2-1/2") draws=$((draws + 1)) ;;
    *) notes="$notes no-result" ;;
  esac
  loser=""
  [ "$result" = "1-0" ] && loser=Black
  [ "$result" = "0-1" ] && loser=White
  if [ "$loser" = "$tarvelo_colour" ]; then
    case "$ending" in
      *"on time"* | *"flag fell"*)
        # A dead engine loses on time under xboard; that loss is the crash, already counted.
        if [ "$crashed" -eq 0 ]; then
          notes="$notes time-forfeit"
          forfeits=$((forfeits + 1))
        fi
        ;;
      *"Forfeit due to"* | *"llegal move"*)
        notes="$notes illegal-move"
        illegal=$((illegal + 1))
        ;;
    esac
  fi
  # Legal moves of the opponent that the engine rejected are illegal-move disagreements too.
  rejected=$(grep -c '^[0-9]* <first *: Illegal move' "$gdir/debug.txt" 2> /dev/null)
  if $uci; then
    # In UCI mode the engine says so in an info string, which polyglot logs.
    rejected=$((${rejected:-0} + $(grep -c 'info string position: illegal move' "$gdir/polyglot.log" 2> /dev/null)))
  fi
  if [ "${rejected:-0}" -gt 0 ]; then
    notes="$notes rejected-$rejected-moves"
    illegal=$((illegal + rejected))
  fi
  # A book move is logged with no score before its line: "({ e2e4 })". In UCI mode, which keeps no
  # log, its one line of search information says depth 2 and no nodes.
  if $uci; then
    book_moves=$(grep -c 'Engine->Adapter: info depth 2 score cp 0 nodes 0 ' "$gdir/polyglot.log" 2> /dev/null)
  else
    book_moves=$(grep -cE '\(\{ [a-h][1-8][a-h][1-8][QRBN]? \}\)$' "$gdir/tarvelo.log" 2> /dev/null)
  fi
  if [ "$require_book" -eq 1 ] && [ "$tarvelo_colour" = White ] && [ "${book_moves:-0}" -eq 0 ]; then
    notes="$notes no-book-move"
    bookless=$((bookless + 1))
  fi
  printf 'game %d: Tarvelo %s, %s %s, %s, %d book moves%s\n' "$game" "$tarvelo_colour" "${result:-?}" "$ending" \
    "$([ "$ponder_option" = -ponder ] && echo pondering || echo 'no pondering')" "${book_moves:-0}" \
    "${notes:+ -$notes}"
done

$uci && echo "Tarvelo played through polyglot, in UCI mode"
printf 'Tarvelo: %d wins, %d draws, %d losses; %d illegal moves, %d time forfeits, %d crashes, %d hangs%s\n' \
  "$wins" "$draws" "$losses" "$illegal" "$forfeits" "$crashes" "$hangs" \
  "$([ "$require_book" -eq 1 ] && echo "; $bookless games without a book move")"
echo "games and logs: $dir"
[ $((illegal + forfeits + crashes + hangs + bookless)) -eq 0 ]

#!/bin/sh
# A scripted UCI engine for the match runner's tests:
#   fake_uci_engine.sh NAME SCORE BEHAVIOUR MOVE...
# It calls itself NAME, reports SCORE (centipawns) with every move and plays, at ply n of the game
# (counted from the start position), the n-th MOVE of the list, whichever side it plays.
# BEHAVIOUR: "plays" answers at once, "records" too and writes every command it reads into
# NAME.log in its working directory, "sleeps" answers after 0.3 s, "crashes" exits with status 3 on
# "go", "hangs" never answers "go".
name=$1 score=$2 behaviour=$3
shift 3
moves="$*"
ply=0
while read -r command rest; do
  [ "$behaviour" = records ] && echo "$command $rest" >> "$name.log"
  case $command in
    uci) echo "id name $name"; echo uciok ;;
    isready) echo readyok ;;
    position)
      # "fen" and the six fields, then "moves" and the moves played.
      words=$(echo "$rest" | wc -w)
      ply=$((words > 7 ? words - 8 : 0)) ;;
    go)
      case $behaviour in
        crashes) exit 3 ;;
        hangs) continue ;;
        sleeps) sleep 0.3 ;;
      esac
      set -- $moves
      shift $ply
      echo "info depth 1 score cp $score"
      echo "bestmove $1" ;;
    quit) exit 0 ;;
  esac
done

#!/bin/sh
# Writes the expected console and result file of one golden case from a build
# of the programs:
#
#   tests/golden/make_expected.sh BUILD_DIR sim|exact NAME
#
# For a new case only. The expected files of an existing case are what the
# programs must keep printing and writing; they are not rewritten to make a
# change pass.
set -eu
build=$(cd "$1" && pwd)
kind=$2
name=$3
here=$(cd "$(dirname "$0")" && pwd)
case $kind in
  sim) program=$build/SimQuorvantel ;;
  exact) program=$build/ComputeQuorvantel ;;
  *) echo "usage: $0 BUILD_DIR sim|exact NAME" >&2; exit 2 ;;
esac
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here/$kind/$name.txt" "$scratch/"
(cd "$scratch" && "$program" "$name.txt") > "$scratch/console"
# The elapsed seconds, right-aligned in 9 columns, are masked as the test masks them.
sed 's/^\(Analysis completed\. TimeTaken(Seconds) = \)[ 0-9]\{9\}$/\1[elapsed]/' "$scratch/console" > "$here/$kind/$name.console"
cp "$scratch/$name.Quorvantel" "$here/$kind/$name.table"

#!/usr/bin/env bash
# A Slurm job array over one manifest: task K of the array runs shard K of
# N, then one dependent job joins the shards' cell lists.
#
#   jobid=$(sbatch --parsable --array=1-16 tonguescan-array.sh out climatology.tsv 16)
#   sbatch --dependency=afterany:$jobid --wrap "tonguescan merge --shards 16 climatology.tsv"
#
# N is given, not taken from the array: an array resubmitted with one task
# (--array=7) counts one task, and its task would otherwise run shard 7 of 1.
# --resume makes a task restartable: resubmitting the array (or one task of
# it, --array=7, with the same N) after a node failure, a time-out or
# scancel finishes what was left and repeats nothing. The merge waits for
# all tasks (afterany, since a shard whose manifest holds failing runs exits
# non-zero) and refuses to join while a shard is incomplete.
#SBATCH --job-name=tonguescan
#SBATCH --cpus-per-task=8
#SBATCH --mem-per-cpu=128M
#SBATCH --time=04:00:00
set -euo pipefail
usage="usage: tonguescan-array.sh in|out MANIFEST SHARDS (as a task of sbatch --array=1-SHARDS)"
sense=${1:?$usage}
manifest=${2:?$usage}
shards=${3:?$usage}
task=${SLURM_ARRAY_TASK_ID:?not in a job array: $usage}
case "$shards" in
  '' | *[!0-9]*) echo "tonguescan-array.sh: SHARDS \"$shards\" is not a whole number; $usage" >&2; exit 64 ;;
esac
if [ "$task" -lt 1 ] || [ "$task" -gt "$shards" ]; then
  echo "tonguescan-array.sh: array task $task is outside 1..$shards; $usage" >&2
  exit 64
fi
exec tonguescan batch --quiet --resume --sense "$sense" --jobs "${SLURM_CPUS_PER_TASK:-1}" \
  --shard "$task/$shards" "$manifest"

#!/usr/bin/env bash
# A Slurm job array over one manifest: task K of the array runs shard K of
# N, then one dependent job joins the shards' cell lists.
#
#   jobid=$(sbatch --parsable --array=1-16 tonguescan-array.sh out climatology.tsv)
#   sbatch --dependency=afterany:$jobid --wrap "tonguescan merge --shards 16 climatology.tsv"
#
# --resume makes a task restartable: resubmitting the array (or one task of
# it, --array=7) after a node failure, a time-out or scancel finishes what
# was left and repeats nothing. The merge waits for all tasks (afterany,
# since a shard whose manifest holds failing runs exits non-zero) and
# refuses to join while a shard is incomplete.
#SBATCH --job-name=tonguescan
#SBATCH --cpus-per-task=8
#SBATCH --mem-per-cpu=128M
#SBATCH --time=04:00:00
set -euo pipefail
sense=${1:?usage: tonguescan-array.sh in|out MANIFEST}
manifest=${2:?usage: tonguescan-array.sh in|out MANIFEST}
exec tonguescan batch --quiet --resume --sense "$sense" --jobs "${SLURM_CPUS_PER_TASK:-1}" \
  --shard "${SLURM_ARRAY_TASK_ID:?not in a job array}/${SLURM_ARRAY_TASK_COUNT:?not in a job array}" "$manifest"

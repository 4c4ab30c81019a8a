#!/usr/bin/env bash
# The Slurm job array of examples/slurm/ under a real Slurm: starts munged,
# slurmctld and slurmd on this machine with a one-node configuration of its
# own (in a scratch directory, on free ports, nothing of the machine's own
# configuration used), submits the array of shards with one task left out,
# resubmits that task alone (an array of one task, as after a lost node),
# then the merge as a dependent job, waits, and compares the outputs with an
# unsharded batch byte for byte. Where Slurm cannot start (not installed,
# not root, no munge), it says why in one line and exits 77 (skipped).
#
# Usage: slurm_job_array.sh TONGUESCAN SOURCE_DIR
set -euo pipefail
tonguescan=${1:?usage: slurm_job_array.sh TONGUESCAN SOURCE_DIR}
source_dir=${2:?usage: slurm_job_array.sh TONGUESCAN SOURCE_DIR}
script="$source_dir/examples/slurm/tonguescan-array.sh"

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  for log in "${work:-/nonexistent}"/log/* "${work:-/nonexistent}"/jobs/*; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

for tool in munged slurmctld slurmd sbatch squeue sinfo; do
  command -v "$tool" > /dev/null || skip "$tool is not installed (Debian: slurm-wlm, munge)"
done
[ "$(id -u)" -eq 0 ] || skip "slurmd needs root to start jobs as their user"

work=$(mktemp -d)
pids=()
cleanup() {
  # Only the daemons started here, by their process ids.
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2> /dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work"/{log,state,spool,munge,unsharded,sharded,jobs}

# munge with a key and a socket of its own.
dd if=/dev/urandom of="$work/munge/key" bs=1024 count=1 status=none
chmod 700 "$work/munge"
chmod 400 "$work/munge/key"
munged --force --key-file="$work/munge/key" --socket="$work/munge/socket" --pid-file="$work/munge/pid" \
  --log-file="$work/log/munged" --seed-file="$work/munge/seed" > /dev/null 2>&1 ||
  skip "munged does not start (see its log)"
for _ in $(seq 50); do [ -s "$work/munge/pid" ] && break; sleep 0.1; done
[ -s "$work/munge/pid" ] || skip "munged wrote no pid file"
pids+=("$(cat "$work/munge/pid")")

free_port() { /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
node=$(hostname -s)
cat > "$work/slurm.conf" << CONF
ClusterName=tonguescan-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld
SlurmdLogFile=$work/log/slurmd
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
NodeName=$node NodeAddr=127.0.0.1 CPUs=4 RealMemory=1024 State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"
slurmctld -D -i -f "$SLURM_CONF" > "$work/log/slurmctld.out" 2>&1 &
pids+=("$!")
slurmd -D -N "$node" -f "$SLURM_CONF" > "$work/log/slurmd.out" 2>&1 &
pids+=("$!")
state=""
for _ in $(seq 150); do
  state=$(sinfo -h -n "$node" -o %T 2> /dev/null || true)
  [ "$state" = idle ] && break
  sleep 0.2
done
[ "$state" = idle ] || skip "Slurm did not start on this machine (node state \"$state\"; logs in the scratch directory)"

# The manifest: the example contour's runs, twice over, appended to one cell list per run name.
for dir in unsharded sharded; do
  cp "$source_dir/examples/k5_day6_out/contours.txt" "$work/$dir/contours.txt"
  for k in 1 2 3 4 5 6 7 8; do printf 'contours.txt\tcells_%d.txt\tnh\t320\n' $((k % 3)); done > "$work/$dir/climatology.tsv"
done
bin=$(dirname "$tonguescan")
(cd "$work/unsharded" && "$tonguescan" batch --quiet --sense out climatology.tsv > /dev/null) || fail "unsharded batch"

cd "$work/sharded"
export PATH="$bin:$PATH"
submit() { sbatch --parsable --chdir="$work/sharded" --output="$work/jobs/%A_%a.out" --cpus-per-task=1 \
  --mem-per-cpu=16M "$@"; }
# Task 3 is lost, then resubmitted alone; the merge waits for both arrays.
first=$(submit --array=1,2,4 "$script" out climatology.tsv 4) || fail "sbatch of the array"
again=$(submit --array=3 "$script" out climatology.tsv 4) || fail "sbatch of the resubmitted task"
# A task that fails leaves the merge's dependency unmet: the merge is then
# cancelled, and sbatch --wait returns.
timeout 300 sbatch --parsable --wait --kill-on-invalid-dep=yes --dependency="afterok:$first:$again" \
  --chdir="$work/sharded" --output="$work/jobs/merge.out" --cpus-per-task=1 --mem-per-cpu=16M \
  --wrap "tonguescan merge --shards 4 climatology.tsv" > /dev/null ||
  fail "the merge job did not complete (a task of the array failed, or Slurm stalled)"

status=0
for f in "$work/unsharded"/cells_*.txt; do
  name=$(basename "$f")
  cmp -s "$f" "$work/sharded/$name" || { echo "FAILED: $name differs from the unsharded batch's" >&2; status=1; }
done
[ "$(ls "$work/sharded"/cells_*.txt | wc -l)" = "$(ls "$work/unsharded"/cells_*.txt | wc -l)" ] ||
  { echo "FAILED: the sharded cell lists are not those of the unsharded batch" >&2; status=1; }
[ "$status" -eq 0 ] || fail "outputs differ"
echo "Slurm job array (a task resubmitted alone) and merge: the unsharded batch's bytes"

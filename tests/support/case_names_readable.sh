#!/bin/sh
# Every parameterised case of the given test programs prints as its name:
# a case without a printer shows up in test lists and in every failure
# message as "N-byte object <...>", which says nothing of which case failed.
status=0
for program in "$@"; do
  dumps=$("$program" --gtest_list_tests | awk '/^[^ ]/ { suite = $1 } /-byte object </ { sub(/ *#.*/, ""); print suite $1 }')
  if [ -n "$dumps" ]; then
    echo "$(basename "$program"): cases printed as bytes:"
    echo "$dumps"
    status=1
  fi
done
exit $status

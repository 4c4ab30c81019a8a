/*
 * Parks each measured run under its index until the ordered writer settles it; the mutex covers
 * pending_ alone, so add(), which grows runs_ and times_ together, belongs to one thread.
 */
#include "measures/table_collector.hpp"

#include <utility>

namespace tonguescan {

void StreamerTableCollector::measured(std::size_t index, MeasuredRun run) {
  std::lock_guard lock(mutex_);
  pending_[index] = std::move(run);
}

void StreamerTableCollector::written(std::size_t index, bool completed, double time_value) {
  if (std::optional<MeasuredRun> run = take(index, completed)) add(std::move(*run), time_value);
}

std::optional<MeasuredRun> StreamerTableCollector::take(std::size_t index, bool completed) {
  // Found entries leave pending_ even when the run failed, so a second take() of an index gives
  // nullopt.
  std::optional<MeasuredRun> run;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(index);
    if (it == pending_.end()) return std::nullopt;
    run = std::move(it->second);
    pending_.erase(it);
  }
  // A run without streamers adds no row; keeping it would only hold its
  // identity.
  if (!completed || run->streamers.empty()) return std::nullopt;
  return run;
}

void StreamerTableCollector::add(MeasuredRun run, double time_value) {
  runs_.push_back(std::move(run));
  times_.push_back(time_value);
}

}  // namespace tonguescan

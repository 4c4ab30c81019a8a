/*
 * Turns K/N text into a checked shard, a shard into its range of runs, and an output name into one
 * per shard.
 */
#include "batch/shard.hpp"

#include "driver/free_format.hpp"

namespace tonguescan::batch {

std::optional<Shard> parse_shard(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const auto k = parse_integer(std::string_view(text).substr(0, slash));
  const auto n = parse_integer(std::string_view(text).substr(slash + 1));
  // shard_block divides by n and takes 1 from k, so neither may be below 1.
  if (!k || !n || *n < 1 || *k < 1 || *k > *n) return std::nullopt;
  return Shard{*k, *n};
}

std::pair<std::size_t, std::size_t> shard_block(std::size_t count, Shard s) {
  const auto n = static_cast<unsigned long long>(s.n);
  // Rounding down the same way at both ends makes the blocks meet: 10 runs in 3 shards give [0,3),
  // [3,6) and [6,10).
  const auto at = [&](unsigned long long k) { return static_cast<std::size_t>(count * k / n); };
  return {at(static_cast<unsigned long long>(s.k - 1)), at(static_cast<unsigned long long>(s.k))};
}

std::string shard_output(const std::string& output, Shard s) {
  // Trailing blanks are not part of a run's output name.
  std::size_t len = output.size();
  while (len > 0 && output[len - 1] == ' ') --len;
  return output.substr(0, len) + ".shard-" + std::to_string(s.k) + "-of-" + std::to_string(s.n);
}

}  // namespace tonguescan::batch

#pragma once
// Sharding a batch: the K-th of N contiguous blocks of its runs, and where
// a shard's cell lines go.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace tonguescan::batch {

struct Shard {
  int k = 1, n = 1;
};

// "K/N" with 1 <= K <= N; nothing when malformed.
std::optional<Shard> parse_shard(const std::string& text);

// Runs [first, end) of `count` that shard k of n takes; the blocks of
// k = 1..n follow each other and cover all runs, sizes differing by at most 1.
std::pair<std::size_t, std::size_t> shard_block(std::size_t count, Shard s);

// OUTPUT.shard-K-of-N (OUTPUT without trailing blanks, as runs take it)
std::string shard_output(const std::string& output, Shard s);

}  // namespace tonguescan::batch

#pragma once

// Shards: N runs of one batch, on one machine or several, each converting the
// files of its shard K of N, together convert every file exactly once without
// talking to each other. A file's shard follows from its path relative to the
// source folder alone, by a hash every platform computes alike: FNV-1a 64 of
// the path's UTF-8 bytes with '/' between folders, taken modulo N; shard K
// holds the paths whose remainder is K - 1. An archive is one path: all its
// pages go to one shard, which writes its folder or CBZ.

#include <cstdint>
#include <string>
#include <string_view>

namespace tintora {

struct Shard {
    int index = 0;  // K, 1..count
    int count = 0;  // N; 0: no sharding, every file is in
    bool Active() const { return count > 0; }
};

// FNV-1a 64 of the bytes of `text`.
uint64_t Fnv1a64(std::string_view text);

// Whether the file at `relativePath` (below the source folder, '/'
// separators, no leading '/') belongs to `shard`; always true without one.
bool InShard(std::string_view relativePath, const Shard& shard);

// Parses "K/N" with 1 <= K <= N <= 100000, no signs or spaces. False with
// `shard` unchanged otherwise.
bool ParseShard(std::string_view text, Shard& shard);

// The log path of a shard: "…/Tintora_log.txt" becomes
// "…/Tintora_log.K-of-N.txt"; unchanged without a shard.
std::string ShardLogPath(const std::string& logPath, const Shard& shard);

}  // namespace tintora

/*
 * Parses "K/N" shard specs, decides whether a relative path falls in a shard by hashing it, and
 * derives a separate log name for each shard. ParseShard writes the Shard only after both numbers
 * pass ParseCount and the range checks. InShard and ShardLogPath pass everything through while the
 * shard is inactive, so a default Shard means no sharding.
 */
#include "batch/shard.h"

namespace tintora {

namespace {

constexpr int kMaxShards = 100000;

bool ParseCount(std::string_view text, int& out)
{
    // Rejects empty text, more than six digits and a leading zero, so "0" and "07" fail. Accepted
    // values therefore lie in 1..999999 and cannot overflow an int.
    if (text.empty() || text.size() > 6 || text[0] == '0')
        return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

}  // namespace

uint64_t Fnv1a64(std::string_view text)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : text) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool InShard(std::string_view relativePath, const Shard& shard)
{
    if (!shard.Active())
        return true;
    // The remainder runs over 0..count-1, so it is compared with index - 1. With count 4, a path
    // whose hash leaves remainder 2 belongs to shard 3/4.
    return Fnv1a64(relativePath) % static_cast<uint64_t>(shard.count) == static_cast<uint64_t>(shard.index - 1);
}

bool ParseShard(std::string_view text, Shard& shard)
{
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return false;
    int k = 0, n = 0;
    // "0/5" fails in ParseCount and "3/2" fails on k > n. Because the assignments come after this
    // test, a rejected text leaves `shard` as it was.
    if (!ParseCount(text.substr(0, slash), k) || !ParseCount(text.substr(slash + 1), n) || n > kMaxShards || k > n)
        return false;
    shard.index = k;
    shard.count = n;
    return true;
}

std::string ShardLogPath(const std::string& logPath, const Shard& shard)
{
    if (!shard.Active())
        return logPath;
    std::string tag(1, '.');
    tag.append(std::to_string(shard.index)).append("-of-").append(std::to_string(shard.count));
    const size_t slash = logPath.rfind('/');
    const size_t dot = logPath.rfind('.');
    // The tag goes before the last dot only when that dot is in the file name: "a/log.txt" gives
    // "a/log.2-of-4.txt", while "run.d/log" gives "run.d/log.2-of-4".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return logPath + tag;
    return logPath.substr(0, dot) + tag + logPath.substr(dot);
}

}  // namespace tintora

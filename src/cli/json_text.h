#pragma once

// JSON for scripts: `--json` prints one object per line. Keys and status
// words are never translated.

#include <string>
#include <string_view>

namespace tintora::cli {

// `text` as a JSON string, quotes included: '"', '\\' and control characters
// escaped; bytes that are not UTF-8 (a file name may hold any) become U+FFFD,
// so the line is always valid JSON.
std::string JsonString(std::string_view text);

// JsonString, or null for an empty text.
std::string JsonStringOrNull(std::string_view text);

}  // namespace tintora::cli

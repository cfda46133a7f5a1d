#pragma once

// The texts of tintora-cli in the language of the process (TINTORA_LANG, else
// the locale; Chinese for zh_*, C and POSIX): T() looks a text up in the
// English table under the context "cli". Call sites write the Chinese text as
//     T(QT_TRANSLATE_NOOP("cli", "未知选项“%1”"))
// so that lupdate finds it. Output that scripts read (paths, keys, the info
// lines) never goes through here.

#include <string>
#include <vector>

#include "i18n/language.h"  // QT_TRANSLATE_NOOP, through Qt Core

namespace tintora::cli {

// Chooses the language; before any text is made.
void UseLanguageOfProcess();

// `source` in the chosen language.
std::string T(const char* source);
// `text` with %1, %2, ... replaced by `args` in order.
std::string Fill(std::string text, const std::vector<std::string>& args);
// A text the engine made (a batch or DPI message, a refusal), in the chosen language.
std::string EngineText(const std::string& text);

// "用法：" / "usage: ", the start of every usage line.
std::string UsageWord();
// The columns `text` takes on a terminal: two for each wide (CJK) character.
size_t DisplayWidth(const std::string& text);
// "%1: 文件读取失败。 (%2)": a file or page (%1) that could not be read, and why.
std::string ReadFailedText();
// The reason a read gave, as said to people: a PDF's password refusal in
// words of its own, any other reason as it is.
std::string ReasonText(const std::string& reason);

}  // namespace tintora::cli

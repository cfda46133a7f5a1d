#pragma once

// The texts the engine makes (batch and DPI messages, statuses, colour-mode
// names, set-name problems, ...) in the installed language. The engine speaks
// Chinese and knows nothing of Qt; its texts are translated here, where the
// viewer and tintora-cli show them, under the context "engine".

#include <QString>
#include <string>

namespace tintora {

// `text` in the installed language. Line by line: a line is a fixed text of
// the engine, or one of its templates with numbers or names in place of %1,
// %2, ... (those are kept), or pieces joined by ", " each one of those; any
// other line (a path, an English reason) is shown as it is.
QString EngineText(const std::string& text);
std::string EngineTextUtf8(const std::string& text);

}  // namespace tintora

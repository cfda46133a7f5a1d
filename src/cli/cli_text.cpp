/*
 * Thin wrappers that put the CLI's texts into the process language: T looks a source text up under
 * the context "cli", EngineText passes engine messages through the engine's table, and Fill
 * substitutes %1..%9 in a translated text.
 */
#include "cli/cli_text.h"

#include "archive/archive_reader.h"
#include "i18n/engine_texts.h"
#include "i18n/language.h"

namespace tintora::cli {

void UseLanguageOfProcess()
{
    InstallLanguage(LanguageOfProcess());
}

std::string T(const char* source)
{
    return TranslateUtf8("cli", source);
}

std::string Fill(std::string text, const std::vector<std::string>& args)
{
    // One pass, so that an argument holding "%2" is never filled itself.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only %1..%9 are placeholders. One with no matching argument, such as %3 given two args,
        // is copied as it stands, as is a '%' at the very end.
        if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            // "%1" maps to args[0] and "%2" to args[1].
            const size_t n = static_cast<size_t>(text[i + 1] - '1');
            if (n < args.size()) {
                out += args[n];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::string EngineText(const std::string& text)
{
    return EngineTextUtf8(text);
}

size_t DisplayWidth(const std::string& text)
{
    size_t width = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Counts UTF-8 bytes: an ASCII byte is one column, a lead byte is two, and continuation
        // bytes (0x80..0xBF) add nothing. "用法：", three characters of three bytes each, is
        // therefore 6 columns.
        if (byte < 0x80)
            ++width;
        else if (byte >= 0xC0)  // the first byte of a wider character
            width += 2;
    }
    return width;
}

std::string ReadFailedText()
{
    return T(QT_TRANSLATE_NOOP("cli", "%1: 文件读取失败。 (%2)"));
}

std::string ReasonText(const std::string& reason)
{
    // Only an exact match with kPdfPasswordReason is reworded; any other reason, translated or
    // not, is returned unchanged.
    if (reason == kPdfPasswordReason)
        return T(QT_TRANSLATE_NOOP("cli", "PDF 文件已加密，需要密码。"));
    return reason;
}

std::string UsageWord()
{
    return T(QT_TRANSLATE_NOOP("cli", "用法："));
}

}  // namespace tintora::cli

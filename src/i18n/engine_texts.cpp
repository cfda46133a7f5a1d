/*
 * Translates the Chinese messages made by the engine into the installed language, one line at a
 * time. EngineText returns the text unchanged while Chinese is installed. Otherwise it splits the
 * text on '\n' and hands each line to TranslateLine. TranslateLine first tries the whole line as
 * one piece, then its ", "-separated pieces. TranslatePiece looks a piece up as a fixed text
 * through Translate under the context "engine". Failing that, it matches the piece against
 * patterns that Templates() builds once from kTemplates, and puts the captured numbers or names
 * into the translated template.
 */
#include "i18n/engine_texts.h"

#include <QCoreApplication>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "i18n/language.h"

namespace tintora {

namespace {

// Must equal the context written in every QT_TRANSLATE_NOOP below, or no lookup finds its entry.
constexpr const char* kContext = "engine";

// The engine's texts with a number or a name inside, %1... where it goes.
// The fixed texts need no entry to be translated, but are listed for lupdate.
constexpr const char* kTemplates[] = {
    QT_TRANSLATE_NOOP("engine", "%1个文件需要转换，"),
    QT_TRANSLATE_NOOP("engine", "%1个文件转换成功。"),
    QT_TRANSLATE_NOOP("engine", "%1个文件不完整。"),
    QT_TRANSLATE_NOOP("engine", "%1个文件已是最新，跳过。"),
    QT_TRANSLATE_NOOP("engine",
                      "跳过%1个压缩包（压缩包不作修改）。(%1 archive%2 skipped: archives are never modified.)"),
    QT_TRANSLATE_NOOP("engine", "左%1%"),
    QT_TRANSLATE_NOOP("engine", "上%1%"),
    QT_TRANSLATE_NOOP("engine", "右%1%"),
    QT_TRANSLATE_NOOP("engine", "下%1%"),
};

// Nothing reads this array, hence [[maybe_unused]]. TranslatePiece finds these texts by their
// Chinese wording alone.
[[maybe_unused]] constexpr const char* kFixedTexts[] = {
    // batch conversion
    QT_TRANSLATE_NOOP("engine", "请先选择存放源文件的文件夹。"),
    QT_TRANSLATE_NOOP("engine", "请先选择存放新文件的文件夹。"),
    QT_TRANSLATE_NOOP("engine", "抱歉，减色后的图像只能保存为PNG格式，请重新选择。"),
    QT_TRANSLATE_NOOP("engine", "源文件夹与目标文件夹相同，源文件将被转换后的文件所覆盖。要继续吗？"),
    QT_TRANSLATE_NOOP("engine", "抱歉，在源文件夹下没有可供转换的文件。"),
    QT_TRANSLATE_NOOP("engine", "您选择了中途停止。"),
    QT_TRANSLATE_NOOP("engine", "您想看结果记录吗？"),
    QT_TRANSLATE_NOOP("engine", "统计文件数"),
    QT_TRANSLATE_NOOP("engine", "读取"),
    QT_TRANSLATE_NOOP("engine", "复制"),
    QT_TRANSLATE_NOOP("engine", "减色"),
    QT_TRANSLATE_NOOP("engine", "存盘"),
    QT_TRANSLATE_NOOP("engine", "抱歉，目前没有日志可看。"),
    // the enhancing steps, shown as the status of a page being converted
    QT_TRANSLATE_NOOP("engine", "切边"),
    QT_TRANSLATE_NOOP("engine", "红蓝互换"),
    QT_TRANSLATE_NOOP("engine", "反白"),
    QT_TRANSLATE_NOOP("engine", "放大"),
    QT_TRANSLATE_NOOP("engine", "去阴影"),
    QT_TRANSLATE_NOOP("engine", "锐化"),
    QT_TRANSLATE_NOOP("engine", "调节高亮度"),
    QT_TRANSLATE_NOOP("engine", "自动色阶"),
    QT_TRANSLATE_NOOP("engine", "曲线调节"),
    QT_TRANSLATE_NOOP("engine", "调节亮度"),
    QT_TRANSLATE_NOOP("engine", "调节对比度"),
    QT_TRANSLATE_NOOP("engine", "Gamma校正"),
    QT_TRANSLATE_NOOP("engine", "柔化"),
    QT_TRANSLATE_NOOP("engine", "加粗"),
    QT_TRANSLATE_NOOP("engine", "缩小"),
    QT_TRANSLATE_NOOP("engine", "填白"),
    QT_TRANSLATE_NOOP("engine", "旋转"),
    // the DPI tool
    QT_TRANSLATE_NOOP("engine", "抱歉，DPI须在80～1000之间"),
    QT_TRANSLATE_NOOP("engine", "请先选择源文件夹。"),
    QT_TRANSLATE_NOOP("engine", "源文件夹无效，请重新选择。"),
    QT_TRANSLATE_NOOP("engine", "请勾选需要设置的文件。"),
    QT_TRANSLATE_NOOP("engine", "处理完毕。"),
    QT_TRANSLATE_NOOP("engine", "处理完毕。您想查看错误记录吗？"),
    QT_TRANSLATE_NOOP("engine", "您想查看错误记录吗？"),
    // saving, and the names of parameter sets
    QT_TRANSLATE_NOOP("engine", "抱歉，保存的文件名只能以jpg、jp2、png、bmp或tif为扩展名，请更正。"),
    QT_TRANSLATE_NOOP("engine", "抱歉，减色后的图像只能保存为PNG、BMP或TIFF格式，请重新选择。"),
    QT_TRANSLATE_NOOP("engine", "请输入有效的设置名称。"),
    QT_TRANSLATE_NOOP("engine", "设置名称不能包含 [ 或 ]。"),
    QT_TRANSLATE_NOOP("engine", "设置名称不能包含换行符或控制字符。"),
    QT_TRANSLATE_NOOP("engine", "设置名称含有无效的字符。"),
    // the colour modes
    QT_TRANSLATE_NOOP("engine", "24位色"),
    QT_TRANSLATE_NOOP("engine", "256级灰度"),
    QT_TRANSLATE_NOOP("engine", "保持原样"),
    QT_TRANSLATE_NOOP("engine", "256色"),
    QT_TRANSLATE_NOOP("engine", "16级灰度"),
    QT_TRANSLATE_NOOP("engine", "8级灰度"),
    QT_TRANSLATE_NOOP("engine", "4级灰度"),
    QT_TRANSLATE_NOOP("engine", "纯黑白"),
    QT_TRANSLATE_NOOP("engine", "128色"),
    QT_TRANSLATE_NOOP("engine", "64色"),
    QT_TRANSLATE_NOOP("engine", "32色"),
    QT_TRANSLATE_NOOP("engine", "16色"),
    QT_TRANSLATE_NOOP("engine", "8色"),
    QT_TRANSLATE_NOOP("engine", "4色"),
    QT_TRANSLATE_NOOP("engine", "2色"),
    QT_TRANSLATE_NOOP("engine", "128级灰度"),
    QT_TRANSLATE_NOOP("engine", "64级灰度"),
    QT_TRANSLATE_NOOP("engine", "32级灰度"),
    // the batch log's reasons
    QT_TRANSLATE_NOOP("engine", "写入失败"),
    QT_TRANSLATE_NOOP("engine", "读取失败"),
    QT_TRANSLATE_NOOP("engine", "转换失败"),
    QT_TRANSLATE_NOOP("engine", "不是JFIF格式的JPEG文件"),
    QT_TRANSLATE_NOOP("engine", "文件不完整"),
};

// `source` is the untranslated template, used as the key for Translate; `pattern` matches a line
// in which the placeholders have been filled in.
struct Template {
    const char* source;
    QRegularExpression pattern;
};

// Each template as a pattern: the text itself, with a capture for each %N.
const QList<Template>& Templates()
{
    // Built once, on first use, by a static local initialiser; later calls share the same list.
    static const QList<Template> templates = [] {
        QList<Template> list;
        // One digit after '%', so only %1 to %9 become captures; the trailing '%' of "左%1%" is
        // escaped as a literal, giving "^左(?<p1>.*?)%$".
        static const QRegularExpression placeholder(QStringLiteral("%(\\d)"));
        for (const char* source : kTemplates) {
            const QString text = QString::fromUtf8(source);
            QString pattern = QStringLiteral("^");
            QSet<QString> seen;
            qsizetype at = 0;
            for (auto it = placeholder.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                pattern += QRegularExpression::escape(text.mid(at, m.capturedStart() - at));
                // A number said twice ("3个 ... (3 archives") is one capture.
                const QString name = QStringLiteral("p") + m.captured(1);
                // The archive template holds %1 twice, so the second %1 becomes a back-reference:
                // "跳过3个…(4 archives" does not match.
                pattern += seen.contains(name) ? QStringLiteral("\\k<") + name + QStringLiteral(">")
                                               : QStringLiteral("(?<") + name + QStringLiteral(">.*?)");
                seen.insert(name);
                at = m.capturedEnd();
            }
            // Anchored at both ends, so a template matches a whole piece and never a part of one.
            // For example, "12个文件转换成功。" matches "^(?<p1>.*?)个文件转换成功。$" with p1 = "12".
            pattern += QRegularExpression::escape(text.mid(at)) + QStringLiteral("$");
            // Kept in the order of kTemplates; TranslatePiece takes the first pattern that
            // matches.
            list.push_back({source, QRegularExpression(pattern)});
        }
        return list;
    }();
    return templates;
}

// One piece: a fixed text, a template filled in again, or null.
QString TranslatePiece(const QString& piece)
{
    // The byte array must outlive the Translate call, because constData points into it.
    const QByteArray utf8 = piece.toUtf8();
    const QString fixed = Translate(kContext, utf8.constData());
    // Translate hands back the source text itself when no translation exists, so a different
    // result means a fixed text was found.
    if (fixed != piece)
        return fixed;
    // A piece that is not a fixed text may still be a filled-in template; each template is tried
    // in turn.
    for (const Template& t : Templates()) {
        const QRegularExpressionMatch m = t.pattern.match(piece);
        if (!m.hasMatch())
            continue;
        QString out = Translate(kContext, t.source);
        // Only captures present in this pattern are substituted; capturedStart gives -1 for a name
        // the pattern lacks. In the archive template, p2 takes whatever stands between "archive"
        // and " skipped", which may be empty.
        for (int n = 1; n <= 9; ++n) {
            const QString name = QStringLiteral("p%1").arg(n);
            if (m.capturedStart(name) >= 0)
                out.replace(QStringLiteral("%") + QString::number(n), m.captured(name));
        }
        return out;
    }
    // A null string means "no match", which differs from an empty translation; callers test
    // isNull.
    return {};
}

QString TranslateLine(const QString& line)
{
    // Blank lines go back untouched, so the blank lines between messages survive the join.
    if (line.isEmpty())
        return line;
    // The whole line is tried first, so a fixed text or template that itself contains ", " is not
    // broken apart.
    if (QString whole = TranslatePiece(line); !whole.isNull())
        return whole;
    const QString separator = QStringLiteral(", ");
    QStringList pieces = line.split(separator);
    // With no separator and no match, the line is kept as written, as a path or an English reason
    // would be.
    if (pieces.size() < 2)
        return line;
    // Each piece is looked up on its own, so a status such as "切边, 锐化" is translated step name by
    // step name; pieces that match nothing stay as they are.
    for (QString& piece : pieces)
        if (QString text = TranslatePiece(piece); !text.isNull())
            piece = text;
    return pieces.join(separator);
}

}  // namespace

// No lookup at all happens in Chinese: the engine's text is already in that language.
QString EngineText(const std::string& text)
{
    const QString all = QString::fromStdString(text);
    if (InstalledLanguage() == UiLanguage::Chinese)
        return all;
    // "\r\n" and "\n" both end lines in the engine's messages.
    QStringList lines = all.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // The '\r' is removed before lookup, since the table entries have none. It is put back
        // afterwards so "\r\n" endings come out unchanged.
        const bool cr = line.endsWith(QLatin1Char('\r'));
        if (cr)
            line.chop(1);
        line = TranslateLine(line);
        if (cr)
            line += QLatin1Char('\r');
    }
    return lines.join(QLatin1Char('\n'));
}

// QString::toStdString gives UTF-8, the form the command-line output uses.
std::string EngineTextUtf8(const std::string& text)
{
    return EngineText(text).toStdString();
}

}  // namespace tintora

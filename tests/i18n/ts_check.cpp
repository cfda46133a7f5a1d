// Reads a Qt Linguist table and says, one line each, which messages have no
// finished translation or whose placeholders (%1, %2, ...) differ from the
// source's. Exit status 1 when there is one, 2 when the file cannot be read.
//     tintora_ts_check FILE.ts

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QXmlStreamReader>
#include <cstdio>

namespace {

// Returns the set of placeholder numbers in text. "%1" and "%L1" both give "1", and a number used
// twice counts once. Comparing two such sets therefore ignores order and repetition, so "%2 of %1"
// matches "%1 of %2".
QSet<QString> Placeholders(const QString& text)
{
    // Static, so the pattern is compiled once rather than once per message.
    static const QRegularExpression placeholder(QStringLiteral("%L?(\\d+)"));
    QSet<QString> found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured(1));
    return found;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: tintora_ts_check FILE.ts\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tintora_ts_check: cannot read %s\n", argv[1]);
        return 2;
    }
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    QString translation;
    QString type;
    int messages = 0;
    int faults = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // Clears the per-message fields at each message start, so a message without a
            // translation element is not judged by the previous message's text. The context is
            // kept, since the enclosing context's name element supplies it.
            if (xml.name() == u"message") {
                source.clear();
                translation.clear();
                type.clear();
            } else if (xml.name() == u"name") {
                context = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (xml.name() == u"source") {
                source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (xml.name() == u"translation") {
                type = xml.attributes().value(QStringLiteral("type")).toString();
                translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (xml.isEndElement() && xml.name() == u"message") {
            // Counted before the obsolete check. A file holding only obsolete or vanished messages
            // still counts them and does not take the "holds no messages" exit.
            ++messages;
            const char* fault = nullptr;
            if (type == u"obsolete" || type == u"vanished")
                continue;
            // Only the first matching fault is reported. An empty translation wins over
            // "unfinished", and placeholders are compared only for finished, non-empty
            // translations.
            if (translation.trimmed().isEmpty())
                fault = "no English";
            else if (type == u"unfinished")
                fault = "translation unfinished";
            else if (Placeholders(source) != Placeholders(translation))
                fault = "placeholders differ";
            if (fault) {
                ++faults;
                std::printf("%s: [%s] \"%s\"\n", fault, qPrintable(context), source.toUtf8().constData());
            }
        }
    }
    // A parse error exits with 2 even when faults were already printed for the messages read
    // before it.
    if (xml.hasError()) {
        std::fprintf(stderr, "tintora_ts_check: %s: %s\n", argv[1], qPrintable(xml.errorString()));
        return 2;
    }
    if (messages == 0) {
        std::fprintf(stderr, "tintora_ts_check: %s holds no messages\n", argv[1]);
        return 2;
    }
    std::printf("%d messages, %d without a finished English translation\n", messages, faults);
    return faults ? 1 : 0;
}

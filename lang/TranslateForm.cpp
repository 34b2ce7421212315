// Build tool: writes the description of a window for a language module, the
// built-in description with the texts of a translation file put in place.
//
//   tolvane_translate_form <built-in .ui> <output .ui> [<translation>]
//
// A translation file has one "Object.property=text" line per text (UTF-8;
// "#" starts a comment line). Object is a widget or action of the
// description, property one of its string properties; "Object.columnN" is
// the title of list view column N (from 0); a "geometry" takes
// "x,y,width,height". Fails when a line names something the description
// lacks, so a translation can't silently go stale.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdio>

namespace {

struct Frame {
    QString element;
    QString object;    // widget or action name
    QString property;  // property name
    int column = -1;   // list view column index
    int columns = 0;   // columns seen so far inside a widget
};

bool ReadTranslation(const QString& path, QHash<QString, QString>& texts) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: can't read\n", qPrintable(path));
        return false;
    }
    int lineNumber = 0;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        ++lineNumber;
        const QString line = QString::fromUtf8(raw.endsWith('\r') ? raw.chopped(1) : raw);
        if (line.trimmed().isEmpty() || line.startsWith(u'#')) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || texts.contains(line.left(eq))) {
            std::fprintf(stderr, "%s:%d: not a new \"Object.property=text\" line\n", qPrintable(path), lineNumber);
            return false;
        }
        texts.insert(line.left(eq), line.mid(eq + 1));
    }
    return true;
}

// The translation key of a value element, or empty when it is not a
// translatable property value.
QString KeyOf(const QList<Frame>& stack) {
    if (stack.size() < 2 || stack.last().element.isEmpty()) return {};
    const Frame& property = stack[stack.size() - 2];
    if (property.element != QLatin1String("property")) return {};
    QString owner;
    int column = -1;
    for (qsizetype i = stack.size() - 3; i >= 0; --i) {
        if (stack[i].element == QLatin1String("column")) column = stack[i].column;
        if (!stack[i].object.isEmpty()) {
            owner = stack[i].object;
            break;
        }
    }
    if (owner.isEmpty()) return {};
    if (column >= 0) return property.property == QLatin1String("text") ? owner + ".column" + QString::number(column) : QString();
    return owner + u'.' + property.property;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || args.size() > 4) {
        std::fprintf(stderr, "usage: %s <built-in .ui> <output .ui> [<translation>]\n", argv[0]);
        return 2;
    }
    QHash<QString, QString> texts;
    if (args.size() == 4 && !ReadTranslation(args[3], texts)) return 1;

    QFile input(args[1]);
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: can't read\n", qPrintable(args[1]));
        return 1;
    }
    QByteArray output;
    QXmlStreamReader reader(&input);
    QXmlStreamWriter writer(&output);
    QSet<QString> used;
    QList<Frame> stack;

    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            Frame frame{reader.name().toString(), {}, {}, -1, 0};
            const auto attributes = reader.attributes();
            if (frame.element == QLatin1String("widget") || frame.element == QLatin1String("action"))
                frame.object = attributes.value(QLatin1String("name")).toString();
            else if (frame.element == QLatin1String("property"))
                frame.property = attributes.value(QLatin1String("name")).toString();
            else if (frame.element == QLatin1String("column") && !stack.isEmpty())
                frame.column = stack.last().columns++;
            stack.append(frame);
            const QString key = KeyOf(stack);
            if (!key.isEmpty() && texts.contains(key)) {
                const QString text = texts.value(key);
                writer.writeStartElement(frame.element);
                if (frame.element == QLatin1String("string")) {
                    writer.writeAttributes(attributes);
                    writer.writeCharacters(text);
                } else if (frame.element == QLatin1String("rect")) {
                    const QStringList parts = text.split(u',');
                    if (parts.size() != 4) {
                        std::fprintf(stderr, "%s: \"%s\" wants x,y,width,height\n", qPrintable(args[3]), qPrintable(key));
                        return 1;
                    }
                    const char* names[] = {"x", "y", "width", "height"};
                    for (int i = 0; i < 4; ++i) writer.writeTextElement(QLatin1String(names[i]), parts[i].trimmed());
                } else {
                    std::fprintf(stderr, "%s: \"%s\" is not a text\n", qPrintable(args[3]), qPrintable(key));
                    return 1;
                }
                writer.writeEndElement();
                reader.skipCurrentElement();
                stack.removeLast();
                used.insert(key);
                continue;
            }
        }
        if (reader.isEndElement() && !stack.isEmpty()) stack.removeLast();
        writer.writeCurrentToken(reader);
    }
    if (reader.hasError()) {
        std::fprintf(stderr, "%s:%lld: %s\n", qPrintable(args[1]), static_cast<long long>(reader.lineNumber()),
                     qPrintable(reader.errorString()));
        return 1;
    }
    int unused = 0;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        if (used.contains(it.key())) continue;
        std::fprintf(stderr, "%s: %s names nothing in %s\n", qPrintable(args[3]), qPrintable(it.key()),
                     qPrintable(QFileInfo(args[1]).fileName()));
        ++unused;
    }
    if (unused) return 1;

    QDir().mkpath(QFileInfo(args[2]).absolutePath());
    QFile out(args[2]);
    if (!out.open(QIODevice::WriteOnly) || out.write(output) != output.size()) {
        std::fprintf(stderr, "%s: can't write\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}

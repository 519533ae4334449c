/*
 * Turns ".env" text into a key-to-value table held in one static State. load reads the file and
 * hands its text to loadFromText, which parses it line by line and then makes Config drop what it
 * computed from the previous table. References are resolved while parsing, against the keys
 * already read, so the order of lines matters and a later definition replaces an earlier one. get
 * throws until a table is loaded and again after clear.
 */
#include "core/services/config/dot_env.h"

#include "core/services/config/config.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace kordavel {

namespace {

struct State {
    std::optional<QHash<QString, QString>> values;
    QString assetDirectory = QStringLiteral(":/");
};

State& state() {
    static State s;
    return s;
}

// No setting needs more; references would otherwise double a value on each line ("A=$B$B").
constexpr qsizetype kMaxValueLength = 64 * 1024;
constexpr qsizetype kMaxTotalLength = 1024 * 1024;

[[noreturn]] void refuseLength(const QString& key, qsizetype limit, bool total) {
    throw DotEnvException(
        total ? QStringLiteral("The configuration (.env) grows past %1 characters at the key %2")
                    .arg(limit)
                    .arg(key)
              : QStringLiteral("The configuration (.env) value of %1 is longer than %2 characters")
                    .arg(key)
                    .arg(limit));
}

// Checks the size before growing the text, so a long referenced value is refused without being
// copied in.
void append(QString& out, QStringView piece, const QString& key) {
    if (out.size() + piece.size() > kMaxValueLength) refuseLength(key, kMaxValueLength, false);
    out += piece;
}

bool isNameChar(QChar c, bool first) {
    // Letters must be ASCII, and a digit cannot come first: "$A1" names A1, while "$5" stays as
    // written.
    return c == u'_' || (c.isLetter() && c.unicode() < 128) || (!first && c.isDigit());
}

// "$KEY" and "${KEY}" replaced by the values known so far (an unknown key gives ""). Fails, naming
// `key`, before the value passes its bound.
QString substitute(const QString& key, const QString& value, const QHash<QString, QString>& known) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // Must come before the plain dollar test, or the backslash would be copied and the dollar
        // would start a reference.
        if (c == u'\\' && i + 1 < value.size() && value[i + 1] == u'$') {
            out += u'$';
            ++i;
            continue;
        }
        if (c != u'$') {
            append(out, QStringView(&c, 1), key);
            continue;
        }
        if (i + 1 < value.size() && value[i + 1] == u'{') {
            const qsizetype end = value.indexOf(u'}', i + 2);
            // With no closing brace the dollar is kept as text and scanning goes on at the brace.
            if (end < 0) {
                out += c;
                continue;
            }
            append(out, known.value(value.mid(i + 2, end - i - 2)), key);
            i = end;
            continue;
        }
        qsizetype j = i + 1;
        while (j < value.size() && isNameChar(value[j], j == i + 1)) ++j;
        if (j == i + 1) {
            out += c;
            continue;
        }
        append(out, known.value(value.mid(i + 1, j - i - 1)), key);
        // The loop's own ++i then lands on j, the first character after the name.
        i = j - 1;
    }
    return out;
}

}  // namespace

QHash<QString, QString> DotEnv::parse(const QString& text) {
    QHash<QString, QString> values;
    qsizetype total = 0;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(QLatin1String("export ")) || line.startsWith(QLatin1String("export\t")))
            line = line.mid(7).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without "=" and lines with nothing before it.
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty() || key.contains(u' ')) continue;
        QString raw = line.mid(eq + 1).trimmed();
        QString value;
        const QChar quote = raw.isEmpty() ? QChar() : raw[0];
        // The search starts after the opening quote, so an empty pair gives close = 1 and an empty
        // value. An unclosed quote gives -1, and the line is read as unquoted with its quote kept.
        const qsizetype close =
            (quote == u'"' || quote == u'\'') ? raw.indexOf(quote, 1) : qsizetype(-1);
        if (close > 0) {
            value = raw.mid(1, close - 1);
            if (quote == u'"')
                value = substitute(key, value.replace(QLatin1String("\\n"), "\n"), values);
        } else {
            // Unquoted: a comment starts at " #" (a "#" inside a value such as a URL fragment
            // stays when it is not preceded by a blank).
            const qsizetype hash = raw.indexOf(QLatin1String(" #"));
            if (hash >= 0) raw = raw.left(hash).trimmed();
            value = substitute(key, raw, values);
        }
        // Single-quoted values never pass through append, so their length is checked here.
        if (value.size() > kMaxValueLength) refuseLength(key, kMaxValueLength, false);
        // A key defined twice counts both times, although the table keeps only its last value.
        total += value.size();
        if (total > kMaxTotalLength) refuseLength(key, kMaxTotalLength, true);
        values.insert(key, value);
    }
    return values;
}

void DotEnv::load(const QString& fileName) {
    QFile file(QDir(state().assetDirectory).filePath(fileName));
    if (!file.exists()) throw DotEnvException(QStringLiteral("File not found: %1").arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw DotEnvException(
            QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    const QString text = QString::fromUtf8(file.readAll());
    if (text.trimmed().isEmpty())
        throw DotEnvException(QStringLiteral("Empty configuration file: %1").arg(fileName));
    loadFromText(text);
}

void DotEnv::loadFromText(const QString& text) {
    // If parse throws, the assignment does not happen: the earlier table and Config's computed
    // values both stay in place.
    state().values = parse(text);
    Config::forget();
}

bool DotEnv::isInitialized() {
    return state().values.has_value();
}

std::optional<QString> DotEnv::get(const QString& key) {
    if (!state().values)
        throw DotEnvException(QStringLiteral("The configuration (.env) is not loaded yet"));
    auto it = state().values->constFind(key);
    if (it == state().values->cend()) return std::nullopt;
    return *it;
}

void DotEnv::setAssetDirectory(const QString& directory) {
    state().assetDirectory = directory;
}
QString DotEnv::assetDirectory() {
    return state().assetDirectory;
}

void DotEnv::clear() {
    state().values.reset();
    Config::forget();
}

}  // namespace kordavel

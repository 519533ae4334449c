/*
 * Builds SQLite statements from table and column descriptions, checks row values before a write,
 * and carries values between C++ types and SqlValue. On the way in, bind stores booleans as 0 or 1
 * and instants as UTC text. On the way out, the read functions refuse null with an error naming
 * the column, and several accept more than one storage type, since SQLite does not by itself hold
 * a column to its declared type. Instants written by dateTimeText come back through the fast path
 * of parseDateTime.
 */
#include "core/services/database/tables/table_support.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <optional>

namespace kordavel {

// SQLite has no boolean or date type of its own, so Bool shares INTEGER and DateTime shares TEXT;
// the bind and read functions below depend on that mapping.
QString sqlTypeName(SqlType type) {
    switch (type) {
        case SqlType::Integer:
        case SqlType::Bool:
            return QStringLiteral("INTEGER");
        case SqlType::Text:
        case SqlType::DateTime:
            return QStringLiteral("TEXT");
        case SqlType::Real:
            return QStringLiteral("REAL");
        case SqlType::Blob:
            return QStringLiteral("BLOB");
    }
    // Reached only by a value outside the cases above. Without a default case, a compiler's switch
    // warning can point out a new SqlType that was not added.
    return QStringLiteral("TEXT");
}

namespace {

// A quote inside the name is doubled, as SQL asks: a"b becomes "a""b". Unescaped, it would end the
// identifier early.
QString quoted(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

}  // namespace

QString ColumnInfo::definition() const {
    QString text = quoted(name) + QLatin1Char(' ') + sqlTypeName(type);
    // The constraint goes in as raw SQL, with no quoting, so it must already be valid
    // column-constraint text.
    if (!constraint.isEmpty()) text += QLatin1Char(' ') + constraint;
    return text;
}

QString ColumnInfo::qualifiedName() const {
    return quoted(tableName) + QLatin1Char('.') + quoted(name);
}

namespace {

QString invalidDataText(const QString& objectText, const VerificationResult& failures) {
    QString text = QStringLiteral("Sorry, ") + objectText +
                   QStringLiteral(" cannot be used for that because: \n");
    for (const auto& failure : failures)
        text += QStringLiteral("• ") + failure.field + QStringLiteral(": ") + failure.message +
                QLatin1Char('\n');
    return text;
}

}  // namespace

// The base class is initialised before the member, so the message is built from failures before
// they are moved away.
InvalidDataException::InvalidDataException(const QString& objectText, VerificationResult failures)
    : AppException(invalidDataText(objectText, failures)), _failures(std::move(failures)) {}

void requireValid(const VerificationResult& failures, const QString& objectText) {
    if (!failures.isEmpty()) throw InvalidDataException(objectText, failures);
}

TableInfo::TableInfo(Database* database, QString name, QString alias, QList<ColumnInfo> columns,
                     QStringList constraints)
    : _database(database),
      _name(std::move(name)),
      _alias(std::move(alias)),
      _columns(std::move(columns)),
      _constraints(std::move(constraints)) {
    // Stamps each column with the name this instance goes by, so that qualifiedName refers to the
    // alias when there is one. It has to run after _name, _alias and _columns are set.
    for (auto& column : _columns) column.tableName = aliasedName();
}

// The pointer leads into _columns, so it must not outlive this table. Names are compared with
// case, and an unknown one gives null.
const ColumnInfo* TableInfo::columnByName(const QString& name) const {
    for (const auto& column : _columns)
        if (column.name == name) return &column;
    return nullptr;
}

// Keeps the order of declaration; a table with no key column gives an empty list. The pointers
// have the same lifetime as those of columnByName.
QList<const ColumnInfo*> TableInfo::primaryKey() const {
    QList<const ColumnInfo*> key;
    for (const auto& column : _columns)
        if (column.primaryKey) key.append(&column);
    return key;
}

QString TableInfo::createTableStatement() const {
    QString text = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(aliasedName()) +
                   QStringLiteral(" (");
    for (qsizetype i = 0; i < _columns.size(); ++i) {
        if (i > 0) text += QStringLiteral(", ");
        text += _columns[i].definition();
    }
    // Table constraints follow the last column as raw SQL, since SQLite accepts them only after
    // the column definitions.
    for (const auto& constraint : _constraints) text += QStringLiteral(", ") + constraint;
    text += QStringLiteral(");");
    return text;
}

QString TableInfo::addColumnStatement(const ColumnInfo& column) const {
    return QStringLiteral("ALTER TABLE ") + quoted(aliasedName()) + QStringLiteral(" ADD COLUMN ") +
           column.definition() + QLatin1Char(';');
}

// Collects all failures instead of stopping at the first. An explicit null in a non-nullable
// column fails on insert and update alike; an absent column fails only on insert and only when
// required, so an update may name just the columns it changes.
VerificationResult TableInfo::verify(const ColumnValues& values, bool isInserting) const {
    VerificationResult failures;
    for (const auto& column : _columns) {
        // For converted columns neither a null nor an absent value is reported here.
        if (column.converted) continue;
        const auto found = std::find_if(values.begin(), values.end(), [&](const auto& entry) {
            return entry.first == column.name;
        });
        if (found != values.end()) {
            if (found->second.isNull() && !column.nullable)
                failures.append({column.memberName, QString::fromLatin1(kNotNullableMessage)});
        } else if (isInserting && column.requiredOnInsert) {
            failures.append({column.memberName, QString::fromLatin1(kRequiredMessage)});
        }
    }
    return failures;
}

namespace sql {

QString dateTimeText(const QDateTime& value) {
    // One form for every instant, whatever zone it was taken in: text that sorts as time does and
    // that SQLite's date functions, the triggers' own stamps and the back end agree with.
    static const QString format = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");
    // Offsets must be whole minutes: 19800 seconds (+05:30) passes, 3630 throws.
    if (value.timeSpec() != Qt::UTC && value.offsetFromUtc() % 60 != 0)
        throw AppException(QStringLiteral("Cannot be mapped to SQL: Invalid UTC offset %1s")
                               .arg(value.offsetFromUtc()));
    // An instant taken at 14:30 with offset +02:00 is written as 12:30:00.000Z. The fixed width is
    // what makes text order equal time order.
    return value.toUTC().toString(format) + QLatin1Char('Z');
}

namespace {

// The stored form "yyyy-MM-ddTHH:mm:ss[.zzz][Z]" read without Qt's parser, which goes through
// the local time zone (a look at the zone file for every row of a long read); none for any
// other text, which the general parse then reads.
std::optional<QDateTime> storedUtc(const QString& text) {
    qsizetype length = text.size();
    if (length > 0 && text.back() == QLatin1Char('Z')) --length;
    // Without the Z, 19 characters reach to the seconds and 23 to the milliseconds. This check
    // also keeps the fixed positions read below inside the text.
    if (length != 19 && length != 23) return std::nullopt;
    // Takes digits only, so a sign or blank that a general number parse might accept is refused.
    // "07" runs 0, then 0 * 10 + 7 = 7; out is written only on success.
    auto number = [&text](qsizetype from, qsizetype count, int& out) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9') return false;
            value = value * 10 + int(c - u'0');
        }
        out = value;
        return true;
    };
    auto at = [&text](qsizetype i, char c) { return text[i] == QLatin1Char(c); };
    if (!at(4, '-') || !at(7, '-') || !at(10, 'T') || !at(13, ':') || !at(16, ':'))
        return std::nullopt;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
        !number(14, 2, minute) || !number(17, 2, second))
        return std::nullopt;
    // Position 19 must be a dot: a time ending in " +02" also makes 23 characters, and it has to
    // go to the general parse for its offset.
    if (length == 23 && (!at(19, '.') || !number(20, 3, ms))) return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    // Digits alone do not make a date: 30 February or second 60 gets this far and is left to the
    // general parse.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

}  // namespace

// The zone of the result depends on the text: stored forms and texts without an offset come back
// in UTC, texts with an offset in local time. Text that no branch can read throws.
QDateTime parseDateTime(const QString& text) {
    if (std::optional<QDateTime> stored = storedUtc(text)) return *stored;
    // Matches an offset at the end, such as "+05:30", "+0530" or " -02"; the minutes are optional.
    static const QRegularExpression offsetPattern(
        QStringLiteral(" ?([-+])(\\d\\d)(?::?(\\d\\d))?$"));
    const QRegularExpressionMatch match = offsetPattern.match(text);
    QDateTime parsed;
    if (match.hasMatch()) {
        const QString body = text.left(match.capturedStart());
        // "+05:30" gives 5 * 3600 + 30 * 60 = 19800 seconds. For "-02" the missing minutes read as
        // 0, and the sign then makes it -7200.
        int offset = match.captured(2).toInt() * 3600 + match.captured(3).toInt() * 60;
        if (match.captured(1) == QLatin1String("-")) offset = -offset;
        // Read as UTC, then given its offset: read as local time, an hour that the local
        // clock skips would be invalid.
        parsed = QDateTime::fromString(body + QLatin1Char('Z'), Qt::ISODateWithMs);
        if (parsed.isValid()) {
            // Keeps the clock reading and changes the instant: 10:00 read as UTC becomes
            // 10:00+02:00, which is 08:00 UTC.
            parsed.setOffsetFromUtc(offset);
            parsed = parsed.toLocalTime();
        }
    } else {
        QString body = text;
        // Text that names no zone counts as UTC, not local time, which fits the output of SQLite's
        // own date functions.
        if (!body.endsWith(QLatin1Char('Z'))) body += QLatin1Char('Z');
        parsed = QDateTime::fromString(body, Qt::ISODateWithMs);
        if (parsed.isValid()) parsed.setTimeSpec(Qt::UTC);
    }
    if (!parsed.isValid())
        throw AppException(QStringLiteral("FormatException: Invalid date-time format"));
    return parsed;
}

SqlValue bind(qint64 value) {
    return SqlValue(value);
}
SqlValue bind(const QString& value) {
    return SqlValue(value);
}
SqlValue bind(bool value) {
    return SqlValue(qint64(value ? 1 : 0));
}
// Throws as dateTimeText does when the offset is not in whole minutes.
SqlValue bind(const QDateTime& value) {
    return SqlValue(dateTimeText(value));
}
SqlValue bind(double value) {
    return SqlValue(value);
}
SqlValue bind(const QByteArray& value) {
    return SqlValue(value);
}

// Never returns; the readers below rely on that and go on to use the value without another check.
void nullValue(const QString& label) {
    throw AppException(
        QStringLiteral("Null check operator used on a null value (column %1)").arg(label));
}

qint64 readInteger(const SqlValue& value, const QString& label) {
    if (value.isNull()) nullValue(label);
    switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            return value.toLongLong();
        case QMetaType::Double:
            // Cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
            return qint64(std::trunc(value.toDouble()));
        default: {
            bool ok = false;
            // Text must be a whole integer once trimmed: " 42 " gives 42, while "4.2", empty text
            // or a number beyond qint64 throws.
            const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
            if (!ok)
                throw AppException(
                    QStringLiteral("FormatException: column %1 does not hold an integer")
                        .arg(label));
            return parsed;
        }
    }
}

QString readText(const SqlValue& value, const QString& label) {
    if (value.isNull()) nullValue(label);
    // A blob is decoded as UTF-8; readBlob does the reverse for text, so either storage type
    // serves both readers.
    if (value.typeId() == QMetaType::QByteArray) return QString::fromUtf8(value.toByteArray());
    return value.toString();
}

bool readBool(const SqlValue& value, const QString& label) {
    if (value.isNull()) nullValue(label);
    switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            return value.toLongLong() != 0;
        case QMetaType::Double:
            return value.toDouble() != 0.0;
        default: {
            bool ok = false;
            const double number = value.toString().trimmed().toDouble(&ok);
            // Only text that parses as zero is false, such as "0" or "0.0". Text that is no
            // number, even "false" or empty text, reads as true.
            return !(ok && number == 0.0);
        }
    }
}

QDateTime readDateTime(const SqlValue& value, const QString& label) {
    // A null is reported with the column's label, but malformed text gets the parser's message,
    // which does not name the column.
    return parseDateTime(readText(value, label));
}

double readReal(const SqlValue& value, const QString& label) {
    if (value.isNull()) nullValue(label);
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Numeric text such as "3.5" converts; without this check other text would pass silently as 0.
    if (!ok)
        throw AppException(
            QStringLiteral("FormatException: column %1 does not hold a number").arg(label));
    return number;
}

QByteArray readBlob(const SqlValue& value, const QString& label) {
    if (value.isNull()) nullValue(label);
    if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
    return value.toString().toUtf8();
}

QString text(qint64 value) {
    return QString::number(value);
}
QString text(const QString& value) {
    return value;
}
QString text(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString text(const QDateTime& value) {
    // Keeps the value's own zone, unlike dateTimeText, so one instant can print differently here
    // depending on where it was taken.
    return value.toString(Qt::ISODateWithMs);
}
QString text(double value) {
    // QString::number keeps six significant digits by default: 1234567 prints as 1.23457e+06. Fit
    // for display, not for reading the value back.
    return QString::number(value);
}
QString text(const QByteArray& value) {
    QStringList bytes;
    // The cast keeps bytes in 0 to 255: where char is signed, 0xFF would otherwise print as -1.
    // Bytes 1 and 255 give "[1, 255]".
    for (char byte : value) bytes.append(QString::number(static_cast<unsigned char>(byte)));
    return QLatin1Char('[') + bytes.join(QStringLiteral(", ")) + QLatin1Char(']');
}

OrderedJson json(qint64 value) {
    return OrderedJson(value);
}
OrderedJson json(const QString& value) {
    return OrderedJson(value);
}
OrderedJson json(bool value) {
    return OrderedJson(value);
}
OrderedJson json(const QDateTime& value) {
    // Milliseconds since the epoch do not depend on the zone, so equal instants give equal JSON.
    return OrderedJson(qint64(value.toMSecsSinceEpoch()));
}
OrderedJson json(double value) {
    return OrderedJson(value);
}
OrderedJson json(const QByteArray& value) {
    // Starts as an array so that an empty blob gives [] and not null.
    OrderedJson bytes = OrderedJson::array();
    for (char byte : value) bytes.append(int(static_cast<unsigned char>(byte)));
    return bytes;
}

}  // namespace sql

}  // namespace kordavel

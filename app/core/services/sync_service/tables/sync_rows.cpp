#include "core/services/sync_service/tables/sync_table_config.h"
#include "core/services/sync_service/tables/sync_wire.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace kordavel::sync_rows {

namespace {

QString quoted(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString idListText(const QList<qint64>& ids) {
    QJsonArray array;
    for (const qint64 id : ids) array.append(id);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

}  // namespace

std::optional<qint64> localIdForRemoteId(SqlSession& s, const QString& sqlTable,
                                         const QString& remoteId) {
    SqlStatement st = s.prepare(QStringLiteral("SELECT \"ID\" FROM ") + quoted(sqlTable) +
                                QStringLiteral(" WHERE \"Remote_ID\" = ? LIMIT 1"));
    if (!st.bind(remoteId).step()) return std::nullopt;
    return st.int64(0);
}

bool hasRemoteId(SqlSession& s, const QString& sqlTable, const QString& remoteId) {
    SqlStatement st = s.prepare(QStringLiteral("SELECT \"ID\" FROM ") + quoted(sqlTable) +
                                QStringLiteral(" WHERE \"Remote_ID\" = ? LIMIT 2"));
    if (!st.bind(remoteId).step()) return false;
    if (st.step())
        throw AppException(QStringLiteral("Two rows of %1 hold the server id %2")
                               .arg(sqlTable, remoteId.left(32)));
    return true;
}

qint64 maxRemoteId(SqlSession& s, const QString& sqlTable) {
    // Compared as integers: as texts "7" would beat "12".
    SqlStatement st = s.prepare(QStringLiteral("SELECT \"Remote_ID\" FROM ") + quoted(sqlTable) +
                                QStringLiteral(" WHERE \"Remote_ID\" IS NOT NULL"));
    st.bind();
    qint64 greatest = 0;
    while (st.step()) {
        const std::optional<qint64> id = sync_wire::parseInteger(st.text(0));
        if (id) greatest = std::max(greatest, *id);
    }
    return greatest;
}

void setRemoteId(SqlSession& s, const QString& sqlTable, qint64 localId, const QString& remoteId) {
    s.execute(QStringLiteral("UPDATE ") + quoted(sqlTable) +
                  QStringLiteral(" SET \"Remote_ID\" = ? WHERE \"ID\" = ?"),
              remoteId, localId);
}

SqlRows rowsByIds(SqlSession& s, const QString& sqlTable, const QList<qint64>& ids) {
    if (ids.isEmpty()) return {};
    return s.select(QStringLiteral("SELECT * FROM ") + quoted(sqlTable) +
                        QStringLiteral(" WHERE \"ID\" IN (SELECT value FROM json_each(?))"),
                    {idListText(ids)});
}

qint64 upsertPulled(SqlSession& s, const QString& sqlTable, const ColumnValues& partial,
                    const QString& remoteId) {
    const std::optional<qint64> found = localIdForRemoteId(s, sqlTable, remoteId);
    QStringList names;
    SqlArgs values;
    for (const auto& [name, value] : partial) {
        if (name == QLatin1String("ID")) continue;
        names.append(quoted(name));
        values.append(value);
    }
    if (!found) {
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i) marks.append(QStringLiteral("?"));
        SqlStatement insert =
            s.prepare(QStringLiteral("INSERT INTO ") + quoted(sqlTable) + QStringLiteral(" (") +
                      names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                      marks.join(QStringLiteral(", ")) + QStringLiteral(")"));
        insert.bindArgs(values).run();
        return insert.lastInsertId();
    }
    if (names.isEmpty()) return *found;
    QStringList sets;
    for (const QString& name : names) sets.append(name + QStringLiteral(" = ?"));
    values.append(*found);
    s.prepare(QStringLiteral("UPDATE ") + quoted(sqlTable) + QStringLiteral(" SET ") +
              sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE \"ID\" = ?"))
        .bindArgs(values)
        .run();
    return *found;
}

}  // namespace kordavel::sync_rows

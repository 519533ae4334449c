#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>

namespace kordavel {

// One entry of the change feed.
struct SyncChange {
    QString table;  // the sync key ("product", "order_line", ...)
    qint64 id = 0;  // the server id of the changed row
    bool isDelete = false;
    std::optional<QJsonObject> row;  // the server's row of an upsert

    // Throws AppException naming the member when the value is not of the expected shape.
    static SyncChange fromJson(const QJsonValue& value);
    bool operator==(const SyncChange&) const = default;
};

// One page of the change feed. "has_more", "reset" and "wiped" absent or null read as false.
struct SyncChangesPage {
    QList<SyncChange> changes;
    QString next;  // the cursor of the following page, stored once this page is applied
    bool hasMore = false;
    bool reset = false;
    bool wiped = false;

    // Throws AppException when "changes" is not an array or "next" is not a text.
    static SyncChangesPage fromJson(const QJsonValue& value);
};

// The rows of one push, with the JSON array text a request carries when it was made where the
// rows were read (on the database thread, while the request before is on the wire).
struct SyncPushRows {
    QList<QJsonObject> records;
    QByteArray json;  // the array of `records`, compact; empty: made when sent

    SyncPushRows() = default;
    SyncPushRows(QList<QJsonObject> rows) : records(std::move(rows)) {}
    SyncPushRows(std::initializer_list<QJsonObject> rows) : records(rows) {}
    SyncPushRows(QList<QJsonObject> rows, QByteArray text)
        : records(std::move(rows)), json(std::move(text)) {}

    static QByteArray jsonOf(const QList<QJsonObject>& rows);
};

// The back end's answer for one pushed row: the server id it now holds, or why it was refused.
struct SyncPushResult {
    int index = 0;  // position in the pushed rows, from 0
    std::optional<qint64> id;
    std::optional<QString> error;

    static SyncPushResult fromJson(const QJsonValue& value);
    static QList<SyncPushResult> listFromJson(const QJsonValue& value);
    bool operator==(const SyncPushResult&) const = default;
};

}  // namespace kordavel

/*
 * Keeps files as rows of the file table, found again by a generated text id instead of the row
 * number. The forms without a runner pass the database itself as the runner, so the work is
 * written once, in the forms that take one. Content is checked against the known image signatures
 * before it is stored, and a failure leaves with a prefix naming the operation. Listing goes
 * through its own transaction and its own row conversion, which replaces missing values with empty
 * ones.
 */
#include "core/services/management/file/file_service_imp.h"

#include "core/errors/app_exception.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/file.g.h"
#include "core/services/management/file/file_signature.h"
#include "core/services/management/operation_failure.h"

#include <QRandomGenerator>

#include <array>

namespace kordavel {

namespace {

// Missing title and type become null QStrings, not empty ones, so a caller can still tell that the
// row held none; listedFile makes the other choice for lists.
FileModel storedFile(const FileData& row) {
    return FileModel(row.content.value_or(QByteArray()), row.mime.value_or(QString()),
                     row.title.value_or(QString()), row.id, row.fileId);
}

// A listed file shows empty texts where the row holds none.
FileModel listedFile(const FileData& row) {
    const QString empty = QStringLiteral("");
    return FileModel(row.content.value_or(QByteArray("")), row.mime.value_or(empty),
                     row.title.value_or(empty), row.id, row.fileId);
}

QCoro::Task<Pagination<FileModel>> filesPage(AppDatabase& db, SqlRunner& in, int page) {
    const SqlRows counted =
        co_await in.select(QStringLiteral("SELECT count(\"ID\") AS n FROM \"File\""));
    const int total = counted.value(0).value(QStringLiteral("n")).toInt();
    // Pages count from 1: page 3 starts at (3 - 1) * 10 = 20, and page 0 would give -10, which is
    // raised to 0. The cast makes the product 64-bit, so a large page number does not overflow in
    // the multiplication.
    const qint64 offset = qMax<qint64>(0, qint64(page - 1) * FilesServiceImpl::kPageSize);
    SqlArgs args{qint64(FilesServiceImpl::kPageSize), offset};
    // The fixed order by row id keeps the pages apart: without it the database could return rows
    // in another order for each query, and a file could show twice or not at all.
    const QList<FileData> rows = co_await in.selectFrom(
        db.file(), QStringLiteral("ORDER BY \"ID\" LIMIT ? OFFSET ?"), std::move(args));
    QList<FileModel> items;
    items.reserve(rows.size());
    for (const FileData& row : rows) items.append(listedFile(row));
    co_return Pagination<FileModel>(std::move(items), page, FilesServiceImpl::kPageSize, total);
}

}  // namespace

QString FilesServiceImpl::generateId() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->generate(words.begin(), words.end());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), 16);
    // The masks keep the random low bits and set the fixed high ones: a byte 0xff becomes 0x4f
    // here and 0xbf at index 8. The third group of the text therefore starts with 4, and the
    // fourth with 8, 9, a or b.
    bytes[6] = char((quint8(bytes[6]) & 0x0f) | 0x40);
    bytes[8] = char((quint8(bytes[8]) & 0x3f) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    // The 32 hex digits are cut into groups of 8, 4, 4, 4 and 12, and the four dashes bring the
    // text to 36 characters.
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) +
           u'-' + hex.mid(20, 12);
}

QCoro::Task<QString> FilesServiceImpl::addFile(std::optional<QByteArray> content,
                                               std::optional<QString> mime,
                                               std::optional<QString> title) {
    co_return co_await addFile(std::move(content), std::move(mime), std::move(title),
                               _database.database());
}

QCoro::Task<QString> FilesServiceImpl::addFile(std::optional<QByteArray> content,
                                               std::optional<QString> mime,
                                               std::optional<QString> title, SqlRunner& in) {
    try {
        const QByteArray bytes = content.value_or(QByteArray());
        // Empty content skips the signature check and keeps the caller's type. The refusal below
        // is thrown inside the try, so it also reaches the caller under the insert prefix.
        if (!bytes.isEmpty()) {
            const std::optional<QString> detected = imageMimeType(bytes);
            if (!detected)
                throw OperationFailure(QStringLiteral(
                    "The file is not an image of a known type (PNG, JPEG, GIF, WebP, BMP or "
                    "TIFF)."));
            mime = detected;
        }
        AppDatabase& db = _database.database();
        const QString id = generateId();
        // An empty blob, never NULL, for a file without bytes.
        FileCompanion row{
            .fileId = std::optional<QString>(id),
            .title = std::move(title),
            .content = std::optional<QByteArray>(bytes.isNull() ? QByteArray("") : bytes),
            .mime = std::move(mime)};
        co_await in.insertInto(db.file(), std::move(row));
        // The caller gets the generated text id, which is what getFile and the two removals search
        // by, not the number of the new row.
        co_return id;
    } catch (...) {
        rethrowWithPrefix(QStringLiteral("Failed to insert file: "));
    }
}

QCoro::Task<std::optional<FileModel>> FilesServiceImpl::getFile(QString fileId) {
    co_return co_await getFile(std::move(fileId), _database.database());
}

QCoro::Task<std::optional<FileModel>> FilesServiceImpl::getFile(QString fileId, SqlRunner& in) {
    try {
        AppDatabase& db = _database.database();
        SqlArgs args{fileId};
        const QList<FileData> rows = co_await in.selectFrom(
            db.file(), QStringLiteral("WHERE \"fileId\" = ?"), std::move(args));
        if (rows.isEmpty()) co_return std::nullopt;
        co_return storedFile(rows.first());
    } catch (...) {
        rethrowWithPrefix(QStringLiteral("Failed to get file: "));
    }
}

QCoro::Task<void> FilesServiceImpl::deleteFile(QString fileId) {
    co_await deleteFile(std::move(fileId), _database.database());
}

QCoro::Task<void> FilesServiceImpl::deleteFile(QString fileId, SqlRunner& in) {
    try {
        SqlArgs args{fileId};
        // No read comes first: the number of rows removed tells whether the id was stored, and
        // expectOne turns a count of none into the "not found" failure.
        const RowCount removed = co_await in.deleteWhere(
            _database.database().file(), QStringLiteral("\"fileId\" = ?"), std::move(args));
        removed.expectOne(
            OperationFailure(QStringLiteral("File with ID %1 not found.").arg(fileId)));
    } catch (...) {
        rethrowWithPrefix(QStringLiteral("Failed to delete file: "));
    }
}

// Runs the same delete as deleteFile but drops the row count, so an unknown id passes silently. A
// failure of the database itself still comes out, under the same prefix.
QCoro::Task<void> FilesServiceImpl::discardFile(QString fileId, SqlRunner& in) {
    try {
        SqlArgs args{fileId};
        (co_await in.deleteWhere(_database.database().file(), QStringLiteral("\"fileId\" = ?"),
                                 std::move(args)))
            .ignored();
    } catch (...) {
        rethrowWithPrefix(QStringLiteral("Failed to delete file: "));
    }
}

QCoro::Task<Pagination<FileModel>> FilesServiceImpl::fetchFiles(int page) {
    try {
        // The lambda refers to locals of this coroutine, so the transaction has to be awaited here
        // and its task not handed on to outlive them.
        AppDatabase& db = _database.database();
        // The count and the page are read in one transaction, so that they agree.
        co_return co_await db.transaction([&](Transaction& tx) { return filesPage(db, tx, page); });
    } catch (...) {
        rethrowWithPrefix(QStringLiteral("Failed to fetch files: "));
    }
}

}  // namespace kordavel

#pragma once

#include "core/models/file/file_model.h"
#include "core/models/pagination.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kordavel {

class SqlRunner;

// The store of files (logos, partner photos, product images): rows of the file table, known
// elsewhere by their file id only. Every operation that takes a runner runs on it: the database,
// or the open transaction of the operation that calls it.
class FilesService {
  public:
    virtual ~FilesService() = default;

    // Stores an image and gives its new file id (a UUID v4 text). The type stored is the one the
    // image's signature names; bytes that match no known image are refused. No bytes store an
    // empty content under the type given.
    virtual QCoro::Task<QString> addFile(std::optional<QByteArray> content,
                                         std::optional<QString> mime,
                                         std::optional<QString> title) = 0;
    virtual QCoro::Task<QString> addFile(std::optional<QByteArray> content,
                                         std::optional<QString> mime, std::optional<QString> title,
                                         SqlRunner& in) = 0;
    // The file as stored (a null title or type stays null), or none.
    virtual QCoro::Task<std::optional<FileModel>> getFile(QString fileId) = 0;
    virtual QCoro::Task<std::optional<FileModel>> getFile(QString fileId, SqlRunner& in) = 0;
    // Removes the file; a file id that is not stored fails with "Failed to delete file:
    // Exception: File with ID <id> not found.".
    virtual QCoro::Task<void> deleteFile(QString fileId) = 0;
    virtual QCoro::Task<void> deleteFile(QString fileId, SqlRunner& in) = 0;
    // Removes a file that a record no longer shows (a replaced logo or picture); an id that names
    // no stored file (one that was never synchronised here) is left to be.
    virtual QCoro::Task<void> discardFile(QString fileId, SqlRunner& in) = 0;
    // Page `page` (from 1) of 10 files, oldest first; null texts and contents read as empty.
    virtual QCoro::Task<Pagination<FileModel>> fetchFiles(int page) = 0;
};

}  // namespace kordavel

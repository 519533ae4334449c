/*
 * Declares the file store that works on the database's file table. Each operation with two forms
 * does its work in the one taking a runner, which lets a caller include it in an open transaction.
 */
#pragma once

#include "core/services/management/file/files_service.h"

namespace kordavel {

class DatabaseService;

class FilesServiceImpl : public FilesService {
  public:
    // Used both as the row limit and as the step between pages, so page 2 skips 10 rows. The
    // interface's comment states the same number and has to follow a change.
    static constexpr int kPageSize = 10;

    explicit FilesServiceImpl(DatabaseService& database) : _database(database) {}

    QCoro::Task<QString> addFile(std::optional<QByteArray> content, std::optional<QString> mime,
                                 std::optional<QString> title) override;
    QCoro::Task<QString> addFile(std::optional<QByteArray> content, std::optional<QString> mime,
                                 std::optional<QString> title, SqlRunner& in) override;
    QCoro::Task<std::optional<FileModel>> getFile(QString fileId) override;
    QCoro::Task<std::optional<FileModel>> getFile(QString fileId, SqlRunner& in) override;
    QCoro::Task<void> deleteFile(QString fileId) override;
    QCoro::Task<void> deleteFile(QString fileId, SqlRunner& in) override;
    QCoro::Task<void> discardFile(QString fileId, SqlRunner& in) override;
    QCoro::Task<Pagination<FileModel>> fetchFiles(int page) override;

    // A new file id: 16 bytes of the system's secure random source, marked as a version-4 UUID
    // and written as 36 lower-case characters.
    static QString generateId();

  private:
    // Borrowed, not owned: the database service must outlive this object and its unfinished
    // coroutines.
    DatabaseService& _database;
};

}  // namespace kordavel

/*
 * Decides which file a record's logo points to after a save, by comparing the new bytes with the
 * stored ones and then adding, keeping or discarding files on the caller's runner.
 */
#include "core/services/management/file/stored_logo.h"

#include "core/services/management/file/file_signature.h"
#include "core/services/management/file/files_service.h"

namespace kordavel {

QCoro::Task<std::optional<QString>> replaceLogo(FilesService& files,
                                                std::optional<QByteArray> bytes,
                                                std::optional<QString> title,
                                                std::optional<QString> currentFileId,
                                                SqlRunner& in) {
    // An empty id counts as no id, which spares the lookups and removals below.
    if (currentFileId && currentFileId->isEmpty()) currentFileId.reset();
    if (!bytes || bytes->isEmpty()) {
        if (currentFileId) co_await files.discardFile(*currentFileId, in);
        co_return std::nullopt;
    }
    if (currentFileId) {
        const std::optional<FileModel> current = co_await files.getFile(*currentFileId, in);
        // On equal bytes the given title is not written: the stored file keeps its own.
        if (current && current->content() == *bytes) co_return currentFileId;
    }
    const QString mime = mimeTypeOf(*bytes);
    const QString added = co_await files.addFile(*bytes, mime, std::move(title), in);
    // The old file goes only after the new one is stored, so bytes that addFile refuses do not
    // cost the record its current logo.
    if (currentFileId) co_await files.discardFile(*currentFileId, in);
    co_return added;
}

}  // namespace kordavel

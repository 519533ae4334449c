#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kordavel {

class FilesService;
class SqlRunner;

// The file a record's logo names after a save, run on the record's own transaction: the file it
// already names when the bytes are the same (nothing is stored again, so nothing is sent again),
// otherwise a new file, the replaced one removed; no bytes remove the named file and name none.
QCoro::Task<std::optional<QString>> replaceLogo(FilesService& files,
                                                std::optional<QByteArray> bytes,
                                                std::optional<QString> title,
                                                std::optional<QString> currentFileId,
                                                SqlRunner& in);

}  // namespace kordavel

#pragma once

#include "core/models/business/text_cell.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace kordavel {

// A stored file (a gallery picture, a logo); two files are the same when their file ids are.
class FileModel {
  public:
    FileModel(QByteArray content, QString mime, QString title,
              std::optional<qint64> id = std::nullopt, std::optional<QString> fileId = std::nullopt)
        : _id(id),
          _fileId(std::move(fileId)),
          _title(std::move(title)),
          _content(std::move(content)),
          _mime(std::move(mime)),
          _titleBuffer(std::make_shared<TextCell>(_title)) {}

    const std::optional<qint64>& id() const { return _id; }
    const std::optional<QString>& fileId() const { return _fileId; }
    const QString& title() const { return _title; }
    const QByteArray& content() const { return _content; }
    const QString& mime() const { return _mime; }
    // The title as the gallery editor edits it.
    TextCell& titleBuffer() const { return *_titleBuffer; }

    // The same file under a new title, with a new editing buffer.
    FileModel copyWith(const QString& title) const {
        return FileModel(_content, _mime, title, _id, _fileId);
    }

    bool operator==(const FileModel& other) const { return _fileId == other._fileId; }

  private:
    std::optional<qint64> _id;
    std::optional<QString> _fileId;
    QString _title;
    QByteArray _content;
    QString _mime;
    std::shared_ptr<TextCell> _titleBuffer;
};

}  // namespace kordavel

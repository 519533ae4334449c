#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kordavel {

class FileDialogs;

// One picked picture: the file it came from and its bytes as stored there.
struct PickedImage {
    QString path;
    QByteArray bytes;
    bool operator==(const PickedImage&) const = default;
};

// Picks one picture and answers it, or none when the user cancels. The bytes are not decoded
// here: the screen that shows them checks them.
class ImagePicker {
  public:
    virtual ~ImagePicker() = default;
    virtual QCoro::Task<std::optional<PickedImage>> pickImage(QWidget* parent, QString title) = 0;
};

// The open-file dialog restricted to pictures; a file that cannot be read fails with
// "Failed to read image: <path>".
class QtImagePicker : public ImagePicker {
  public:
    explicit QtImagePicker(FileDialogs& files) : _files(files) {}
    QCoro::Task<std::optional<PickedImage>> pickImage(QWidget* parent, QString title) override;

  private:
    FileDialogs& _files;
};

}  // namespace kordavel

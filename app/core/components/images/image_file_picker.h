#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace kordavel {

// The platform's picker of one image: on the desktop a file-open dialog for pictures. Screens
// take it by reference, so that tests pick without a dialog.
class ImageFilePicker {
  public:
    virtual ~ImageFilePicker() = default;
    // The path of the picked file, or none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> pickImage(QWidget* parent) = 0;

    // The file-open dialog.
    static ImageFilePicker& system();
};

}  // namespace kordavel

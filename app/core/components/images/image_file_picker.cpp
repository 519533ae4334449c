/*
 * Wraps Qt's file dialog in a coroutine. The dialog opens without blocking, the coroutine waits on
 * a latch, and the dialog's own destruction releases it; a path noted on the way is the result,
 * and no path means none was picked.
 */
#include "core/components/images/image_file_picker.h"

#include "core/helpers/async/latch.h"
#include "core/services/localization/localization.h"

#include <QFileDialog>
#include <QPointer>

#include <memory>

namespace kordavel {

namespace {

class FileDialogImageFilePicker : public ImageFilePicker {
  public:
    QCoro::Task<std::optional<QString>> pickImage(QWidget* parent) override {
        auto* dialog = new QFileDialog(parent, translate(QStringLiteral("product.add_image")));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(translate(QStringLiteral("image_picker.filter")) +
                              QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
        // Shared with the lambdas, since the dialog is already being destroyed when the wait ends.
        auto picked = std::make_shared<std::optional<QString>>();
        auto done = std::make_shared<Latch>();
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [picked](const QString& file) { *picked = file; });
        // Closing deletes the dialog whether a file was chosen or not, so this one signal ends the
        // wait in both cases.
        QObject::connect(dialog, &QObject::destroyed, [done] { done->finish(); });
        dialog->open();
        co_await done->wait();
        std::optional<QString> result = *picked;
        co_return result;
    }
};

}  // namespace

ImageFilePicker& ImageFilePicker::system() {
    static FileDialogImageFilePicker picker;
    return picker;
}

}  // namespace kordavel

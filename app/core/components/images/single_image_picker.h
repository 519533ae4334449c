#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace kordavel {

class ElidedLabel;
class ImagePicker;

// The value of the image field: one picked file.
struct Media {
    QString path;
    bool operator==(const Media&) const = default;
};

// A form field that holds one picked image and shows it. Picking (through the screens' image
// picker) and clearing change the value only; the form reads it when it is saved (save()).
class SingleImagePicker : public QWidget {
    Q_OBJECT
  public:
    using OnSaved = std::function<void(const std::optional<Media>&)>;

    SingleImagePicker(ImagePicker& picker, OnSaved onSaved, bool enabled = true,
                      std::optional<Media> initialValue = std::nullopt, QWidget* parent = nullptr);

    const std::optional<Media>& value() const { return _value; }
    // A new initial value that differs from the previous one resets the value to it.
    void setInitialValue(std::optional<Media> initial);
    // Hands the value to the on-saved callback.
    void save();
    // The error shown under the field, empty when none.
    QString errorText() const;

  private:
    void pick();
    // The picture shown is decoded from `bytes` when given (a pick), else read from the file.
    void setValue(std::optional<Media> value, const QByteArray* bytes = nullptr);
    void rebuild();
    void retranslate();

    ImagePicker& _picker;
    OnSaved _onSaved;
    std::optional<Media> _initial;
    std::optional<Media> _value;
    std::optional<QImage> _image;
    bool _unreadable = false;
    bool _picking = false;

    QLabel* _picture = nullptr;
    QToolButton* _delete = nullptr;
    ElidedLabel* _title = nullptr;
    ElidedLabel* _hint = nullptr;
    ElidedLabel* _error = nullptr;
    QToolButton* _add = nullptr;
};

}  // namespace kordavel

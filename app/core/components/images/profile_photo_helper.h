#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

namespace kordavel {

// Decodes the user's photo kept in the company context, and tells every avatar when the photo
// or the name changed.
class ProfilePhotoHelper : public QObject {
    Q_OBJECT
  public:
    // The one process-wide counter; whoever stores a new photo or name increments it.
    static ProfilePhotoHelper& changes();
    int value() const { return _value; }
    void increment();

    // The image of a stored photo text (standard Base64 of the file's bytes); none for no text,
    // an empty one, text that is not Base64, or bytes that are no picture.
    static std::optional<QImage> decode(const std::optional<QString>& stored);

  signals:
    void changed(int value);

  private:
    ProfilePhotoHelper() = default;
    int _value = 0;
};

}  // namespace kordavel

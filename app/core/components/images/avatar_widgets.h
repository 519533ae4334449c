#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace kordavel {

class CurrentContextService;
class CurrentCompanyHolder;

// The signed-in user's circular avatar: the photo when there is one, else the initials of the
// name (a person icon without a name) on the name's tint.
class UserAvatar : public QWidget {
    Q_OBJECT
  public:
    // `context` may be null (no context yet); `photo` (the bytes of a picture not yet saved)
    // replaces the stored one.
    UserAvatar(int radius, CurrentContextService* context,
               std::optional<QByteArray> photo = std::nullopt, QWidget* parent = nullptr);

    void setPhoto(std::optional<QByteArray> photo);
    int radius() const { return _radius; }
    // What is shown, read from the context at the last change.
    bool showsImage() const { return _image.has_value(); }
    QString initials() const;
    std::optional<QString> name() const { return _name; }
    QColor background() const;
    QColor inkColour() const;

    QSize sizeHint() const override { return QSize(2 * _radius, 2 * _radius); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    int _radius;
    CurrentContextService* _context;
    std::optional<QByteArray> _photo;
    std::optional<QImage> _image;
    std::optional<QString> _name;
};

// The company's logo in a rounded square (or a circle): the logo when there is one, else a shop
// front on the company name's tint.
class CompanyLogo : public QWidget {
    Q_OBJECT
  public:
    // `company` may be null; without given bytes the holder's company gives the logo and name.
    CompanyLogo(int size, CurrentCompanyHolder* company,
                std::optional<QByteArray> logo = std::nullopt, bool circle = false,
                QWidget* parent = nullptr);

    void setLogo(std::optional<QByteArray> logo);
    double cornerRadius() const { return _circle ? _size : 0.18 * _size; }
    bool showsImage() const { return _image.has_value(); }
    std::optional<QString> name() const { return _name; }
    QColor background() const;
    QColor inkColour() const;

    QSize sizeHint() const override { return QSize(_size, _size); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    int _size;
    QPointer<CurrentCompanyHolder> _company;
    std::optional<QByteArray> _logo;
    bool _circle;
    std::optional<QImage> _image;
    std::optional<QString> _name;
};

// The picture in bytes, or none when they are empty or no picture; a picture that cannot be
// read is logged under `what`.
std::optional<QImage> readImage(const std::optional<QByteArray>& bytes, const QString& what);

}  // namespace kordavel

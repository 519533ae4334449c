/*
 * Paints the two avatars with one pattern: `refresh` reads the name and decodes the picture into
 * members, sets the tooltip and accessible name, and asks for a repaint; `paintEvent` then draws
 * from those members. Bytes handed to the widget win over the stored picture, which comes from the
 * user context or the company holder. Without a decoded picture, a tint and an ink computed from
 * the name colour a placeholder. A user name or photo changed in the context appears at the next
 * `refresh`, which ProfilePhotoHelper's signal triggers.
 */
#include "core/components/images/avatar_widgets.h"

#include "core/components/basics/app_icons.h"
#include "core/components/basics/text_views.h"
#include "core/components/images/avatars.h"
#include "core/components/images/current_company_holder.h"
#include "core/components/images/profile_photo_helper.h"
#include "core/helpers/fonts/bundled_fonts.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"
#include "norvane_shared/helpers/logger/console_logger.h"

#include <QPainter>
#include <QPainterPath>

namespace kordavel {

// Missing and empty bytes return none without a log entry, since having no picture is normal; only
// bytes that fail to decode are reported.
std::optional<QImage> readImage(const std::optional<QByteArray>& bytes, const QString& what) {
    if (!bytes || bytes->isEmpty()) return std::nullopt;
    QImage image = QImage::fromData(*bytes);
    if (image.isNull()) {
        ConsoleLogger(QStringLiteral("Images"))
            .error(QStringLiteral("The %1 could not be read as a picture (%2 bytes)")
                       .arg(what)
                       .arg(bytes->size()));
        return std::nullopt;
    }
    return image;
}

namespace {

// The image scaled to cover `box` and clipped to the path.
void drawCovering(QPainter& p, const QImage& image, const QRectF& box, const QPainterPath& clip) {
    p.save();
    p.setClipPath(clip);
    // A 400 by 200 image in a 100 by 100 box scales to 200 by 100 and starts 50 left of the box;
    // the clip hides the overhang.
    const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    p.drawImage(target, image);
    p.restore();
}

}  // namespace

// `context` is kept as a plain pointer and read at each refresh, so a service given here must
// outlive the widget.
UserAvatar::UserAvatar(int radius, CurrentContextService* context, std::optional<QByteArray> photo,
                       QWidget* parent)
    : QWidget(parent), _radius(radius), _context(context), _photo(std::move(photo)) {
    setFixedSize(2 * radius, 2 * radius);
    connect(&ProfilePhotoHelper::changes(), &ProfilePhotoHelper::changed, this,
            &UserAvatar::refresh);
    // Its name for assistive tools falls back on a translated word.
    followLanguage(this, [this] { refresh(); });
    refresh();
}

void UserAvatar::setPhoto(std::optional<QByteArray> photo) {
    _photo = std::move(photo);
    refresh();
}

void UserAvatar::refresh() {
    const CompanyContext* context = _context ? _context->context() : nullptr;
    _name = context ? context->fullName : std::nullopt;
    // A picked photo that cannot be read leads to the initials and a tooltip, not back to the
    // stored photo.
    if (_photo && !_photo->isEmpty()) {
        _image = readImage(_photo, QStringLiteral("picked photo"));
        setToolTip(_image ? QString() : translate(QStringLiteral("image.unreadable")));
    } else {
        _image = ProfilePhotoHelper::decode(context ? context->photoId : std::nullopt);
        setToolTip(QString());
    }
    setAccessibleName(_name.value_or(translate(QStringLiteral("topbar.account"))));
    update();
}

QString UserAvatar::initials() const {
    return avatars::initials(_name);
}

QColor UserAvatar::background() const {
    return avatars::tint(_name);
}

QColor UserAvatar::inkColour() const {
    return avatars::ink(_name);
}

void UserAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, 2 * _radius, 2 * _radius);
    QPainterPath clip;
    clip.addEllipse(circle);
    // The tint goes down before the image, so it shows through transparent parts of a photo.
    p.fillPath(clip, background());
    if (_image) {
        drawCovering(p, *_image, circle, clip);
        return;
    }
    const QString letters = initials();
    if (letters.isEmpty()) {
        // For radius 20 the icon is 24 wide and starts at 20 - 12 = 8, which centres it.
        const int side = qRound(1.2 * _radius);
        p.drawPixmap(QPointF(_radius - side / 2.0, _radius - side / 2.0),
                     appIconPixmap(AppIcon::person, inkColour(), side, devicePixelRatioF()));
        return;
    }
    QFont f(fonts::cairoFamily());
    // Qt needs a pixel size above zero, hence the floor of 1; radius 20 gives 15.
    f.setPixelSize(qMax(1, qRound(0.75 * _radius)));
    f.setBold(true);
    p.setFont(f);
    p.setPen(inkColour());
    p.drawText(circle, Qt::AlignCenter, letters);
}

CompanyLogo::CompanyLogo(int size, CurrentCompanyHolder* company, std::optional<QByteArray> logo,
                         bool circle, QWidget* parent)
    : QWidget(parent), _size(size), _company(company), _logo(std::move(logo)), _circle(circle) {
    setFixedSize(size, size);
    if (company) connect(company, &CurrentCompanyHolder::changed, this, &CompanyLogo::refresh);
    refresh();
}

void CompanyLogo::setLogo(std::optional<QByteArray> logo) {
    _logo = std::move(logo);
    refresh();
}

void CompanyLogo::refresh() {
    std::optional<CompanyModel> company;
    // During a load the holder may still carry the previous company, but it is ignored here, so
    // the placeholder (or the given logo) shows until the answer comes.
    if (_company && !_company->state().loading) company = _company->state().company;
    _name = company ? company->companyName() : std::nullopt;
    const std::optional<QByteArray> bytes =
        (_logo && !_logo->isEmpty()) ? _logo : (company ? company->logo() : std::nullopt);
    _image = readImage(bytes, QStringLiteral("company logo"));
    const bool unreadable = bytes && !bytes->isEmpty() && !_image;
    setToolTip(unreadable ? translate(QStringLiteral("image.unreadable")) : QString());
    setAccessibleName(_name.value_or(QString()));
    update();
}

QColor CompanyLogo::background() const {
    return avatars::tint(_name);
}

QColor CompanyLogo::inkColour() const {
    return avatars::ink(_name);
}

void CompanyLogo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, _size, _size);
    // A circle asks for a corner radius of the full size, cut here to half: size 50 gives 25,
    // while the rounded square gets 9.
    const double radius = qMin(cornerRadius(), _size / 2.0);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    if (_image) {
        // Shown whole, keeping its proportions.
        p.save();
        p.setClipPath(clip);
        // A 400 by 200 logo at size 50 becomes 50 by 25, placed 12.5 down. No tint is painted
        // behind it.
        const QSizeF scaled = QSizeF(_image->size()).scaled(box.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled),
                    *_image);
        p.restore();
        return;
    }
    p.fillPath(clip, background());
    const int side = qMax(1, qRound(0.5 * _size));
    p.drawPixmap(QPointF((_size - side) / 2.0, (_size - side) / 2.0),
                 appIconPixmap(AppIcon::storefront, inkColour(), side, devicePixelRatioF()));
}

}  // namespace kordavel

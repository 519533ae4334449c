/*
 * Paints a three-quarter arc whose start angle follows an endless animation, one turn a second.
 * The animation runs only between the show and hide events, so a hidden indicator asks for no
 * repaints.
 */
#include "core/components/design_system/busy_indicator.h"

#include "core/helpers/theme/app_colors.h"

#include <QPainter>
#include <QVariantAnimation>

namespace kordavel {

BusyIndicator::BusyIndicator(int size, ColourRole colour, QWidget* parent)
    : QWidget(parent),
      _size(size),
      _colour(colour ? std::move(colour) : ColourRole([] { return AppColors::primary(); })),
      _turn(new QVariantAnimation(this)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _turn->setStartValue(0.0);
    _turn->setEndValue(360.0);
    _turn->setDuration(1000);
    _turn->setLoopCount(-1);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _angle = value.toReal();
        update();
    });
    followThemeMode(this);
}

void BusyIndicator::showEvent(QShowEvent*) {
    _turn->start();
}

void BusyIndicator::hideEvent(QHideEvent*) {
    _turn->stop();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax(2.0, _size / 10.0);
    p.setPen(QPen(_colour(), pen, Qt::SolidLine, Qt::RoundCap));
    const QRectF arc = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // Qt counts arcs in sixteenths of a degree, anticlockwise when positive, so the minus sign
    // turns the arc clockwise: at 90 degrees it starts at -1440 and spans 4320.
    p.drawArc(arc, int(-_angle * 16), 270 * 16);
}

}  // namespace kordavel

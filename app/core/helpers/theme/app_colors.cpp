/*
 * Answers colour roles from one process-wide dark flag that is read at the moment of the call, so
 * a role changes as soon as the flag does. The flag has two writers: setDarkMode announces a
 * change through the notifier, while setFlagQuietly leaves listeners alone during a theme build.
 * The remaining functions derive tints, text colours and style-sheet values from a colour they are
 * given.
 */
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/role_colors.h"

namespace kordavel {

namespace {

bool& darkFlag() {
    static bool dark = false;
    return dark;
}

// The dark value comes first, the light one second; swapping them compiles and silently inverts a
// role. The alpha byte is ignored by fromRgb, so roles are opaque.
QColor pick(QRgb dark, QRgb light) {
    return QColor::fromRgb(darkFlag() ? dark : light);
}

}  // namespace

bool AppColors::isDarkMode() {
    return darkFlag();
}

void AppColors::setDarkMode(bool dark) {
    // Stops a repeated mode from making listeners restyle for nothing.
    if (darkFlag() == dark) return;
    darkFlag() = dark;
    // Sent after the flag is stored, so a slot that reads roles already gets the new mode's
    // colours.
    emit notifier().modeChanged(dark);
}

// The caller must put the previous value back, since nobody is told that the roles changed
// meanwhile.
void AppColors::setFlagQuietly(bool dark) {
    darkFlag() = dark;
}

AppColorsNotifier& AppColors::notifier() {
    // Allocated once and not deleted, so the reference stays valid even while static objects are
    // destroyed at exit.
    static AppColorsNotifier* notifier = new AppColorsNotifier;
    return *notifier;
}

// clang-format off
QColor AppColors::primary()       { return pick(0xFF6366F1, 0xFF4F46E5); }
QColor AppColors::primaryLight()  { return pick(0xFF262A4D, 0xFFEEF0FE); }
QColor AppColors::ink()           { return pick(0xFF4F46E5, 0xFF000000); }
QColor AppColors::brand()         { return pick(0xFF7C6FE0, 0xFF392D8E); }
QColor AppColors::background()    { return pick(0xFF0F1115, 0xFFF5F7FA); }
QColor AppColors::surface()       { return pick(0xFF181B21, 0xFFFFFFFF); }
QColor AppColors::surfaceMuted()  { return pick(0xFF22262E, 0xFFF2F4F7); }
QColor AppColors::border()        { return pick(0xFF2E333D, 0xFFE4E7EC); }
QColor AppColors::textPrimary()   { return pick(0xFFE7E9EE, 0xFF111827); }
QColor AppColors::textSecondary() { return pick(0xFF9CA3AF, 0xFF6B7280); }
// The two greys of textSecondary with the modes swapped, which makes this the fainter text on both
// backgrounds.
QColor AppColors::textMuted()     { return pick(0xFF6B7280, 0xFF9CA3AF); }
QColor AppColors::success()       { return pick(0xFF22C55E, 0xFF16A34A); }
QColor AppColors::successText()   { return pick(0xFF4ADE80, 0xFF15753A); }
QColor AppColors::warning()       { return pick(0xFFFBBF24, 0xFFF59E0B); }
QColor AppColors::warningText()   { return pick(0xFFFBBF24, 0xFFB45309); }
QColor AppColors::danger()        { return pick(0xFFF87171, 0xFFDC2626); }
QColor AppColors::dangerText()    { return pick(0xFFF87171, 0xFFB91C1C); }
QColor AppColors::info()          { return pick(0xFFA78BFA, 0xFF7C3AED); }
QColor AppColors::infoText()      { return pick(0xFFC4B5FD, 0xFF6D28D9); }
QColor AppColors::neutralText()   { return pick(0xFFD1D5DB, 0xFF4B5563); }

QColor AppColors::white()           { return QColor::fromRgb(0xFFFFFFFF); }
QColor AppColors::black()           { return QColor::fromRgb(0xFF000000); }
QColor AppColors::bannerInfo()      { return QColor::fromRgb(0xFF2196F3); }
QColor AppColors::bannerError()     { return QColor::fromRgb(0xFFF44336); }
QColor AppColors::bannerSuccess()   { return QColor::fromRgb(0xFF4CAF50); }
QColor AppColors::stockIn()         { return QColor::fromRgb(0xFF4CAF50); }
QColor AppColors::stockLow()        { return QColor::fromRgb(0xFFFF9800); }
QColor AppColors::stockOut()        { return QColor::fromRgb(0xFFF44336); }
QColor AppColors::staleIcon()       { return QColor::fromRgb(0xFFFF8F00); }
QColor AppColors::staleFill()       { return QColor::fromRgb(0xFFFFF8E1); }
QColor AppColors::staleOutline()    { return QColor::fromRgb(0xFFFFD54F); }
QColor AppColors::staleText()       { return QColor::fromRgb(0xFF3E2C00); }
QColor AppColors::staleAction()     { return QColor::fromRgb(0xFF7A4B00); }
QColor AppColors::createAction()    { return QColor::fromRgb(0xFF191194); }
QColor AppColors::suggestionHover() { return QColor::fromRgb(0xFFF3E5F5); }
QColor AppColors::destructive()     { return QColor::fromRgb(0xFFF44336); }
QColor AppColors::indigo()          { return QColor::fromRgb(0xFF3F51B5); }
QColor AppColors::chartLine()       { return QColor::fromRgb(0xFFB39DDB); }
// clang-format on

QColor AppColors::shade(double opacity) {
    return withOpacity(black(), opacity);
}

QColor AppColors::textOn(const QColor& fill) {
    // The comparison includes alpha, so a translucent tint matches no role and comes back
    // unchanged; pass the solid role colour. In light mode 0xFF16A34A equals success() and gives
    // 0xFF15753A.
    const QRgb value = fill.rgba();
    if (value == success().rgba()) return successText();
    if (value == warning().rgba()) return warningText();
    if (value == danger().rgba()) return dangerText();
    if (value == info().rgba()) return infoText();
    return fill;
}

QColor AppColors::withOpacity(QColor colour, double opacity) {
    // Replaces the colour's alpha instead of multiplying it; an opacity of 1.2 is held to 1.0.
    colour.setAlphaF(float(qBound(0.0, opacity, 1.0)));
    return colour;
}

QString AppColors::css(const QColor& colour) {
    // HexRgb drops alpha, so it serves opaque colours only. Others carry alpha as a number from 0
    // to 255: black at 0.5 gives "rgba(0, 0, 0, 128)".
    if (colour.alpha() == 255) return colour.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QColor cashierRoleColour() {
    return QColor::fromRgb(0xFF0D9488);
}

}  // namespace kordavel

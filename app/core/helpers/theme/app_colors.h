#pragma once

#include <QColor>
#include <QObject>
#include <QString>

namespace kordavel {

// Tells the screens that the palette changed mode, so that they restyle in place.
class AppColorsNotifier : public QObject {
    Q_OBJECT
  signals:
    void modeChanged(bool dark);
};

// The palette of colour roles every screen draws with. Each role has a dark and a light value;
// which one it gives is decided by one process-wide flag, kept by the application root in step
// with the theme in force. Roles are read when a component builds or paints, never cached.
// This is the one place of the application where colours are written out.
class AppColors {
  public:
    // The process-wide flag (false at start).
    static bool isDarkMode();
    // Changes the flag; a change (not a repeat) is announced by notifier().
    static void setDarkMode(bool dark);
    static AppColorsNotifier& notifier();

    static QColor primary();
    static QColor primaryLight();
    static QColor ink();
    static QColor brand();
    static QColor background();
    static QColor surface();
    static QColor surfaceMuted();
    static QColor border();
    static QColor textPrimary();
    static QColor textSecondary();
    static QColor textMuted();
    static QColor success();
    static QColor successText();
    static QColor warning();
    static QColor warningText();
    static QColor danger();
    static QColor dangerText();
    static QColor info();
    static QColor infoText();
    static QColor neutralText();

    // The text colour to print on a tint of `fill`: the text role of the status role that `fill`
    // equals exactly in the current mode, else `fill` itself.
    static QColor textOn(const QColor& fill);

    // Colours that do not follow the mode.
    static QColor white();
    static QColor black();
    // Black at the given opacity (0..1), for shadows and outlines.
    static QColor shade(double opacity);
    // The overlay banners by kind.
    static QColor bannerInfo();
    static QColor bannerError();
    static QColor bannerSuccess();
    // The stock level badges.
    static QColor stockIn();
    static QColor stockLow();
    static QColor stockOut();
    // The changed-elsewhere banner.
    static QColor staleIcon();
    static QColor staleFill();
    static QColor staleOutline();
    // Its text and its button: dark on the pale fill, in both modes.
    static QColor staleText();
    static QColor staleAction();
    // The create buttons of the record picker.
    static QColor createAction();
    // The hovered search target of a list page without a bar colour.
    static QColor suggestionHover();
    // Destructive entries of a menu.
    static QColor destructive();
    // The dashboard's figures: the receivables accent and the line of the charts.
    static QColor indigo();
    static QColor chartLine();

    // `colour` at the given opacity (0..1).
    static QColor withOpacity(QColor colour, double opacity);
    // The colour as a style-sheet value: "#rrggbb", or "rgba(r, g, b, a)" when not opaque.
    static QString css(const QColor& colour);

  private:
    friend class AppThemeData;
    // Sets the flag without telling anyone (the dark theme is built under it).
    static void setFlagQuietly(bool dark);
};

}  // namespace kordavel

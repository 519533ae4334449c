#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kordavel {

// The roles of a theme's colour scheme: the colours of the toolkit's own parts (focused input
// borders, tabs, navigation, floating buttons), apart from the palette of AppColors that colours
// the application's components. Roles a scheme leaves to the toolkit are none.
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary;
    QColor primaryContainer;
    std::optional<QColor> onPrimaryContainer;
    QColor secondary, onSecondary;
    QColor secondaryContainer;
    std::optional<QColor> onSecondaryContainer;
    QColor error, onError;
    QColor surface, onSurface;
    // Lowest, low, normal, high, highest.
    std::optional<QColor> surfaceContainers[5];
    std::optional<QColor> onSurfaceVariant, outline, outlineVariant;
    QColor background, onBackground;
};

// One theme: what each part of the interface is drawn with, the palette handed to the widgets and
// the one style sheet (the same rules for both themes, filled with each theme's colours).
struct AppTheme {
    bool dark = false;
    ColorScheme scheme;

    QColor pageBackground, canvas, card, divider;
    QColor primary, focus, highlight, hint, indicator, splash, shadow;
    // The outline of the control that has the keyboard's focus.
    QColor focusRing;
    QColor text, icon;
    QColor appBarBackground, appBarForeground, appBarTitle;
    QColor navigationBackground, navigationSelected, navigationUnselected, navigationIndicator;
    QColor tabLabel, tabUnselectedLabel;
    QColor snackBarBackground, snackBarText;
    QColor fabBackground, fabForeground;
    QColor inputFill, inputLabel, inputHint, inputEnabledBorder, inputFocusedBorder;
    QColor progress;
    QColor buttonBackground, buttonForeground;
    QColor dialogBackground, menuBackground;
    QColor chipBackground, chipSelected, chipOutline, chipLabel;
    QColor tooltipBackground, tooltipText;
    QColor checkboxOutline;
    QColor listTileIcon, listTileText;

    QPalette palette;
    QString styleSheet;
};

// The light and dark themes of the application, each built once on first use and kept.
class AppThemeData {
  public:
    static const ColorScheme& lightColorScheme();
    static const ColorScheme& darkColorScheme();

    static const AppTheme& lightThemeData();
    static const AppTheme& darkThemeData();
    static const AppTheme& themeFor(bool dark) { return dark ? darkThemeData() : lightThemeData(); }

    // A theme from a scheme and a page background; the palette's roles of the current mode fill
    // the raised buttons and cards.
    static AppTheme themeData(const ColorScheme& scheme, const QColor& pageBackground);
    // Runs `builder` with the dark flag forced on and puts the flag back afterwards, also when
    // the builder throws (the failure goes on to the caller).
    static AppTheme withColors(const std::function<AppTheme()>& builder);
    // The dark overrides, from the dark palette.
    static AppTheme dark(AppTheme theme);

    // Puts a theme in force for the whole application: the dark flag (announced when it
    // changes), the application's palette, style sheet and font. The application root calls it
    // on start and on every change of theme mode.
    static void apply(bool dark);

  private:
    static void finish(AppTheme& theme);
};

// Text sizes. The screens give sizes at a design width of 360 logical pixels, where 14 is the
// body text. On desktop and tablet windows they show at the system font's scale (14 is the
// system's default size); on phone widths (at most 480) they follow the width, bounded to 0.9 to
// 1.33 times.
class AppFonts {
  public:
    static constexpr double kDesignWidth = 360;
    static constexpr double kBodySize = 14;

    // The factor of a window width: 1 above 480 (and for a width that is not a number or not
    // positive); at most 480, the width over the design width, bounded to 0.9..1.33.
    static double textScaleForWidth(double windowWidth);
    // The factor in force, set from the main window's width.
    static double scale();
    // Changes the factor for a window width and resizes every widget whose size was set with
    // apply().
    static void setWindowWidth(double windowWidth);

    // The point size of a design size under the factor in force.
    static double pointSize(double designSize);
    // The Cairo font at a design size and weight.
    static QFont font(double designSize, QFont::Weight weight = QFont::Normal);
    // Gives the widget that font and keeps the design size, so that a change of factor resizes
    // it.
    static void apply(QWidget* widget, double designSize, QFont::Weight weight = QFont::Normal);

  private:
    static double systemPointSize();
};

}  // namespace kordavel

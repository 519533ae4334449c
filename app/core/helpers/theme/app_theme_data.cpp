/*
 * Builds a light and a dark theme once each and puts one of them in force on the application. A
 * build fills the theme's colours from a scheme and the AppColors roles, then derives the palette
 * and the style sheet from them, so the AppColors flag must match the theme during the build and
 * be restored afterwards. Text sizes follow a separate path: a widget remembers its design size
 * and weight as properties, and a change of window width recomputes its font from them. The
 * system's font size has to be read before the application's font is first replaced.
 */
#include "core/helpers/theme/app_theme_data.h"

#include "core/helpers/fonts/bundled_fonts.h"
#include "core/helpers/theme/app_colors.h"

#include <QApplication>
#include <QHash>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>

namespace kordavel {

namespace {

// The alpha byte of the value is ignored, so the colour is opaque; translucent ones go through
// AppColors::withOpacity.
QColor rgb(QRgb value) {
    return QColor::fromRgb(value);
}

// The rules every theme shares; "{{name}}" stands for a colour of the theme.
const char* const kStyleSheet = R"(
QDialog { background-color: {{dialog}}; }
QMenu { background-color: {{menu}}; color: {{text}}; border: 1px solid {{divider}}; padding: 4px; }
QMenu::item { padding: 8px 16px; border-radius: 4px; }
QMenu::item:selected { background-color: {{chip_selected}}; }
QToolTip { background-color: {{tooltip}}; color: {{tooltip_text}}; border: none; border-radius: 6px; padding: 4px 8px; }
QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox {
    background-color: {{input_fill}}; color: {{text}}; border: 1px solid {{input_border}};
    border-radius: 4px; padding: 6px 8px;
    selection-background-color: {{highlight}}; selection-color: {{on_highlight}};
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus { border: 1px solid {{input_focus}}; }
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled { color: {{hint}}; }
QComboBox {
    background-color: {{input_fill}}; color: {{text}}; border: 1px solid {{input_border}};
    border-radius: 4px; padding: 6px 8px;
}
QComboBox:focus { border: 1px solid {{input_focus}}; }
QComboBox:disabled { color: {{hint}}; }
QComboBox QAbstractItemView {
    background-color: {{menu}}; color: {{text}};
    selection-background-color: {{chip_selected}}; selection-color: {{text}};
}
QPushButton {
    background-color: {{button}}; color: {{button_text}}; border: none; border-radius: 8px;
    padding: 14px 20px; font-weight: bold;
}
QPushButton:hover { background-color: {{button_hover}}; }
QPushButton:pressed { background-color: {{button_pressed}}; }
QPushButton:disabled { background-color: {{disabled}}; color: {{disabled_text}}; }
QPushButton:focus { border: 2px solid {{focus_ring}}; padding: 12px 18px; }
QPushButton[variant="text"] { background-color: transparent; color: {{scheme_primary}}; padding: 8px 12px; font-weight: 600; }
QPushButton[variant="text"]:hover { background-color: {{splash}}; }
QPushButton[variant="text"]:focus { border: 1px solid {{focus_ring}}; padding: 7px 11px; }
QPushButton[variant="text"]:disabled { background-color: transparent; color: {{disabled_text}}; }
QPushButton[variant="outlined"] { background-color: transparent; color: {{text}}; border: 1px solid {{divider}}; }
QPushButton[variant="outlined"]:hover { background-color: {{splash}}; }
QPushButton[variant="outlined"]:focus { border: 2px solid {{focus_ring}}; }
QPushButton[variant="chip"] {
    background-color: {{chip}}; color: {{chip_label}}; border: 1px solid {{chip_outline}};
    border-radius: 8px; padding: 6px 12px; font-weight: normal;
}
QPushButton[variant="chip"]:hover { background-color: {{chip_selected}}; }
QPushButton[variant="chip"][selected="true"] { background-color: {{chip_selected}}; border: 1px solid {{scheme_primary}}; font-weight: 600; }
QPushButton[variant="chip"]:focus { border: 2px solid {{focus_ring}}; padding: 5px 11px; }
*[tone="muted"] { color: {{tone_muted}}; }
*[tone="accent"] { color: {{tone_accent}}; }
*[tone="success"] { color: {{tone_success}}; }
*[tone="warning"] { color: {{tone_warning}}; }
*[tone="danger"] { color: {{tone_danger}}; }
*[tone="info"] { color: {{tone_info}}; }
QPushButton[tone="success"] { background-color: {{tone_success}}; color: {{on_tone}}; }
QPushButton[tone="warning"] { background-color: {{tone_warning}}; color: {{on_tone}}; }
QPushButton[tone="danger"] { background-color: {{tone_danger}}; color: {{on_tone}}; }
QPushButton[tone="info"] { background-color: {{tone_info}}; color: {{on_tone}}; }
QPushButton[tone="danger"]:hover { background-color: {{tone_danger_hover}}; }
QPushButton[tone]:disabled { background-color: {{disabled}}; color: {{disabled_text}}; }
QPushButton[variant="text"][tone="danger"], QPushButton[variant="outlined"][tone="danger"] { background-color: transparent; color: {{tone_danger}}; }
QPushButton[variant="outlined"][tone="danger"] { border: 1px solid {{tone_danger}}; }
QPushButton[variant="text"][tone="success"], QPushButton[variant="outlined"][tone="success"] { background-color: transparent; color: {{tone_success}}; }
QPushButton[variant="text"][tone="warning"], QPushButton[variant="outlined"][tone="warning"] { background-color: transparent; color: {{tone_warning}}; }
QPushButton[variant="text"][tone="muted"], QPushButton[variant="outlined"][tone="muted"] { background-color: transparent; color: {{tone_muted}}; }
QPushButton[variant="big"]:enabled { background-color: {{tone_accent}}; color: {{on_tone}}; }
QPushButton[variant="big"][tone="success"]:enabled { background-color: {{tone_success}}; }
QPushButton[variant="big"][tone="warning"]:enabled { background-color: {{tone_warning}}; }
QPushButton[variant="big"][tone="danger"]:enabled { background-color: {{tone_danger}}; }
QPushButton[variant="big-outlined"], QPushButton[variant="big-outlined"][tone="accent"] { background-color: transparent; color: {{tone_accent}}; border: 2px solid {{tone_accent}}; }
QPushButton[variant="big-outlined"][tone="success"] { background-color: transparent; color: {{tone_success}}; border: 2px solid {{tone_success}}; }
QPushButton[variant="big-outlined"][tone="warning"] { background-color: transparent; color: {{tone_warning}}; border: 2px solid {{tone_warning}}; }
QPushButton[variant="big-outlined"][tone="danger"] { background-color: transparent; color: {{tone_danger}}; border: 2px solid {{tone_danger}}; }
QPushButton[variant="big-outlined"]:hover { background-color: {{splash}}; }
QLineEdit[tone="danger"], QLineEdit[tone="danger"]:focus { border: 1px solid {{tone_danger}}; }
QLabel[variant="chosen"] { border: 2px solid {{tone_warning}}; }
QPushButton[variant="swatch"] { border: none; border-radius: 4px; padding: 0; }
QPushButton[variant="swatch"]:checked { border: 2px solid {{scheme_primary}}; }
QPushButton[variant="swatch"]:focus { border: 2px solid {{focus_ring}}; }
QPushButton[variant="palette"] { border: 1px solid {{divider}}; border-radius: 14px; padding: 0; }
QPushButton[variant="palette"]:focus { border: 2px solid {{focus_ring}}; }
QFrame[variant="outlined"] { border: 1px solid {{divider}}; border-radius: 10px; }
QFrame[variant="attention"] { border: 1px solid {{tone_warning}}; border-radius: 10px; }
QFrame[variant="card"] { background-color: {{surface}}; border: 1px solid {{border}}; border-radius: 12px; }
QFrame[variant="rule"] { border: none; background-color: {{border}}; min-height: 1px; max-height: 1px; }
*[variant="tile"] { background-color: {{primary_light}}; border-radius: 10px; }
QWidget[variant="tag"] { background-color: {{tag}}; border-radius: 8px; }
QPushButton[variant="brand"] { background-color: {{brand}}; border: none; border-radius: 14px; padding: 0; }
QPushButton[variant="brand"]:focus { border: 2px solid {{focus_ring}}; }
QFrame[variant="alert"] { background-color: {{danger_tint}}; border-radius: 8px; }
QLabel[variant="notice"] { background-color: {{info_tint}}; color: {{info_text}}; }
QFrame[variant="danger-zone"] { border: 1px solid {{danger_edge}}; border-radius: 6px; }
QWidget[variant="row"] { border-bottom: 1px solid {{border}}; }
QToolButton[variant="nav"] { color: {{tone_muted}}; padding: 8px; text-align: left; }
QToolButton[variant="nav-current"] { color: {{tone_accent}}; background-color: {{primary_light}}; border-radius: 8px; padding: 8px; text-align: left; }
QWidget[variant="framed"] { border: 1px solid {{border}}; border-radius: 8px; }
QToolButton { background-color: transparent; border: none; border-radius: 4px; padding: 4px; }
QToolButton:hover { background-color: {{splash}}; }
QToolButton:focus { border: 1px solid {{focus_ring}}; }
QHeaderView { background-color: {{card}}; }
QHeaderView::section, QTableCornerButton::section {
    background-color: {{chip}}; color: {{text}}; border: none;
    border-bottom: 1px solid {{divider}}; padding: 4px 6px; font-weight: 600;
}
QTabBar::tab { color: {{tab_unselected}}; padding: 8px 16px; }
QTabBar::tab:selected { color: {{tab}}; border-bottom: 2px solid {{indicator}}; }
QProgressBar { border: none; background-color: {{divider}}; border-radius: 2px; }
QProgressBar::chunk { background-color: {{progress}}; border-radius: 2px; }
QScrollArea { background-color: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle { background-color: {{hint}}; border-radius: 4px; min-height: 24px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)";

// Replaces the sheet's slots with colours taken partly from the theme and partly from the
// AppColors roles. The roles answer for the current flag, so the flag must agree with t.dark when
// this runs, or the tones and borders would come from the other mode.
QString fill(const AppTheme& t) {
    // Hover and pressed shades move away from the base in opposite directions: lighter(112)
    // multiplies the HSV value by 1.12 in the dark theme, darker(110) divides it by 1.1 in the
    // light one.
    const bool dark = t.dark;
    // The keys must equal the slot names in the sheet. A slot without a key here gets a default
    // QColor, which css() writes as "#000000", with no error to point at it. Add a new slot in
    // both places.
    const QHash<QString, QColor> colours{
        {QStringLiteral("dialog"), t.dialogBackground},
        {QStringLiteral("menu"), t.menuBackground},
        {QStringLiteral("text"), t.text},
        {QStringLiteral("divider"), t.divider},
        {QStringLiteral("card"), t.card},
        {QStringLiteral("chip_selected"), t.chipSelected},
        {QStringLiteral("chip"), t.chipBackground},
        {QStringLiteral("chip_label"), t.chipLabel},
        {QStringLiteral("chip_outline"), t.chipOutline},
        {QStringLiteral("tooltip"), t.tooltipBackground},
        {QStringLiteral("tooltip_text"), t.tooltipText},
        {QStringLiteral("input_fill"), t.inputFill},
        {QStringLiteral("input_border"), t.inputEnabledBorder},
        {QStringLiteral("input_focus"), t.inputFocusedBorder},
        {QStringLiteral("highlight"), t.highlight},
        {QStringLiteral("on_highlight"), t.scheme.onPrimary},
        {QStringLiteral("hint"), t.inputHint},
        {QStringLiteral("button"), t.buttonBackground},
        {QStringLiteral("button_text"), t.buttonForeground},
        {QStringLiteral("button_hover"),
         dark ? t.buttonBackground.lighter(112) : t.buttonBackground.darker(110)},
        {QStringLiteral("button_pressed"),
         dark ? t.buttonBackground.lighter(125) : t.buttonBackground.darker(125)},
        {QStringLiteral("disabled"), AppColors::withOpacity(t.text, 0.12)},
        {QStringLiteral("disabled_text"), AppColors::withOpacity(t.text, 0.38)},
        {QStringLiteral("focus_ring"), t.focusRing},
        {QStringLiteral("scheme_primary"), t.scheme.primary},
        {QStringLiteral("splash"), t.splash},
        {QStringLiteral("tab"), t.tabLabel},
        {QStringLiteral("tab_unselected"), t.tabUnselectedLabel},
        {QStringLiteral("indicator"), t.indicator},
        {QStringLiteral("progress"), t.progress},
        // The tones are the palette's status roles; the theme is built under its own mode.
        {QStringLiteral("tone_muted"), AppColors::textSecondary()},
        {QStringLiteral("surface"), AppColors::surface()},
        {QStringLiteral("surface_muted"), AppColors::surfaceMuted()},
        {QStringLiteral("tag"), AppColors::withOpacity(AppColors::surfaceMuted(), 0.9)},
        {QStringLiteral("primary_light"), AppColors::primaryLight()},
        {QStringLiteral("brand"), AppColors::brand()},
        {QStringLiteral("danger_tint"), AppColors::withOpacity(AppColors::danger(), 0.08)},
        {QStringLiteral("info_tint"), AppColors::withOpacity(AppColors::info(), 0.14)},
        {QStringLiteral("info_text"), AppColors::infoText()},
        {QStringLiteral("danger_edge"), AppColors::withOpacity(AppColors::danger(), 0.5)},
        {QStringLiteral("border"), AppColors::border()},
        {QStringLiteral("tone_accent"), AppColors::primary()},
        {QStringLiteral("tone_success"), AppColors::success()},
        {QStringLiteral("tone_warning"), AppColors::warning()},
        {QStringLiteral("tone_danger"), AppColors::danger()},
        {QStringLiteral("tone_danger_hover"),
         dark ? AppColors::danger().lighter(112) : AppColors::danger().darker(110)},
        {QStringLiteral("tone_info"), AppColors::info()},
        {QStringLiteral("on_tone"), AppColors::white()},
    };
    // Filled by a plain scan: a regular expression here was the only one a start ran, and it
    // mapped the expression library's pages for good.
    const QLatin1StringView sheet(kStyleSheet);
    // Slot names are lower-case letters and underscores. A name with a digit, a hyphen or a
    // capital is not taken as a slot and stays in the sheet as written, braces included.
    const auto isSlotName = [](QLatin1StringView name) {
        return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || c == '_';
        });
    };
    QString out;
    // Room for a quarter more than the template, as colour values can be longer than their slots;
    // the string still grows if that falls short.
    out.reserve(sheet.size() + sheet.size() / 4);
    // Start of the template text not yet copied to the output.
    qsizetype at = 0;
    // In "color: {{text}}; }" the slot opens at 7 and closes at 13, so the name is the 4
    // characters from 9. The 7 characters before it are copied, the colour follows, and copying
    // resumes at 15.
    for (qsizetype open = sheet.indexOf(QLatin1StringView("{{")); open >= 0;
         open = sheet.indexOf(QLatin1StringView("{{"), open + 1)) {
        const qsizetype close = sheet.indexOf(QLatin1StringView("}}"), open + 2);
        // An opening without a closing pair ends the scan; the text from `at` on is then copied
        // unchanged after the loop.
        if (close < 0) break;
        const QLatin1StringView name = sheet.sliced(open + 2, close - open - 2);
        // `at` stays where it was, so the skipped braces are copied along with the text before the
        // next slot. The search moves on by one character.
        if (!isSlotName(name)) continue;
        out += sheet.sliced(at, open - at);
        out += AppColors::css(colours.value(QString(name)));
        at = close + 2;
        // The second closing brace: the loop's step adds 1, so the search resumes just behind the
        // slot.
        open = close + 1;
    }
    // The text after the last slot, or the whole sheet when no slot was found.
    out += sheet.sliced(at);
    return out;
}

// Maps the theme to Qt's palette roles for what is drawn from the palette and not from the style
// sheet. It reads no role that depends on the mode, so unlike fill() its result rests on the theme
// alone.
QPalette paletteOf(const AppTheme& t) {
    QPalette p;
    // Setting the three groups explicitly gives an inactive window the same colours as the active
    // one and keeps Qt from deriving its own disabled shades.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        // Disabled differs from the other groups just in its text, at the 0.38 opacity that fill()
        // also uses for disabled_text. Backgrounds stay the same.
        const QColor text = disabled ? AppColors::withOpacity(t.text, 0.38) : t.text;
        p.setColor(group, QPalette::Window, t.pageBackground);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, t.inputFill);
        p.setColor(group, QPalette::AlternateBase, t.chipBackground);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, t.card);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, t.scheme.onPrimary);
        p.setColor(group, QPalette::ToolTipBase, t.tooltipBackground);
        p.setColor(group, QPalette::ToolTipText, t.tooltipText);
        p.setColor(group, QPalette::PlaceholderText, t.inputHint);
        p.setColor(group, QPalette::Highlight, t.highlight);
        p.setColor(group, QPalette::HighlightedText, t.scheme.onPrimary);
        p.setColor(group, QPalette::Link, t.primary);
        p.setColor(group, QPalette::LinkVisited, t.primary);
        p.setColor(group, QPalette::Light, t.card);
        p.setColor(group, QPalette::Midlight, t.chipBackground);
        p.setColor(group, QPalette::Mid, t.divider);
        // The checkbox outline is carried by the Dark role, so changing this colour for another
        // purpose also changes that outline's source.
        p.setColor(group, QPalette::Dark, t.checkboxOutline);
        p.setColor(group, QPalette::Shadow, AppColors::shade(0.26));
    }
    return p;
}

}  // namespace

// Built on the first call and shared afterwards. It reads no role that follows the mode, so that
// call may come under either flag; themeData() relies on this when it asks for the light primary
// during the dark build. Fields not set here keep ColorScheme's own defaults.
const ColorScheme& AppThemeData::lightColorScheme() {
    static const ColorScheme scheme = [] {
        ColorScheme s;
        s.dark = false;
        s.primary = rgb(0xFF7668A5);
        s.onPrimary = AppColors::white();
        s.primaryContainer = rgb(0xFFF5F7FA);
        s.secondary = rgb(0xFFD35C9C);
        s.onSecondary = AppColors::white();
        s.secondaryContainer = rgb(0xFFA1E3D8);
        s.error = rgb(0xFFF0323C);
        s.onError = AppColors::white();
        s.surface = AppColors::white();
        s.onSurface = rgb(0xFF3B3B40);
        s.background = AppColors::white();
        s.onBackground = rgb(0xFFE7BB2D);
        return s;
    }();
    return scheme;
}

// Its colours are fixed values too, so it can be built under either flag. Unlike the light scheme
// it also sets the container, outline and variant fields.
const ColorScheme& AppThemeData::darkColorScheme() {
    static const ColorScheme scheme = [] {
        ColorScheme s;
        s.dark = true;
        s.primary = rgb(0xFF8B80DA);
        s.onPrimary = AppColors::white();
        s.primaryContainer = rgb(0xFF262A4D);
        s.onPrimaryContainer = rgb(0xFFE7E9EE);
        s.secondary = rgb(0xFFE38BBB);
        s.onSecondary = rgb(0xFF181B21);
        s.secondaryContainer = rgb(0xFF2E3260);
        s.onSecondaryContainer = rgb(0xFFE7E9EE);
        s.error = rgb(0xFFF87171);
        s.onError = rgb(0xFF181B21);
        s.surface = rgb(0xFF181B21);
        s.onSurface = rgb(0xFFE7E9EE);
        // Ordered from the darkest step to the lightest; the middle one, index 2, equals the
        // scheme's surface.
        s.surfaceContainers[0] = rgb(0xFF0F1115);
        s.surfaceContainers[1] = rgb(0xFF15181D);
        s.surfaceContainers[2] = rgb(0xFF181B21);
        s.surfaceContainers[3] = rgb(0xFF1E2128);
        s.surfaceContainers[4] = rgb(0xFF22262E);
        s.onSurfaceVariant = rgb(0xFF9CA3AF);
        s.outline = rgb(0xFF3A404B);
        s.outlineVariant = rgb(0xFF2E333D);
        s.background = rgb(0xFF0F1115);
        s.onBackground = rgb(0xFFE7E9EE);
        return s;
    }();
    return scheme;
}

// Fills the colours both themes start from, mixing the given scheme with the AppColors roles of
// the current mode. The flag must therefore be set before the call. The palette and style sheet
// are not made here: finish() does that once the last colour is in place.
AppTheme AppThemeData::themeData(const ColorScheme& scheme, const QColor& pageBackground) {
    const QColor p = scheme.primary;
    const QColor s = scheme.secondary;
    const QColor f = scheme.surface;
    AppTheme t;
    // Holds for the dark build as well at this stage; dark() turns it to true before finish()
    // reads it.
    t.dark = false;
    t.scheme = scheme;
    t.pageBackground = pageBackground;
    t.primary = p;
    t.focus = AppColors::withOpacity(s, 0.10);
    // A role, not a scheme colour, and dark() does not replace it: the dark theme gets the right
    // ring because this line runs under the dark flag.
    t.focusRing = AppColors::brand();
    t.highlight = p;
    t.hint = p;
    t.indicator = p;
    t.canvas = f;
    t.card = AppColors::surface();
    // Both schemes here set primaryContainer; the primary steps in for a scheme that leaves it as
    // an invalid colour.
    t.shadow = scheme.primaryContainer.isValid() ? scheme.primaryContainer : p;
    t.splash = AppColors::withOpacity(p, 0.10);
    t.divider = AppColors::border();
    t.text = AppColors::textPrimary();
    t.icon = p;
    // The app bar's title is the light scheme's primary in both themes until the dark overrides.
    t.appBarBackground = f;
    t.appBarForeground = p;
    t.appBarTitle = lightColorScheme().primary;
    t.navigationBackground = f;
    t.navigationSelected = p;
    t.navigationUnselected = s;
    // Under the dark flag this is already the dark value, which dark() sets again.
    t.navigationIndicator = AppColors::primaryLight();
    t.tabLabel = s;
    t.tabUnselectedLabel = AppColors::withOpacity(s, 0.5);
    // The scheme's onBackground is used as a fill here, 0xFFE7BB2D in the light theme; dark()
    // replaces it with a muted surface.
    t.snackBarBackground = scheme.onBackground;
    t.snackBarText = AppColors::withOpacity(AppColors::white(), 0.70);
    t.fabBackground = p;
    t.fabForeground = AppColors::white();
    t.inputFill = f;
    t.inputLabel = scheme.onSurface;
    // This grey and the border below do not follow the mode, so dark() has to replace both with
    // roles. A new fixed colour added here needs the same care.
    t.inputHint = rgb(0xFF838384);
    t.inputEnabledBorder = rgb(0xFFC9C7C7);
    t.inputFocusedBorder = p;
    t.progress = s;
    t.buttonBackground = AppColors::primary();
    t.buttonForeground = AppColors::white();
    // Parts the light theme leaves to the toolkit's defaults.
    t.dialogBackground = f;
    t.menuBackground = f;
    t.chipBackground = AppColors::surfaceMuted();
    t.chipSelected = AppColors::primaryLight();
    t.chipOutline = AppColors::border();
    t.chipLabel = AppColors::textPrimary();
    t.tooltipBackground = AppColors::withOpacity(rgb(0xFF616161), 0.9);
    t.tooltipText = AppColors::white();
    t.checkboxOutline = AppColors::textSecondary();
    t.listTileIcon = AppColors::textSecondary();
    t.listTileText = scheme.onSurface;
    return t;
}

// Works on its own copy of the theme and returns it. Colours not reassigned here, such as the
// primary, the tabs and the buttons, stay as themeData() made them. It must run under the dark
// flag, since the roles it reads would otherwise give their light values.
AppTheme AppThemeData::dark(AppTheme t) {
    t.dark = true;
    // The value background() has in dark mode, written out so that it holds whatever page colour
    // themeData() was given.
    t.pageBackground = rgb(0xFF0F1115);
    t.canvas = AppColors::surface();
    t.card = AppColors::surface();
    t.divider = AppColors::border();
    t.hint = AppColors::textSecondary();
    t.text = AppColors::textPrimary();
    t.icon = AppColors::textPrimary();
    t.appBarBackground = AppColors::surface();
    t.appBarForeground = AppColors::textPrimary();
    t.appBarTitle = AppColors::textPrimary();
    t.dialogBackground = AppColors::surface();
    t.menuBackground = AppColors::surface();
    t.navigationBackground = AppColors::surface();
    t.navigationIndicator = AppColors::primaryLight();
    t.listTileIcon = AppColors::textSecondary();
    t.listTileText = AppColors::textPrimary();
    t.snackBarBackground = AppColors::surfaceMuted();
    t.snackBarText = AppColors::textPrimary();
    // The base theme draws progress in the scheme's secondary; the dark one moves it to the
    // palette's primary role.
    t.progress = AppColors::primary();
    t.inputFill = AppColors::surface();
    t.inputLabel = AppColors::textSecondary();
    t.inputHint = AppColors::textMuted();
    t.inputEnabledBorder = AppColors::border();
    t.chipBackground = AppColors::surfaceMuted();
    t.chipSelected = AppColors::primaryLight();
    t.chipOutline = AppColors::border();
    t.chipLabel = AppColors::textPrimary();
    t.tooltipBackground = AppColors::surfaceMuted();
    t.tooltipText = AppColors::textPrimary();
    t.checkboxOutline = AppColors::textSecondary();
    return t;
}

// Runs the builder with the flag set to dark, whatever it was, and puts the previous value back on
// both ways out. The builder must read its roles inside the call: colours evaluated beforehand
// would belong to the mode then in force.
AppTheme AppThemeData::withColors(const std::function<AppTheme()>& builder) {
    const bool previous = AppColors::isDarkMode();
    // Uses the quiet setter, because modeChanged would make screens restyle for a mode that lasts
    // only as long as the build.
    AppColors::setFlagQuietly(true);
    try {
        AppTheme theme = builder();
        // Put back before returning, so the caller sees its own mode again while the finished
        // theme keeps the dark colours it has stored.
        AppColors::setFlagQuietly(previous);
        return theme;
    } catch (...) {
        // Without this, a builder that throws would leave the roles dark while the application
        // still shows its earlier theme.
        AppColors::setFlagQuietly(previous);
        throw;
    }
}

// Must be the last step of a build: the palette and the sheet are computed from the fields as they
// stand, and a colour changed later would not reach them. The flag must still be the theme's own,
// because fill() reads roles.
void AppThemeData::finish(AppTheme& theme) {
    theme.palette = paletteOf(theme);
    theme.styleSheet = fill(theme);
}

const AppTheme& AppThemeData::lightThemeData() {
    // Built while the flag holds its start value, so with the light palette, whatever the mode.
    static const AppTheme theme = [] {
        const bool previous = AppColors::isDarkMode();
        // The first request may come while the application is dark, so the flag is forced to light
        // for the build and put back after finish().
        AppColors::setFlagQuietly(false);
        AppTheme t = themeData(lightColorScheme(), rgb(0xFFF5F7FA));
        finish(t);
        AppColors::setFlagQuietly(previous);
        return t;
    }();
    return theme;
}

const AppTheme& AppThemeData::darkThemeData() {
    static const AppTheme theme = withColors([] {
        // background() is evaluated inside the lambda, so it already gives the dark 0xFF0F1115.
        // themeData(), dark() and finish() run in this order because each one needs the colours
        // left by the one before.
        AppTheme t = dark(themeData(darkColorScheme(), AppColors::background()));
        finish(t);
        return t;
    });
    return theme;
}

// Puts a theme in force: first the flag behind the roles, then the palette, the style sheet and
// the font, and last the events that carry the change to the widgets.
void AppThemeData::apply(bool dark) {
    const AppTheme& theme = themeFor(dark);
    // Widgets styled by the application's style sheet would otherwise stop taking their parent's
    // font, and the text sizes of a phone width would not reach them.
    QApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, true);
    // When the mode really changes this emits modeChanged, so a directly connected screen restyles
    // from the roles before the palette and sheet below are installed.
    AppColors::setDarkMode(dark);
    QApplication::setPalette(theme.palette);
    // Setting a style sheet makes Qt restyle the application's widgets, which is costly, so
    // applying the theme already in force skips it.
    if (qApp->styleSheet() != theme.styleSheet) qApp->setStyleSheet(theme.styleSheet);
    // Uses the current text scale, so switching the theme keeps the size chosen for the window's
    // width.
    QApplication::setFont(AppFonts::font(AppFonts::kBodySize));
    // The style sheet passes the new palette down on posted events: deliver them now, so that
    // what is drawn next is in the new theme.
    for (const QEvent::Type type : {QEvent::ApplicationPaletteChange, QEvent::PaletteChange})
        QCoreApplication::sendPostedEvents(nullptr, type);
}

// Text sizes.

namespace {

// One text scale for the whole process; 1.0 means the system's own size. Changing it here alone
// resizes nothing: setWindowWidth() also renews the fonts.
double& currentScale() {
    static double scale = 1.0;
    return scale;
}

// Dynamic properties that mark a widget as sized by AppFonts::apply() and keep its unscaled size
// and weight, from which setWindowWidth() computes the font again.
const char* const kDesignSizeProperty = "kordavelDesignSize";
const char* const kDesignWeightProperty = "kordavelDesignWeight";

}  // namespace

double AppFonts::systemPointSize() {
    // The system's default size, read once before the application's font replaces it.
    static const double size = [] {
        const double pt = QApplication::font().pointSizeF();
        // pointSizeF() gives -1 for a font whose size was set in pixels; 10 points then serve as
        // the base.
        return pt > 0 ? pt : 10.0;
    }();
    return size;
}

// Text follows the window up to a width of 480, that width included; at 481 the scale is back to
// 1.0. The separate test for not-a-number is needed because such a value fails both comparisons
// and would reach the division.
double AppFonts::textScaleForWidth(double windowWidth) {
    // A width that is no window's (not a number, none yet) keeps the system's size too.
    if (std::isnan(windowWidth) || windowWidth <= 0 || windowWidth > 480) return 1.0;
    // The ratio is 1 at kDesignWidth. The bounds let text shrink by at most 10 % and grow by at
    // most 33 %.
    return qBound(0.9, windowWidth / kDesignWidth, 1.33);
}

double AppFonts::scale() {
    return currentScale();
}

// Call it when the window's width changes. Most of the work is skipped unless the scale itself
// moves: going from 1200 to 800 keeps 1.0 and touches no font.
void AppFonts::setWindowWidth(double windowWidth) {
    const double next = textScaleForWidth(windowWidth);
    // qFuzzyCompare is unreliable near 0, but a scale is at least 0.9, so the relative comparison
    // holds here.
    if (qFuzzyCompare(next, currentScale())) return;
    // Stored before the test for an application, so a width given early still counts for fonts
    // made later.
    currentScale() = next;
    if (!qApp) return;
    // Reaches the widgets that have no font of their own; those sized through apply() are handled
    // one by one below.
    QApplication::setFont(font(kBodySize));
    for (QWidget* widget : QApplication::allWidgets()) {
        const QVariant design = widget->property(kDesignSizeProperty);
        // A widget that never went through apply() has no design size and is left to inherit its
        // font.
        if (!design.isValid()) continue;
        // Starts from the stored design size, not from the present font, so repeated width changes
        // do not pile one scale on another.
        apply(widget, design.toDouble(),
              QFont::Weight(widget->property(kDesignWeightProperty).toInt()));
    }
}

// Design sizes are relative to kBodySize, which stands for the system's size. With a system font
// of 10 points and a scale of 1.2, kBodySize gives 12 points and twice kBodySize gives 24.
double AppFonts::pointSize(double designSize) {
    return systemPointSize() * designSize / kBodySize * currentScale();
}

QFont AppFonts::font(double designSize, QFont::Weight weight) {
    // Called for its side effect: the system's size must be stored while QApplication::font()
    // still is the system's. apply(), setWindowWidth() and the theme get their fonts here before
    // they set them, which keeps that order.
    systemPointSize();
    QFont f(fonts::cairoFamily());
    f.setPointSizeF(pointSize(designSize));
    f.setWeight(weight);
    return f;
}

// Sets the font and records what it was made from. A font set directly on such a widget lasts
// until the next change of scale, when setWindowWidth() replaces it; call this again to change the
// size or weight for good.
void AppFonts::apply(QWidget* widget, double designSize, QFont::Weight weight) {
    widget->setProperty(kDesignSizeProperty, designSize);
    // Stored as an int because setWindowWidth() reads it back with toInt().
    widget->setProperty(kDesignWeightProperty, int(weight));
    widget->setFont(font(designSize, weight));
}

}  // namespace kordavel

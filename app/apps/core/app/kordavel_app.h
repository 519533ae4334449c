#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace kordavel {

// The root of the screen tree: the light and dark themes, the interface language with its layout
// direction and formatting locale, the text scale and the global snack-bar channel. The page is
// built once; a change of language re-sets every text in place (each page and model listens to
// QEvent::LanguageChange) and mirrors the layout for Arabic, a change of theme restyles in
// place: nothing the user typed is lost.
class KordavelApp : public QWidget {
    Q_OBJECT
  public:
    using PageBuilder = std::function<QWidget*()>;

    static constexpr const char* kTitle = "Kordavel App";
    // The page the builder gives, or an empty page without a builder.
    explicit KordavelApp(PageBuilder pageBuilder = {}, QWidget* parent = nullptr);
    ~KordavelApp() override;

    QWidget* page() const { return _page; }
    bool isDark() const { return _dark; }
    const QString& language() const { return _language; }
    // How many times the page was built (once: language and theme changes keep it).
    int pageBuilds() const { return _pageBuilds; }
    // The factor of the text sizes at the window's width (AppFonts::textScaleForWidth): the
    // application's font, which every page inherits, is the body size times this factor.
    double textScale() const { return _textScale; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void applyLanguage();
    void applyTheme();

    QVBoxLayout* _layout = nullptr;
    QPointer<QWidget> _page;
    QString _language;
    bool _dark = false;
    bool _themed = false;
    int _pageBuilds = 0;
    double _textScale = 1.0;
};

}  // namespace kordavel

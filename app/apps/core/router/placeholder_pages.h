#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace kordavel {

class AppRouter;

// A page of fixed texts: a title, an optional hint and one button, each text a translation key
// read again when the language changes. The router's internal pages (not found, no access, the
// error sheet) and the pages still to come are made of it.
class MessagePage : public QWidget {
    Q_OBJECT
  public:
    struct Texts {
        QString name;
        QString title;
        QString hint{};
        QString button{};
        // Escape runs the button too (it goes back).
        bool escapeRunsButton = false;
    };
    MessagePage(Texts texts, std::function<void()> onButton, QWidget* parent = nullptr);

    QLabel* title() const { return _title; }
    QPushButton* button() const { return _button; }

  protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void retranslate();

    Texts _texts;
    QLabel* _title = nullptr;
    QLabel* _hint = nullptr;
    QPushButton* _button = nullptr;
};

// "Page not found", with "Go back".
QWidget* notFoundPage(AppRouter& router);
// "No access", with a way to the settings.
QWidget* noAccessPage(AppRouter& router);
// The sheet over the page for a location that matches nothing: "Error", "Go back".
QWidget* errorSheet(AppRouter& router);
// A page that later work fills: "Coming soon", "Go back".
QWidget* comingSoonPage(AppRouter& router, const QString& name);

}  // namespace kordavel

#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace kordavel {

struct ScreenServices;

// The guard of the pages that act for the company on the back end: only its owner may use them.
class OwnerOnlyNotice : public QWidget {
    Q_OBJECT
  public:
    // None when the page may be used; else the text it shows instead: sign in first (nobody
    // signed in, no company selected), or owner only. Only a membership found as the owner's
    // opens the page: an answer not known yet is no ownership.
    static std::optional<QString> blocker(ScreenServices& services);

    explicit OwnerOnlyNotice(ScreenServices& services, QWidget* parent = nullptr);
    QString text() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh();

    ScreenServices& _services;
    QLabel* _text;
};

}  // namespace kordavel

#pragma once

#include "core/components/basics/app_icons.h"
#include "core/components/basics/text_views.h"

#include <QFrame>
#include <QStringList>
#include <QUrl>

class QToolButton;
class QVBoxLayout;

namespace kordavel {

class Clipboard;
class UrlOpener;

// A carrier's steps in a row: the steps before the current one and the current one filled with
// a check (the current one with a cross in the error colour when it failed), the later ones as
// empty rings, a line between two steps.
class CarrierProgress : public QWidget {
    Q_OBJECT
  public:
    CarrierProgress(QList<TextSource> labels, int current, bool failed, QWidget* parent = nullptr);
    int current() const { return _current; }
    bool failed() const { return _failed; }
    QStringList labels() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QList<TextSource> _labels;
    int _current;
    bool _failed;
};

// The frame of a carrier's panel: an outlined card with a header (icon, title, an optional
// button at its end) and the body widgets at the card's width.
class CarrierCard : public QFrame {
    Q_OBJECT
  public:
    CarrierCard(AppIcon icon, TextSource title, QToolButton* trailing = nullptr,
                QWidget* parent = nullptr);
    QVBoxLayout* body() const { return _body; }
    void addBody(QWidget* widget);

  private:
    QVBoxLayout* _body;
};

// A shipment's public tracking page: the address, a copy button and an open button. Only an
// https address is opened.
class PublicTrackingLink : public QFrame {
    Q_OBJECT
  public:
    PublicTrackingLink(QUrl url, Clipboard& clipboard, UrlOpener& urls, QWidget* parent = nullptr);
    QString address() const { return _url.toString(); }

  private:
    QUrl _url;
};

}  // namespace kordavel

#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>

class QPropertyAnimation;

namespace kordavel {

class ElidedLabel;
class IconView;

enum class SnackBarType { info, error, success };
enum class SnackBarPosition { top };

// A banner floating over the window for 3 s, at the top end corner.
class SnackBarWidget {
  public:
    static constexpr int kDurationMs = 3000;
    static constexpr int kSlideMs = 300;
    // Shows a banner over the window of `context`; it leaves by itself.
    static void show(QWidget* context, const QString& message, SnackBarType type);
};

// One banner: the message and the icon of its kind on the kind's colour, slid in from the end.
class AnimatedSnackBar : public QWidget {
    Q_OBJECT
  public:
    AnimatedSnackBar(const QString& message, QColor background, int icon, QColor foreground,
                     SnackBarPosition position, QWidget* overlay);

    QString text() const;
    QColor background() const { return _background; }
    QColor foreground() const { return _foreground; }
    // Where the banner comes to rest.
    QPoint restingPosition() const;
    QPropertyAnimation* slide() const { return _slide; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void place(bool animate);

    QColor _background;
    QColor _foreground;
    ElidedLabel* _text;
    QPropertyAnimation* _slide;
};

}  // namespace kordavel

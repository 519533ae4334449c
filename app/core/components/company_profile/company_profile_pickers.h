#pragma once

#include "core/components/basics/app_icons.h"
#include "core/components/basics/text_views.h"
#include "core/models/enums/enums.h"

#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QPushButton;
class QVariantAnimation;

namespace kordavel {

class FlowLayout;

// A selectable card: an icon, the title, a description and optional highlights, with a check
// circle when selected. The whole card is one button.
class ChoiceCard : public QWidget {
    Q_OBJECT
  public:
    ChoiceCard(AppIcon icon, TextSource title, TextSource description, QList<TextSource> highlights,
               bool compact, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    QString title() const;
    // The outline's width now (it grows over 150 ms when the card is selected).
    double borderWidth() const { return _border; }

  signals:
    void tapped();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void retranslate();
    TextSource _titleText;
    TextSource _descriptionText;
    QList<TextSource> _highlightTexts;
    ElidedLabel* _title;
    ElidedLabel* _description;
    QList<ElidedLabel*> _highlights;
    IconView* _mark;
    bool _selected = false;
    double _border = 1;
    QVariantAnimation* _borderAnimation;
};

// Lays out cards in `columns` columns when the width reaches `wideFrom`, else one, with 16
// pixels between cards and rows.
class CardGrid : public QWidget {
    Q_OBJECT
  public:
    CardGrid(int columns, int wideFrom, QWidget* parent = nullptr);
    void addCard(QWidget* card);
    int columnsFor(int width) const { return width >= _wideFrom ? _columns : 1; }
    int currentColumns() const { return columnsFor(width()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    int layoutCards(int width, bool apply) const;
    int _columns;
    int _wideFrom;
    QList<QWidget*> _cards;
};

// The three business profiles as cards; a tap reports the profile.
class BusinessProfilePicker : public QWidget {
    Q_OBJECT
  public:
    BusinessProfilePicker(std::optional<BusinessProfile> selected,
                          std::function<void(BusinessProfile)> onSelected,
                          QWidget* parent = nullptr);
    void setSelected(std::optional<BusinessProfile> selected);
    ChoiceCard* card(BusinessProfile profile) const;
    CardGrid* grid() const { return _grid; }

  private:
    CardGrid* _grid;
    QList<ChoiceCard*> _cards;
};

// Asks for the business profile on its own; it closes only with a choice.
QCoro::Task<BusinessProfile> showBusinessProfileDialog(QWidget* context);

// The tax regime cards and, under the flat-rate regime, the IFU activity chips.
class TaxRegimePicker : public QWidget {
    Q_OBJECT
  public:
    TaxRegimePicker(std::optional<TaxRegime> regime, std::optional<IfuActivity> activity,
                    std::function<void(TaxRegime)> onRegime,
                    std::function<void(IfuActivity)> onActivity, QWidget* parent = nullptr);
    void setSelection(std::optional<TaxRegime> regime, std::optional<IfuActivity> activity);
    ChoiceCard* card(TaxRegime regime) const;
    QPushButton* chip(IfuActivity activity) const;
    CardGrid* grid() const { return _grid; }
    bool showsActivities() const;

  private:
    void retranslate();
    std::optional<TaxRegime> _regime;
    std::optional<IfuActivity> _activity;
    CardGrid* _grid;
    ChoiceCard* _real;
    ChoiceCard* _ifu;
    QWidget* _activities;
    ElidedLabel* _title;
    ElidedLabel* _hint;
    ElidedLabel* _activityTitle;
    QList<QPushButton*> _chips;
};

}  // namespace kordavel

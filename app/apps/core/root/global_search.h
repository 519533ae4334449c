#pragma once

#include "apps/core/root/shell_context.h"
#include "core/models/search/search_hit.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QListWidget;
class QToolButton;
class QStackedLayout;

namespace kordavel {

class ElidedLabel;
class GlobalSearchService;
class PermissionService;

// Where a hit leads: a route and its path parameters.
struct SearchTarget {
    QString routeName;
    QMap<QString, QString> params{};
};

// The hit's page when the member may open it, else none.
std::optional<SearchTarget> searchHitTarget(const SearchHit& hit,
                                            const PermissionService& permissions);

// The search over the whole window: searches 220 ms after the last keystroke (or at once on
// Enter), shows the hits that lead somewhere or carry a phone or an e-mail, grouped by kind, and
// hands a chosen hit to `onChosen` after it has closed. Only the run started last shows its
// answer.
class GlobalSearchPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDebounceMs = 220;

    GlobalSearchPage(GlobalSearchService& search, const PermissionService& permissions,
                     std::function<void(SearchHit)> onChosen, QWidget* parent = nullptr);
    ~GlobalSearchPage() override;

    QLineEdit* field() const { return _field; }
    // The hits shown, none while no search was made.
    const std::optional<QList<SearchHit>>& hits() const { return _hits; }
    // How many runs have started.
    int runs() const { return _counter; }
    // Closes the page (Escape, the back button, a chosen hit).
    void dismiss();

  signals:
    void dismissed();
    // A run's answer was shown (or the start hint after a short text).
    void resultShown();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void typed(const QString& text);
    void run(QString text);
    QCoro::Task<void> search(QString text, int mine);
    void showHits(std::optional<QList<SearchHit>> hits);
    void choose(int row);
    void retranslate();
    void place();

    GlobalSearchService& _service;
    const PermissionService& _permissions;
    std::function<void(SearchHit)> _onChosen;
    QLineEdit* _field;
    QToolButton* _clear;
    QToolButton* _back;
    QStackedLayout* _body;
    QWidget* _start;
    QWidget* _none;
    QListWidget* _list;
    ElidedLabel* _startTitle;
    ElidedLabel* _startText;
    ElidedLabel* _noneTitle;
    ElidedLabel* _noneText;
    QPointer<QObject> _pending;
    int _counter = 0;
    std::optional<QList<SearchHit>> _hits;
    QList<SearchHit> _rows;
    bool _closing = false;
};

// Opens the search over the window of `caller`; completes when it closes. A chosen hit is opened
// from `caller`.
QCoro::Task<void> openGlobalSearch(QWidget* caller, ShellContext shell);
// Opens a hit: a partner's contact sheet, or the hit's page.
QCoro::Task<void> openSearchHit(QWidget* page, ShellContext shell, SearchHit hit);

}  // namespace kordavel

#pragma once

#include "core/models/cash/cash_actor.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace kordavel {

class CurrentContextService;
class PinFields;
struct ScreenServices;
template <typename T>
class LiveData;

// Stands in front of a cash administration page and hands it the acting CashActor: the cash
// administrator profile linked to the signed-in account, found again after every write; else,
// on the routed pages of a member who may view accounting, a read-only actor under a banner;
// else the card that creates the profile for a member who may manage the company settings;
// else a refusal. The page's own permission is checked on every build, the linked profile too.
class KordavelCashGate : public QWidget {
    Q_OBJECT
  public:
    using PageBuilder = std::function<QWidget*(const CashActor& actor)>;
    // What the gate shows.
    enum class Shown { loading, page, readOnly, createCard, noAccess, error };

    KordavelCashGate(ScreenServices& services, bool adminOnly, PageBuilder page,
                     QWidget* parent = nullptr);

    // The signed-in user's id in the company context, "local" when there is none.
    static QString kordavelUserId(const CurrentContextService& context);
    Shown shown() const;
    QWidget* page() const { return _page; }

  private:
    QWidget* decide(const std::optional<CashActor>& actor);

    ScreenServices& _services;
    bool _adminOnly;
    PageBuilder _builder;
    LiveData<std::optional<CashActor>>* _live;
    Shown _shown = Shown::loading;
    // The page built for the decision shown, kept while the decision stays.
    QPointer<QWidget> _view;
    QPointer<QWidget> _page;
    QString _viewKey;
};

// The form that creates the signed-in account's own cash administrator profile, its names
// pre-filled from the account's full name.
class CreateCashAdminCard : public QWidget {
    Q_OBJECT
  public:
    CreateCashAdminCard(ScreenServices& services, QWidget* parent = nullptr);
    bool busy() const { return _busy; }
    // The first word of the name, and the others joined by one blank.
    static std::pair<QString, QString> splitName(const QString& fullName);

  private:
    void create();

    ScreenServices& _services;
    bool _busy = false;
    QLineEdit* _first;
    QLineEdit* _last;
    PinFields* _pins;
    QPushButton* _create;
};

}  // namespace kordavel

#pragma once

#include "core/models/accountant/accountant_models.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLineEdit;
class QVBoxLayout;

namespace kordavel {

class RouterLocation;
class StatusBar;
struct ScreenServices;
template <typename T>
class RecordHolder;

// What the link page reads before it asks: the accountant behind the code and the company's
// identity.
struct LinkAccountantRead {
    AccountantCard card;
    Kyc kyc;
};

// "/link-accountant/" followed by the code.
QString linkAccountantPath(const QString& code);

// The accountant's card: a calculator avatar, the shown name and one line per known detail.
class AccountantCardView : public QWidget {
    Q_OBJECT
  public:
    explicit AccountantCardView(const AccountantCard& card, QWidget* parent = nullptr);
};

// The settings tab "accountant": the company's current link with its actions, the history, and
// the code field that starts a new link. Owner only.
class AccountantSettingPage : public QWidget {
    Q_OBJECT
  public:
    AccountantSettingPage(ScreenServices& services, RouterLocation& router,
                          QWidget* parent = nullptr);

    const std::optional<QList<AccountantLink>>& links() const { return _links; }
    bool busy() const { return _busy; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void load();
    void rebuild();
    void setBusy(bool busy);
    void next();
    void answer(const AccountantLink& link, bool accept);
    void end(const AccountantLink& link);
    QWidget* newLinkCard();
    QWidget* currentLinkCard(const AccountantLink& link);
    QWidget* historyLine(const AccountantLink& link);

    ScreenServices& _services;
    RouterLocation& _router;
    std::optional<QList<AccountantLink>> _links;
    std::optional<QString> _loadError;
    bool _busy = false;
    QString _code;
    QVBoxLayout* _body;
    QList<QPointer<QAbstractButton>> _busyButtons;
};

// The page reached with an accountant's code: the accountant's card, the company's identity
// first when it was never sent, then the request. Owner only.
class LinkAccountantView : public QWidget {
    Q_OBJECT
  public:
    LinkAccountantView(ScreenServices& services, RouterLocation& router, QString code,
                       QWidget* parent = nullptr);

    const std::optional<Kyc>& kyc() const { return _kyc; }
    bool busy() const;
    RecordHolder<LinkAccountantRead>& holder() const { return *_holder; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void load();
    void loaded();
    void rebuild();
    void confirm();
    void signIn();
    QWidget* message(int icon, const QColor& colour, const QString& text, QWidget* button);

    ScreenServices& _services;
    RouterLocation& _router;
    std::optional<QString> _code;
    RecordHolder<LinkAccountantRead>* _holder;
    StatusBar* _status;
    int _shownRevision = 0;
    // The identity as the panel last changed it (the answer of the load until then).
    std::optional<Kyc> _kyc;
    std::optional<AccountantLink> _sent;
    QVBoxLayout* _body;
    QPointer<QAbstractButton> _confirm;
};

// The routed page of "/link-accountant/:code": the view at every width.
class LinkAccountantPage : public QWidget {
    Q_OBJECT
  public:
    LinkAccountantPage(ScreenServices& services, RouterLocation& router, QString code,
                       QWidget* parent = nullptr);
};

}  // namespace kordavel

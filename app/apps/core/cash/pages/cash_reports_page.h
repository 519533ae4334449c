#pragma once

#include "apps/core/cash/pages/views/cash_filters.h"
#include "core/models/cash/cash_actor.h"
#include "core/services/management/cash/cash_report_service.h"

#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QTabWidget;

namespace kordavel {

class RouterLocation;
struct ScreenServices;
template <typename T>
class LiveData;

// An audit entry's details as shown: a JSON object's entries that are not null as "key: value"
// joined by ", ", anything else as stored.
QString auditDetailsText(const QString& details);
// "cash.audit.<action>" when the texts hold it, else the action itself.
QString auditActionText(const QString& action);

// The history of the sessions of the period, register, cashier and gap sign, with the CSV of the
// same selection and the printed report of the period and register.
class CashReportsSessionsTab : public QWidget {
    Q_OBJECT
  public:
    CashReportsSessionsTab(ScreenServices& services, CashActor actor, QString companyName,
                           QWidget* parent = nullptr);
    SessionHistoryFilter filter() const;
    // The export producers, as the buttons run them.
    QCoro::Task<QByteArray> sessionsCsv() const;
    QCoro::Task<QByteArray> reportPdf(QStringList fonts) const;

  private:
    struct Loaded {
        Lookups lookups{};
        QList<SessionRow> rows{};
    };
    QVariantList keys() const;
    std::function<QCoro::Task<Loaded>()> loader() const;
    void changed();
    QWidget* build(const Loaded& data);

    ScreenServices& _services;
    CashActor _actor;
    QString _company;
    CashPeriod _period;
    std::optional<QString> _registerId;
    std::optional<QString> _userId;
    GapSign _sign = GapSign::any;
    LiveData<Loaded>* _live;
};

// The 500 newest audit entries, of one severity when one is chosen.
class CashReportsAuditTab : public QWidget {
    Q_OBJECT
  public:
    CashReportsAuditTab(ScreenServices& services, CashActor actor, QWidget* parent = nullptr);

  private:
    std::function<QCoro::Task<QList<CashAuditLog>>()> loader() const;
    void choose(std::optional<AuditSeverity> severity);
    QWidget* build(const QList<CashAuditLog>& rows);

    ScreenServices& _services;
    CashActor _actor;
    std::optional<AuditSeverity> _severity;
    LiveData<QList<CashAuditLog>>* _live;
};

class CashReportsView : public QWidget {
    Q_OBJECT
  public:
    static const QStringList& tabKeys();
    CashReportsView(ScreenServices& services, RouterLocation& router, CashActor actor,
                    QString companyName, QWidget* parent = nullptr);
    QTabWidget* tabs() const { return _tabs; }

  private:
    void ensureTab(int index);
    ScreenServices& _services;
    CashActor _actor;
    QString _company;
    QTabWidget* _tabs;
};

// The page of "/financials/cash_history" under the gate.
class CashReportsPage : public QWidget {
    Q_OBJECT
  public:
    CashReportsPage(ScreenServices& services, RouterLocation& router, CashActor actor,
                    QString companyName, QWidget* parent = nullptr);
};

}  // namespace kordavel

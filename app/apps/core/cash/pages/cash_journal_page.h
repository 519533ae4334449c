#pragma once

#include "apps/core/cash/pages/views/cash_filters.h"
#include "core/models/cash/cash_actor.h"
#include "core/services/management/cash/cash_report_service.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QTabWidget;

namespace kordavel {

class RouterLocation;
struct ScreenServices;
template <typename T>
class LiveData;

// The movements journal's load: the lookups, the figures over every movement of the filter with
// the newest of them (as many as are shown) and the session references by uuid.
struct JournalData {
    Lookups lookups{};
    MovementJournal journal{};
    QHash<QString, QString> sessions{};
};

// The per-cashier gap summary: count, the negative sum and the positive sum.
struct CashierGaps {
    QString userId;
    int count = 0;
    qint64 shortage = 0;
    qint64 surplus = 0;
    qint64 net() const { return surplus + shortage; }
};
// The gaps grouped by cashier, the largest net shortage first.
QList<CashierGaps> gapsByCashier(const QList<GapRow>& rows);

// The movements journal: every movement of the filter, 500 of them shown, figures over all.
class CashJournalMovementsTab : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kShownRows = 500;
    CashJournalMovementsTab(ScreenServices& services, CashActor actor, QWidget* parent = nullptr);
    ~CashJournalMovementsTab() override;
    const MovementFilter& filter() const { return _filter; }
    const CashPeriod& period() const { return _period; }
    // The filter with the period's bounds.
    MovementFilter effective() const;
    LiveData<JournalData>* live() const { return _live; }

  signals:
    void drawn();

  private:
    struct Page;
    QVariantList keys() const;
    std::function<QCoro::Task<JournalData>()> loader() const;
    void changed();
    QWidget* build(const JournalData& data);
    FilterBar* filterBar(const JournalData& data);

    ScreenServices& _services;
    CashActor _actor;
    CashPeriod _period;
    MovementFilter _filter;
    LiveData<JournalData>* _live;
    // The page drawn last: its rows are kept and moved when the next load shows them again.
    std::unique_ptr<Page> _page;
};

// The gaps of hand-overs and closings, by cashier, with their documentation.
class CashJournalGapsTab : public QWidget {
    Q_OBJECT
  public:
    CashJournalGapsTab(ScreenServices& services, CashActor actor, QWidget* parent = nullptr);
    const std::optional<QString>& userId() const { return _userId; }

  private:
    struct Loaded {
        Lookups lookups{};
        QList<GapRow> rows{};
    };
    QVariantList keys() const;
    std::function<QCoro::Task<Loaded>()> loader() const;
    void changed();
    QWidget* build(const Loaded& data);

    ScreenServices& _services;
    CashActor _actor;
    CashPeriod _period;
    std::optional<QString> _registerId;
    std::optional<QString> _userId;
    GapSign _sign = GapSign::nonZero;
    bool _undocumentedOnly = false;
    LiveData<Loaded>* _live;
};

// Every hand-over of the period, expandable to its amounts, decision and remarks.
class CashJournalTransfersTab : public QWidget {
    Q_OBJECT
  public:
    CashJournalTransfersTab(ScreenServices& services, CashActor actor, QWidget* parent = nullptr);

  private:
    struct Loaded {
        Lookups lookups{};
        QList<CashTransfer> rows{};
    };
    QVariantList keys() const;
    std::function<QCoro::Task<Loaded>()> loader() const;
    void changed();
    QWidget* build(const Loaded& data);

    ScreenServices& _services;
    CashActor _actor;
    CashPeriod _period;
    std::optional<QString> _registerId;
    LiveData<Loaded>* _live;
};

// Every closing, newest first; the period narrows them by closing time.
class CashJournalClosingsTab : public QWidget {
    Q_OBJECT
  public:
    CashJournalClosingsTab(ScreenServices& services, CashActor actor, QWidget* parent = nullptr);

  private:
    struct Loaded {
        Lookups lookups{};
        QList<CashClosing> rows{};
    };
    QVariantList keys() const;
    std::function<QCoro::Task<Loaded>()> loader() const;
    void changed();
    QWidget* build(const Loaded& data);

    ScreenServices& _services;
    CashActor _actor;
    CashPeriod _period;
    std::optional<QString> _registerId;
    LiveData<Loaded>* _live;
};

// The header and the four tabs, the one shown kept in the location's "tab" parameter.
class CashJournalView : public QWidget {
    Q_OBJECT
  public:
    static const QStringList& tabKeys();
    CashJournalView(ScreenServices& services, RouterLocation& router, CashActor actor,
                    QWidget* parent = nullptr);
    QTabWidget* tabs() const { return _tabs; }

  private:
    void ensureTab(int index);
    ScreenServices& _services;
    CashActor _actor;
    QTabWidget* _tabs;
};

// The page of "/financials/cash_journal" under the gate.
class CashJournalPage : public QWidget {
    Q_OBJECT
  public:
    CashJournalPage(ScreenServices& services, RouterLocation& router, CashActor actor,
                    QWidget* parent = nullptr);
};

}  // namespace kordavel

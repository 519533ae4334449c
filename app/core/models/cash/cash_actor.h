#pragma once

#include "core/models/enums/cash_enums.h"

#include <QString>

namespace kordavel {

class CashStore;

// The person on whose behalf a cash operation runs. A signed-in actor comes from a PIN sign-in
// or the linked administrator profile; a read-only actor (no cash profile, allowed to read the
// reports) is made only by the cash store, which checks the account's right to view accounting.
class CashActor {
  public:
    static CashActor signedIn(QString userId, QString name, CashRole role) {
        return CashActor(std::move(userId), std::move(name), role, false);
    }

    const QString& userId() const { return _userId; }
    const QString& name() const { return _name; }
    CashRole role() const { return _role; }
    bool readOnly() const { return _readOnly; }

    bool operator==(const CashActor&) const = default;

  private:
    friend class CashStore;
    CashActor(QString userId, QString name, CashRole role, bool readOnly)
        : _userId(std::move(userId)), _name(std::move(name)), _role(role), _readOnly(readOnly) {}

    QString _userId;
    QString _name;
    CashRole _role;
    bool _readOnly;
};

}  // namespace kordavel

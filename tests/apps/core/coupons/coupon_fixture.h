/*
 * Runs the coupon screens against the real coupon service, with the clock, the UI timer and the
 * time dialog under the test's control. A test stores its data with `coupon()` and `use()`, opens
 * a widget, then works on it by object name through `in`, `typeInto` and `press`. Dialogs and
 * saves finish asynchronously, so their results are polled with `until` or `waitDialog`. A coupon
 * and its uses are joined by the server id alone, so both helpers must be given the same string.
 */
#pragma once

#include "apps/core/coupons/coupon_form_dialog.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/services/management/coupon/coupon_service.h"
#include "tests/core/components/component_support.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace kordavel::test {

// The time dialog's double: answers the scripted time and records the one proposed.
class ScriptedTimePicker : public TimePicker {
  public:
    // Left empty, the picker answers as a dismissed dialog would.
    std::optional<QTime> answer;
    QList<QTime> proposed;
    QCoro::Task<std::optional<QTime>> pickTime(QWidget*, QString, QTime offered) override {
        proposed.append(offered);
        co_return answer;
    }
};

// A coupon to store, every field with its default (the draft itself has none).
struct TestCoupon {
    std::optional<QString> code{};
    QString name = QStringLiteral("Promo");
    QString description{};
    Decimal percent = Decimal(10);
    bool allProducts = true;
    QList<qint64> catalogIds{};
    std::optional<qint64> usageLimit{};
    std::optional<QDateTime> startsAt{};
    std::optional<QDateTime> expiresAt{};
    bool allowReuse = false;
    bool active = true;
    bool automatic = false;
    std::optional<Decimal> minAmount{};

    // Copies the values as they are, without trimming or checking, so a test can hand the service
    // a draft it should refuse.
    CouponDraft draft() const {
        CouponDraft d;
        d.code = code;
        d.name = name;
        d.description = description;
        d.percent = percent;
        d.allProducts = allProducts;
        d.catalogIds = catalogIds;
        d.usageLimit = usageLimit;
        d.startsAt = startsAt;
        d.expiresAt = expiresAt;
        d.allowReuse = allowReuse;
        d.active = active;
        d.automatic = automatic;
        d.minAmount = minAmount;
        return d;
    }
};

// The coupon screens over the real coupon service on a real database file, at a fixed local
// time (15 June 2026, 10:30).
class CouponFixture : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        seams.clock.set(QDateTime(QDate(2026, 6, 15), QTime(10, 30), Qt::LocalTime));
        UIHelper::setTimer(&timer);
    }
    // Open dialogs are rejected and the widgets settled first, so that code waiting on a dialog
    // can finish before the base is torn down. The timer is a member of this fixture, so the
    // pointer held by UIHelper must be cleared before the fixture is destroyed.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->done(QDialog::Rejected);
        settleWidgets();
        ScreenFixture::TearDown();
        UIHelper::setTimer(nullptr);
    }
    CouponService& coupons() { return services->coupons; }
    // The screens share `times`, so an answer set before a button is pressed decides what the next
    // time dialog returns.
    CouponScreens screens() { return {*services, times}; }

    // A stored coupon; `remote` gives it a server id, which its uses name.
    qint64 coupon(const TestCoupon& given, std::optional<QString> remote = std::nullopt) {
        const qint64 id = await(coupons().save(given.draft()));
        // The server id is written by SQL because the draft built here carries none.
        if (remote)
            await(db().execute(
                QStringLiteral("UPDATE \"Coupon\" SET \"Remote_ID\" = ? WHERE \"ID\" = ?"), *remote,
                id));
        return id;
    }
    // One use of the coupon of that server id.
    void use(const QString& remote, const QString& status, const QString& discount = "100",
             const QString& buyer = "b1", std::optional<QString> history = std::nullopt) {
        // The use is dated five days before the fixture's clock. Calls that keep the default buyer
        // add several uses of one buyer.
        await(db().execute(
            QStringLiteral("INSERT INTO \"CouponRedemption\" (\"Coupon_remote_ID\", \"Status\", "
                           "\"DiscountAmount\", \"BuyerKey\", \"BuyerLabel\", \"History\", "
                           "\"CreatedAt\") VALUES (?, ?, ?, ?, ?, ?, '2026-06-10T09:00:00.000Z')"),
            remote, status, discount, buyer, QStringLiteral("Buyer ") + buyer, history));
    }

    template <typename F>
    static bool until(F done) {
        // Returns false when the time runs out, so the caller has to check the result.
        return waitUntil(done, 3000);
    }
    // Null on timeout; a dialog that exists but is not visible yet does not count.
    static QDialog* waitDialog(const QString& name) {
        QDialog* found = nullptr;
        until([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == name && w->isVisible()) found = qobject_cast<QDialog*>(w);
            return found != nullptr;
        });
        return found;
    }
    template <typename T = QWidget>
    static T* in(QWidget* root, const QString& name) {
        // Finds hidden widgets too, so a non-null result says nothing about visibility.
        return root ? root->findChild<T*>(name) : nullptr;
    }
    static void typeInto(QWidget* root, const QString& name, const QString& text) {
        auto* edit = in<QLineEdit>(root, name);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        edit->setFocus();
        // With the old text selected, the first key replaces it. An empty text sends no key, hence
        // the Delete below.
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }
    static void press(QWidget* root, const QString& name) {
        auto* button = in<QAbstractButton>(root, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        // Qt drops a click on a disabled button silently, so that case is made to fail here.
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        // A tick box or a radio button answers on its mark and its text, at the start.
        const bool marked = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
        QTest::mouseClick(button, Qt::LeftButton, {},
                          marked ? QPoint(8, button->height() / 2) : button->rect().center());
        settleWidgets();
    }

    ScriptedTimePicker times;
    ManualUiTimer timer;
};

}  // namespace kordavel::test

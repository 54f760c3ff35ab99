#pragma once
// Amounts of rows and the collection totals shown in the status bar. The
// totals are counted on a worker thread over a snapshot of the rows, so a
// reload or a change on the UI thread never touches what is being counted.
#include "RecordModel.h"
#include "Settings.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QThread;

namespace korvel {

// Tax-inclusive amount of one row. `taxReckon` is the rounding setting:
// "4-5" half up, "-" truncate, "1-9" up; anything else gives the price.
qint64 AmountWithTax(const QString &price, const QString &tax, const QString &taxReckon);

// SumMoneySet / TaxReckonSet: the price item, whether rows that are not
// "購入" count, and the tax rounding.
using TotalsSettings = AmountSettings;
// The amount settings of the program settings.
TotalsSettings readTotalsSettings(const QString &programIni);

// A row takes part in amounts when `purchase` is set or its item 21 is "購入".
bool isCountedRow(const TBase &row, const TotalsSettings &s);
qint64 rowAmount(const TBase &row, const TotalsSettings &s);

struct Totals {
    qint64 rows = 0;
    qint64 amount = 0;
};
// Adds into `out` as it goes, so a failure leaves the total reached so far.
void computeTotals(const Rows &rows, const TotalsSettings &s, Totals &out);

// "#,##0"
QString formatAmount(qint64 value);

// The totals worker. Every start() counts a fresh snapshot on its own
// thread; totalsReady carries the result of the most recently started run
// only, so the panels always end on the latest collection even when an
// older, slower run finishes after it.
class TStatusBarShow : public QObject {
    Q_OBJECT
public:
    explicit TStatusBarShow(QObject *parent = nullptr);
    ~TStatusBarShow() override;

    void start(std::shared_ptr<const Rows> snapshot, const TotalsSettings &settings);
    // Waits for every run still counting (used at exit and by tests).
    void waitForAll();

signals:
    void totalsReady(qint64 rows, qint64 amount);

private:
    void deliver(quint64 generation, Totals totals);

    quint64 m_started = 0;
    std::vector<QPointer<QThread>> m_threads;
};

} // namespace korvel

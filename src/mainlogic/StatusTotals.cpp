#include "StatusTotals.h"
#include <QThread>
#include <exception>

namespace korvel {

qint64 AmountWithTax(const QString &price, const QString &tax, const QString &taxReckon)
{
    int p = 0;
    if (!isInteger(price, &p))
        return 0;

    QString prefix;
    QString rate;
    if (tax.size() < 3) {
        rate = tax;
    } else {
        prefix = tax.left(2);
        rate = tax.mid(2, 2);
    }
    if (!(prefix.isEmpty() || prefix == u"税抜") || rate == u"0")
        return p;

    if (rate.size() == 1)
        rate.prepend(QLatin1Char('0'));
    // The factor is "1." followed by the two rate digits; computed in
    // hundredths so no binary rounding moves a result across an integer.
    int percent = 0;
    if (!rate.isEmpty()) {
        bool ok = false;
        for (QChar c : rate)
            if (!c.isDigit() || c.unicode() > '9') return p;
        percent = rate.toInt(&ok);
        if (!ok) return p;
    }
    const qint64 scaled = qint64(p) * (100 + percent); // price × factor × 100
    qint64 add = 0;
    if (taxReckon == u"4-5")
        add = 50;
    else if (taxReckon == u"-")
        add = 0;
    else if (taxReckon == u"1-9")
        add = 90;
    else
        return p;
    // Integer division truncates toward zero like the integer part does.
    return (scaled + add) / 100;
}

TotalsSettings readTotalsSettings(const QString &programIni)
{
    TotalsSettings s = readAmountSettings(programIni);
    // Only the two prices have a tax item beside them.
    if (s.sumMoney != 22 && s.sumMoney != 24)
        s.sumMoney = 22;
    return s;
}

bool isCountedRow(const TBase &row, const TotalsSettings &s)
{
    return s.purchase || row.item(Purachase) == u"購入";
}

qint64 rowAmount(const TBase &row, const TotalsSettings &s)
{
    return AmountWithTax(row.itemString(s.sumMoney), row.itemString(s.sumMoney + 1), s.taxReckon);
}

void computeTotals(const Rows &rows, const TotalsSettings &s, Totals &out)
{
    out.rows = qint64(rows.size());
    for (const TBase &row : rows) {
        if (isCountedRow(row, s))
            out.amount += rowAmount(row, s);
    }
}

QString formatAmount(qint64 value)
{
    QString digits = QString::number(value < 0 ? -value : value);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

TStatusBarShow::TStatusBarShow(QObject *parent) : QObject(parent) {}

TStatusBarShow::~TStatusBarShow()
{
    waitForAll();
}

void TStatusBarShow::waitForAll()
{
    for (const QPointer<QThread> &t : m_threads)
        if (t) t->wait();
    m_threads.clear();
}

void TStatusBarShow::start(std::shared_ptr<const Rows> snapshot, const TotalsSettings &settings)
{
    const quint64 generation = ++m_started;
    // The destructor waits for every thread, so `this` outlives them; a
    // queued delivery after destruction is dropped by Qt.
    QThread *thread = QThread::create([this, snapshot = std::move(snapshot), settings, generation] {
        Totals totals;
        try {
            if (snapshot)
                computeTotals(*snapshot, settings, totals);
        } catch (const std::exception &) {
            // The panels still show what was counted.
        }
        QMetaObject::invokeMethod(
            this, [this, generation, totals] { deliver(generation, totals); }, Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    std::erase_if(m_threads, [](const QPointer<QThread> &t) { return t.isNull(); });
    m_threads.push_back(thread);
    thread->start(QThread::LowPriority);
}

void TStatusBarShow::deliver(quint64 generation, Totals totals)
{
    if (generation != m_started)
        return; // a newer snapshot is being (or has been) counted
    emit totalsReady(totals.rows, totals.amount);
}

} // namespace korvel

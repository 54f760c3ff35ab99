#pragma once
// Small collections written the way the program writes them, for the
// main-window tests.
#include "RowLine.h"
#include "TBase.h"
#include "TextFile.h"
#include <QDir>
#include <QStringList>

namespace korvel::test {

struct RowSpec {
    QString title, volume, author, price, tax, purchase = QStringLiteral("購入");
};

inline QString rowLine(const RowSpec &s)
{
    TBase row;
    row.setItem(Title, s.title);
    row.setItem(Volume, s.volume);
    row.setItem(Author1, s.author);
    row.setItem(Price, s.price);
    row.setItem(Tax1, s.tax);
    row.setItem(Purachase, s.purchase);
    return FormatRowLine(row);
}

// Writes <dir>/BaseData.dat (UTF-16LE with BOM, CR LF).
inline bool writeCollection(const QString &dir, const QList<RowSpec> &rows)
{
    QDir().mkpath(dir);
    QStringList lines;
    for (const RowSpec &r : rows)
        lines << rowLine(r);
    return writeLines(dir + QStringLiteral("/BaseData.dat"), lines);
}

} // namespace korvel::test

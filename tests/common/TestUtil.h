#pragma once
// Shared test helpers: readable gtest output for Qt strings, file bytes.
#include "TBase.h"
#include <QFile>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i) *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
    *os << '}';
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// A row with the given items set.
inline korvel::TBase makeRow(std::initializer_list<std::pair<int, QString>> items, int brno = 0)
{
    korvel::TBase row;
    for (const auto &[item, value] : items) row.setItem(item, value);
    row.BRNO = brno;
    return row;
}

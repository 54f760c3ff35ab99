#pragma once
// Selects the title list's line whose shown text starts with `title`, as a
// click on it does: the volumes and the preview follow the selection.
#include <QItemSelectionModel>
#include <QTableView>
#include <QtTest>

namespace korvel::test {

inline void selectTitleLine(QWidget &mainWindow, const QString &title)
{
    auto *v = mainWindow.findChild<QTableView *>(QStringLiteral("ListViewBase"));
    QVERIFY(v);
    int line = -1;
    for (int i = 0; i < v->model()->rowCount() && line < 0; ++i)
        for (int c = 0; c < v->model()->columnCount(); ++c)
            if (v->model()->index(i, c).data().toString().startsWith(title))
                line = i;
    QVERIFY2(line >= 0, qPrintable(title));
    v->selectionModel()->select(v->model()->index(line, 0),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace korvel::test

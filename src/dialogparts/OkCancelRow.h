#pragma once
// The "OK(&O)" / "ｷｬﾝｾﾙ(&C)" row at the foot of a dialog. In the entry
// dialogs neither button is a default one: Enter belongs to the memo or list
// being typed in; dialogs without such a control make OK the default.
#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace korvel {

struct OkCancelRow {
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
};

// Adds the row, right-aligned, to `layout`; the cancel button rejects.
inline OkCancelRow addOkCancelRow(QDialog *dialog, QBoxLayout *layout, const char *okName,
                                  const char *cancelName, bool okIsDefault = false)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    OkCancelRow r{new QPushButton(QStringLiteral("OK(&O)"), dialog),
                  new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), dialog)};
    r.ok->setObjectName(QLatin1String(okName));
    r.cancel->setObjectName(QLatin1String(cancelName));
    for (QPushButton *b : {r.ok, r.cancel}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    r.ok->setDefault(okIsDefault);
    layout->addLayout(row);
    QObject::connect(r.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return r;
}

} // namespace korvel

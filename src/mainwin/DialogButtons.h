#pragma once
// The OK / キャンセル row shared by the settings dialogs.
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace korvel {

inline QDialogButtonBox *okCancelButtons(QDialog *dialog)
{
    // Made without a parent: it joins the dialog's Tab order where the caller
    // lays it out (last, as a rule), not before the controls made after it.
    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace korvel

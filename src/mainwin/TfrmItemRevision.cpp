/*
 * Revises one data item over the selected rows, either setting it to a typed value or exchanging
 * it with a second item. Every mode switch refills both combo boxes from m_all. In swap mode,
 * picking the first item narrows the second box to that item's swap partners. Each OK builds a
 * RevisionRequest, asks the selected-rows callback afresh and hands both to ReviseRows; on success
 * it sets m_revised and emits rowsRevised, and the dialog stays open. An event filter on the value
 * field rejects non-digit input while the first item takes digits only.
 */
#include "TfrmItemRevision.h"
#include "ErrorBeep.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvel {

TfrmItemRevision::TfrmItemRevision(FolderSession &session, SelectedRows selected, Reference reference,
                                   QWidget *parent)
    : QDialog(parent), m_session(session), m_selected(std::move(selected)), m_reference(std::move(reference))
{
    setObjectName(u"frmItemRevision"_s);
    setWindowTitle(u"データ項目別一括修正"_s);
    setModal(true);

    auto *group = new QGroupBox(u" 一括修正設定 "_s, this);
    m_revise = new QRadioButton(u"項目修正"_s);
    m_revise->setObjectName(u"rdoRevision"_s);
    m_swap = new QRadioButton(u"項目入換え"_s);
    m_swap->setObjectName(u"rdoMove"_s);
    m_item1 = new QComboBox;
    m_item1->setObjectName(u"cboItem01"_s);
    m_item2 = new QComboBox;
    m_item2->setObjectName(u"cboItem02"_s);
    for (QComboBox *c : {m_item1, m_item2}) {
        c->setMaxVisibleItems(24);
        c->setMinimumContentsLength(12);
    }
    m_value = new QLineEdit;
    m_value->setObjectName(u"txtRevision"_s);
    m_value->setMinimumWidth(200);
    // The dialog sees the value field's key presses and input-method events in eventFilter, where
    // the digits-only rule is kept.
    m_value->installEventFilter(this);
    m_joint = new QLabel;
    m_tail = new QLabel;
    m_referenceButton = new QPushButton(u"参照"_s);
    m_referenceButton->setObjectName(u"btnItemReference"_s);
    m_note = new QLabel(u"日付の項目修正は yyyy/MM/dd の形式で入力\n(例：2000/01/01）"_s);
    m_note->setObjectName(u"lblNote"_s);

    auto *modes = new QHBoxLayout;
    modes->addWidget(m_revise);
    modes->addWidget(m_swap);
    modes->addStretch();
    auto *line = new QHBoxLayout;
    line->addWidget(m_item1);
    line->addWidget(m_joint);
    line->addWidget(m_value, 1);
    line->addWidget(m_item2, 1);
    line->addWidget(m_tail);
    line->addWidget(m_referenceButton);
    auto *gl = new QVBoxLayout(group);
    gl->addLayout(modes);
    gl->addLayout(line);
    gl->addWidget(m_note);

    auto *ok = new QPushButton(u"OK(&O)"_s);
    ok->setObjectName(u"BtnOK"_s);
    ok->setDefault(true);
    auto *cancel = new QPushButton(u"ｷｬﾝｾﾙ(&C)"_s);
    cancel->setObjectName(u"BtnCancel"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *l = new QVBoxLayout(this);
    l->addWidget(group);
    l->addLayout(buttons);

    connect(m_revise, &QRadioButton::clicked, this, &TfrmItemRevision::rdoRevisionClick);
    connect(m_swap, &QRadioButton::clicked, this, &TfrmItemRevision::rdoMoveClick);
    // activated fires only on a user's choice, not on the setCurrentIndex(-1) in fill, so
    // refilling a box does not start the partner narrowing again.
    connect(m_item1, &QComboBox::activated, this, &TfrmItemRevision::cboItem01Change);
    connect(m_referenceButton, &QPushButton::clicked, this, &TfrmItemRevision::btnItemReferenceClick);
    connect(ok, &QPushButton::clicked, this, &TfrmItemRevision::BtnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate: the item choice in both lists, revise mode.
    m_all = RevisionItemChoices(session.names());
    // setChecked does not emit clicked, so rdoRevisionClick is called directly to fill both lists
    // and show the revise-mode widgets.
    m_revise->setChecked(true);
    rdoRevisionClick();
}

void TfrmItemRevision::fill(QComboBox *box, const std::vector<RevisionChoice> &choices)
{
    box->clear();
    for (const RevisionChoice &c : choices)
        box->addItem(c.caption, c.item);
    // Index -1 leaves the box empty, so chosen() yields nothing until the user picks an item.
    box->setCurrentIndex(-1);
}

std::optional<RevisionChoice> TfrmItemRevision::chosen(QComboBox *box) const
{
    if (box->currentIndex() < 0)
        return std::nullopt;
    // The choice is rebuilt from the shown caption and the item number kept as the entry's user
    // data.
    return RevisionChoice{box->currentText(), box->currentData().toInt()};
}

void TfrmItemRevision::showMode(bool swap)
{
    // Both boxes are refilled, so any item chosen in the other mode is dropped when the mode
    // changes.
    fill(m_item1, m_all);
    fill(m_item2, m_all);
    m_joint->setText(swap ? u"と"_s : u"を"_s);
    m_tail->setText(swap ? u"を入換え"_s : u"に修正"_s);
    m_item2->setVisible(swap);
    m_value->setVisible(!swap);
    m_referenceButton->setVisible(!swap);
    m_note->setVisible(!swap);
}

void TfrmItemRevision::rdoRevisionClick() { showMode(false); }

void TfrmItemRevision::rdoMoveClick() { showMode(true); }

void TfrmItemRevision::cboItem01Change()
{
    // In revise mode the second box is hidden and keeps the full list.
    if (!m_swap->isChecked())
        return;
    const std::optional<RevisionChoice> first = chosen(m_item1);
    if (first)
        fill(m_item2, SwapPartnerChoices(m_all, *first));
}

void TfrmItemRevision::btnItemReferenceClick()
{
    const std::optional<RevisionChoice> first = chosen(m_item1);
    // An unset first item or a heading opens no pick list; neither does a dialog built without a
    // reference callback.
    if (!first || first->isHeading() || !m_reference)
        return;
    m_reference(first->item, m_value);
}

void TfrmItemRevision::BtnOKClick()
{
    RevisionRequest r;
    r.swap = m_swap->isChecked();
    r.first = chosen(m_item1);
    // In revise mode `second` stays unset; the value field's text is passed in both modes, even
    // while that field is hidden.
    if (r.swap)
        r.second = chosen(m_item2);
    r.value = m_value->text();
    // Without a selected-rows callback an empty row list is passed on.
    if (ReviseRows(m_session, r, m_selected ? m_selected() : RowList{})) {
        m_revised = true;
        emit rowsRevised();
    }
    // The dialog is raised and activated again after every OK, whether or not rows were revised.
    activateWindow();
    raise();
}

bool TfrmItemRevision::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_value && event->type() == QEvent::KeyPress) {
        const std::optional<RevisionChoice> first = chosen(m_item1);
        // The rule follows the first item chosen at the moment of typing, so text typed before
        // switching items stays in the field.
        if (first && RevisionTakesDigitsOnly(first->item)) {
            auto *k = static_cast<QKeyEvent *>(event);
            // Only the ASCII digits 0 to 9 count as digits; a full-width digit arrives as one
            // character of text and is refused.
            const bool digit = k->text().size() == 1 && k->text()[0] >= u'0' && k->text()[0] <= u'9';
            const bool allowed = digit || k->key() == Qt::Key_Backspace || k->matches(QKeySequence::Paste)
                || k->matches(QKeySequence::Copy);
            // Moving the cursor and leaving the field (Tab, Enter for OK)
            // are no input and stay possible.
            const bool navigation = (k->text().isEmpty() && k->key() != Qt::Key_Backspace
                                     && !(k->modifiers() & Qt::ControlModifier))
                || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab || k->key() == Qt::Key_Return
                || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape;
            // Returning true swallows the event, so the field never receives the character; the
            // beep tells the user.
            if (!allowed && !navigation) {
                ErrorBeep();
                return true;
            }
        }
    } else if (watched == m_value && event->type() == QEvent::InputMethod) {
        // Text typed through the input method (full-width digits, kana)
        // arrives here, not as key presses: the same digits-only rule.
        const std::optional<RevisionChoice> first = chosen(m_item1);
        if (first && RevisionTakesDigitsOnly(first->item)) {
            const QString commit = static_cast<QInputMethodEvent *>(event)->commitString();
            // An empty commit string, as during composing, passes because all_of is true on an
            // empty range; only committed text is checked.
            const bool digits = std::all_of(commit.begin(), commit.end(),
                                            [](QChar c) { return c >= u'0' && c <= u'9'; });
            if (!digits) {
                ErrorBeep();
                return true;
            }
        }
    }
    // Events of other widgets, and accepted ones, go on to the base filter.
    return QDialog::eventFilter(watched, event);
}

} // namespace korvel

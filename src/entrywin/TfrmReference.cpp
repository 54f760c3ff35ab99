/*
 * Shows a modal pick list of one item's values and puts the chosen value where the caller wants
 * it. ReferenceSelect fills a ReferenceIndex query, restores the dialog's stored size, hands the
 * lines to the dialog and runs it. After the dialog closes, it saves the size and writes the
 * choice to the target edit box or to the memo. Inside the dialog, LinesModel holds the lines on
 * show and m_initial keeps the first list. Typing in the find box or the list asks m_index for
 * matching lines. OK, Enter or a double click records the current line and closes the dialog.
 */
#include "TfrmReference.h"
#include "OkCancelRow.h"

#include "FolderSession.h"
#include "Prompts.h"
#include "Settings.h"

#include <QAbstractListModel>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

namespace korvel {

namespace {
const QString kNoData = QStringLiteral("参照できるデータがありません");
}

// A plain list over the lines: a collection of 100,000 rows can give tens
// of thousands of lines, which a view over a model shows without making an
// item object for each.
class TfrmReference::LinesModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // Replacing the lines between beginResetModel and endResetModel makes the view drop its cached
    // row count and selection, so it never reads past the new vector.
    void setLines(ReferenceLines lines)
    {
        beginResetModel();
        m_lines = std::move(lines);
        endResetModel();
    }
    const ReferenceLines &lines() const { return m_lines; }
    // A flat list: a valid parent has no children, so only the root reports rows.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(m_lines.size())) return {};
        // The tooltip repeats the text so that a line cut off by ElideRight can still be read in
        // full.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return m_lines[size_t(index.row())].text;
        return {};
    }

private:
    ReferenceLines m_lines;
};

// The index is held by reference and must outlive the dialog; the lines arrive later through
// setLines.
TfrmReference::TfrmReference(ReferenceIndex &index, int item, QWidget *parent)
    : QDialog(parent), m_index(index), m_item(item)
{
    setObjectName(QStringLiteral("frmReference"));
    resize(kDefaultWidth, kDefaultHeight);

    auto *layout = new QVBoxLayout(this);
    auto *findRow = new QHBoxLayout;
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("txtFind"));
    auto *findButton = new QPushButton(QStringLiteral("検索"), this);
    findButton->setObjectName(QStringLiteral("BtnFind"));
    // Keeps the find button from becoming the dialog's default button when it has the focus, so
    // Enter stays with eventFilter.
    findButton->setAutoDefault(false);
    // The find box takes the width; the button stays at its right.
    findRow->addWidget(m_find, 1);
    findRow->addWidget(findButton);
    layout->addLayout(findRow);

    m_model = new LinesModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("ListBoxReference"));
    m_list->setModel(m_model);
    // Uniform sizes let the view skip measuring each of tens of thousands of rows.
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setTextElideMode(Qt::ElideRight);
    layout->addWidget(m_list, 1);

    // Enter is handled where it is typed (find box, list), never by a
    // default button that would close the dialog from the find box.
    const OkCancelRow buttons = addOkCancelRow(this, layout, "btnOK", "btnCancel");

    connect(findButton, &QPushButton::clicked, this, &TfrmReference::BtnFindClick);
    // Narrows on every edit; an emptied box shows m_initial again without querying the index.
    connect(m_find, &QLineEdit::textEdited, this, [this](const QString &text) {
        showLines(text.isEmpty() ? m_initial : m_index.find(m_item, text));
    });
    connect(buttons.ok, &QPushButton::clicked, this, &TfrmReference::btnOKClick);
    // A double click chooses through the same path as OK, so the rules in btnOKClick apply to
    // both.
    connect(m_list, &QListView::doubleClicked, this, &TfrmReference::btnOKClick);
    // Key presses in both widgets pass through eventFilter before the widgets handle them.
    m_find->installEventFilter(this);
    m_list->installEventFilter(this);
}

void TfrmReference::setLines(const ReferenceLines &lines)
{
    // Kept so that clearing the find box brings this list back without a new query.
    m_initial = lines;
    showLines(lines);
    // The list starts with the focus: Enter takes the first line at once,
    // typing narrows through the find box.
    m_list->setFocus();
}

void TfrmReference::showLines(const ReferenceLines &lines)
{
    m_model->setLines(lines);
    // The first line becomes current so that Enter chooses it at once; an empty result leaves no
    // current line, so OK then chooses nothing.
    if (!lines.empty()) m_list->setCurrentIndex(m_model->index(0));
}

int TfrmReference::lineCount() const { return m_model->rowCount(); }
QString TfrmReference::lineText(int i) const { return m_model->lines().at(size_t(i)).text; }
int TfrmReference::lineRow(int i) const { return m_model->lines().at(size_t(i)).row; }

void TfrmReference::BtnFindClick()
{
    const QString text = m_find->text();
    // An empty find would leave nothing to choose from: show the first list.
    showLines(text.isEmpty() ? m_initial : m_index.find(m_item, text));
}

// A line counts only when it is both current and selected, and an empty text is never taken. In
// those cases m_chosenRow stays -1, and accept() still closes the dialog, which ReferenceSelect
// treats as no choice.
void TfrmReference::btnOKClick()
{
    const QModelIndex current = m_list->currentIndex();
    if (current.isValid() && m_list->selectionModel()->isSelected(current)) {
        const ReferenceLine &line = m_model->lines().at(size_t(current.row()));
        if (!line.text.isEmpty()) {
            m_chosenText = line.text;
            m_chosenRow = line.row;
        }
    }
    accept();
}

bool TfrmReference::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are looked at; other events go to the base class unchanged.
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == m_find) {
        if (enter) {
            BtnFindClick();
            // Focus moves to the list so that a second Enter chooses the first found line.
            m_list->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_PageDown) {
            m_list->setFocus();
            // The key press is not consumed here; only the focus changes.
            return QDialog::eventFilter(watched, event);
        }
    } else if (watched == m_list) {
        if (enter) {
            btnOKClick();
            return true;
        }
        // Typing in the list narrows it through the find box.
        const QString text = key->text();
        // Shift is allowed, so capitals and symbols pass; Ctrl and Alt shortcuts and keys without
        // printable text, such as the arrows, still reach the list.
        if (!text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            m_find->setFocus();
            // The character goes in at the find box's cursor; later keys go to the find box
            // itself, since it now has the focus.
            m_find->insert(text);
            // The query uses the whole find text, not just the typed character.
            showLines(m_index.find(m_item, m_find->text()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

ReferenceSource referenceSource(const FolderSession &session, ReferenceIndex *index)
{
    ReferenceSource s;
    // The source points into the session's rows, so it is valid only while those rows live.
    s.rows = &session.rows();
    s.index = index;
    s.dataDir = session.dataDir();
    s.programIni = session.programIni();
    s.singleVolumeMarker = session.names().singleVolumeMarker();
    return s;
}

namespace {

// Appends the chosen line to the other-authors memo on a line of its own.
void appendToMemo(QWidget *memo, const QString &line)
{
    // A newline is added first when the memo's text does not already end with one, so each choice
    // gets its own line. For example, "Smith" followed by a choice of "Jones" gives
    // "Smith\nJones\n". The insert parameter lets the same logic serve both widget types.
    auto append = [&](const QString &current, auto insert) {
        QString text;
        if (!current.isEmpty() && !current.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
        text += line + QLatin1Char('\n');
        insert(text);
    };
    // A memo that is neither widget type is left unchanged.
    if (auto *plain = qobject_cast<QPlainTextEdit *>(memo)) {
        append(plain->toPlainText(), [plain](const QString &t) {
            // Moving to the end means the text goes after the existing lines, wherever the user's
            // cursor was.
            plain->moveCursor(QTextCursor::End);
            plain->insertPlainText(t);
        });
    } else if (auto *rich = qobject_cast<QTextEdit *>(memo)) {
        append(rich->toPlainText(), [rich](const QString &t) {
            rich->moveCursor(QTextCursor::End);
            rich->insertPlainText(t);
        });
    }
}

} // namespace

int ReferenceSelect(QWidget *parent, Prompts &prompts, const ReferenceSource &source, QLineEdit *target,
                    QWidget *otherAuthorMemo, const QString &caption, int item, int narrowItem,
                    const QString &narrowText)
{
    const bool sorted = readReferenceSort(source.dataDir);
    // With no rows the dialog never opens and the caller gets -1.
    if (!source.rows || source.rows->empty()) {
        prompts.information(kNoData);
        return -1;
    }
    ReferenceIndex scratch(source.rows, source.singleVolumeMarker);
    // The caller's index is used when one is given; if it was built over another rows object, it
    // is pointed at these rows before the query.
    ReferenceIndex &index = source.index ? *source.index : scratch;
    if (index.rows() != source.rows) index.setRows(source.rows);

    ReferenceQuery q;
    q.item = item;
    q.narrowItem = narrowItem;
    q.narrowText = narrowText;
    q.sorted = sorted;
    q.singleVolumeMarker = source.singleVolumeMarker;
    // The fill is empty when no row has a value for the item, or none matches the narrowing text.
    const ReferenceLines lines = index.fill(q);
    if (lines.empty()) {
        prompts.information(kNoData);
        return -1;
    }

    // Each target keeps its own stored size under its object name; the memo always uses
    // "txtOtherAuthor".
    const QString sizeKey = target ? target->objectName() : QStringLiteral("txtOtherAuthor");
    TfrmReference dialog(index, item, parent);
    int width = TfrmReference::kDefaultWidth, height = TfrmReference::kDefaultHeight;
    // Without a settings file the designed size is used, and nothing is saved afterwards.
    if (!source.programIni.isEmpty()) readRePosition(source.programIni, sizeKey, &width, &height);
    // A stored size too small to use (a damaged file) gives the designed one.
    if (width < 120 || height < 120) {
        width = TfrmReference::kDefaultWidth;
        height = TfrmReference::kDefaultHeight;
    }
    dialog.resize(width, height);
    dialog.setWindowTitle(caption);
    dialog.setLines(lines);
    dialog.exec();
    // The size is saved whether the dialog ended with a choice or was cancelled.
    if (!source.programIni.isEmpty())
        writeRePosition(source.programIni, sizeKey, dialog.width(), dialog.height());

    if (dialog.chosenRow() < 0) return -1;
    if (target) {
        target->setText(dialog.chosenText());
        // Only a choice that went to an edit box returns its row; a choice that went to the memo
        // returns -1, like no choice.
        return dialog.chosenRow();
    }
    if (otherAuthorMemo) appendToMemo(otherAuthorMemo, dialog.chosenText());
    return -1;
}

} // namespace korvel

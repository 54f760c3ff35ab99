// Collection and settings texts are shown as typed, never as markup: the
// label for such texts (cut with "…" when it has to shrink, the whole text
// in a tooltip while cut) and the message boxes.
#include "ElidedLabel.h"
#include "MessageBoxPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

using namespace korvel;

namespace {
// What a tooltip shows for `tip` (tooltips guess rich text).
QString shownToolTip(const QString &tip)
{
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}
} // namespace

class TestPlainText : public QObject {
    Q_OBJECT
private slots:
    void markupShowsAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("bold") << QStringLiteral("<b>太字</b>");
        QTest::newRow("image") << QStringLiteral("<img src=/etc/passwd>");
        QTest::newRow("entity and amp") << QStringLiteral("A &amp; B & C");
        QTest::newRow("plain") << QStringLiteral("【本棚】/home/user/data/");
    }
    void markupShowsAsTyped()
    {
        QFETCH(QString, text);
        ElidedLabel label(text);
        label.resize(label.sizeHint());
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QCOMPARE(label.displayText(), text);
        QVERIFY(!label.isElided());
        QVERIFY(label.toolTip().isEmpty());

        // Narrow: cut with "…", the whole text (literally) in the tooltip.
        label.resize(label.fontMetrics().horizontalAdvance(text) / 2, label.height());
        QVERIFY(label.isElided());
        QVERIFY(label.displayText().endsWith(QStringLiteral("…")));
        QCOMPARE(shownToolTip(label.toolTip()), text);
        QCOMPARE(shownToolTip(plainToolTip(text)), text);
    }

    void shrinksInALayout()
    {
        QWidget box;
        auto *layout = new QHBoxLayout(&box);
        auto *label = new ElidedLabel(QStringLiteral("グループ件数 ： 30795件　【とても長いタイトルの本】"), &box);
        layout->addWidget(label);
        QVERIFY(label->minimumSizeHint().width() < label->sizeHint().width() / 4);
        box.resize(80, 40);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(label->width() <= 80);
        QVERIFY(label->isElided());
        // Widening again shows the whole text and drops the tooltip.
        box.resize(label->sizeHint().width() + 40, 40);
        layout->activate();
        QVERIFY(!label->isElided());
        QVERIFY(label->toolTip().isEmpty());
        // A stored line break does not open a second line.
        label->setText(QStringLiteral("一\r\n二"));
        QCOMPARE(label->displayText(), QStringLiteral("一 二"));
    }

    // A message naming a folder or title: the box shows the text literally.
    void messageBoxesShowMarkupAsTyped()
    {
        const QString text = QStringLiteral("「<b>本</b><img src=/etc/passwd>」とグループ化します。よろしいですか？");
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            format = box->textFormat();
            shown = box->text();
            box->button(QMessageBox::No)->click();
        });
        MessageBoxPrompts prompts;
        QVERIFY(!prompts.confirmYesNo(text));
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(shown, text);
    }
};

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"

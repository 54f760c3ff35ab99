#pragma once
// What the barcodes read from one picture mean for the collection, and how
// readings of successive camera frames become book codes. Pure QtCore: no
// decoder, no camera, safe on any thread.
//
// A Japanese book carries its ISBN (EAN-13, 978/979) and below it a second
// EAN-13 starting with 192 (class code and price). Both together are stored
// as one 26-digit code: the ISBN-13 followed by the second code.
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QSet>
#include <QString>
#include <QStringList>

namespace korvel::scan {

// One EAN-13 symbol found in a picture, in the picture's pixels.
struct Symbol {
    QString text;
    QPolygonF outline;
};

enum class CodeKind { None, Book, Second };
// Book: a code the program's code check accepts (ISBN or JAN), never one
// starting with 192. Second: 192 with a correct EAN-13 check digit.
CodeKind classify(const QString &digits);
// An ISBN-13 (978/979): a book code that waits for its second code.
bool isIsbn13(const QString &code);

// The books of one picture: each book code with the second code printed
// beside it (empty when none), plus second codes that belong to no book.
struct FrameBooks {
    struct Book {
        QString code, second;
        QPolygonF outline; // the book code's (and second code's) symbols
        QString joined() const { return second.isEmpty() ? code : code + second; }
    };
    QList<Book> books;       // top to bottom, then left to right
    QStringList loneSeconds;
    bool isEmpty() const { return books.isEmpty() && loneSeconds.isEmpty(); }
};
// Pairs the symbols of one picture: a second code goes to the nearest ISBN
// within a few barcode widths; symbols the code check refuses are dropped.
FrameBooks pairSymbols(const QList<Symbol> &symbols);

// Turns the readings of successive frames into book codes. Times are in
// milliseconds of any steady clock; the caller passes them so that the
// rules run the same in tests and on the camera.
class CodeAssembler {
public:
    // How long an ISBN seen alone waits for its second code.
    static constexpr qint64 kSecondCodeWaitMs = 1000;

    // The codes taken from this frame: a book with its second code at once
    // (26 digits), a JAN of another article at once, an ISBN only once its
    // wait is over (see poll). A second code seen alone pairs with the ISBN
    // of the frame directly before it when that frame showed that ISBN only.
    QStringList addFrame(const FrameBooks &frame, qint64 nowMs);
    // ISBNs whose wait ended by `nowMs`, taken alone.
    QStringList poll(qint64 nowMs);
    // The end of the pictures (last photo, end of a video): waiting ISBNs
    // are taken alone at once.
    QStringList finish();
    // Forgets the last taken book, so the same book is taken again.
    void resetLastBook() { m_lastBook.clear(); }
    bool waiting() const { return !m_pending.isEmpty(); }

private:
    void take(const QString &code, QStringList &out);
    struct Pending { QString isbn; qint64 since; };
    QList<Pending> m_pending;
    QStringList m_prevFrameIsbns;
    QString m_lastBook; // identity of the book taken last: taken once in a row
};

} // namespace korvel::scan

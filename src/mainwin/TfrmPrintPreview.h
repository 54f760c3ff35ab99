#pragma once
// "印刷プレビュー": the search list as fixed-pitch text on landscape pages,
// with font, size, zoom, printer choice and printing. The text and its page
// layout come from mainlogic/PrintText; this window measures the font,
// draws the pages and drives the printer.
#include "PrintText.h"
#include "Prompts.h"

#include <QDialog>
#include <QFont>
#include <QImage>

class QComboBox;
class QLabel;
class QPainter;
class QPrinter;
class QPushButton;
class QScrollArea;
class QWidget;

namespace korvel {

class TfrmPrintPreview : public QDialog {
    Q_OBJECT
public:
    // `printer` belongs to the caller and keeps the orientation and the
    // printer chosen here after the window closes.
    TfrmPrintPreview(PrintText text, QPrinter &printer, Prompts &prompts, QWidget *parent = nullptr);

    // The fixed-pitch families that can show Japanese, sorted.
    static QStringList fixedPitchJapaneseFamilies();

    const PrintText &printText() const { return m_text; }
    int currentPage() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    int zoom() const { return m_zoom; }
    QSize pageSize() const { return m_pageSize; } // pixels at 100 %
    const QImage &pageImage() const { return m_image; }
    const PrintLayout &layout() const { return m_layout; }
    // Tests draw at a fixed resolution; the screen's otherwise.
    void setScreenDpi(int dpi);

    // Handlers, named after their controls.
    void CboFontChange() { DrawPage(); }
    void CboFontSizeChange() { DrawPage(); }
    void BtnPrintSettingClick();
    void BtnPageTopClick();
    void BtnPageUPClick();
    void BtnPageDounClick();
    void BtnPageEndClick();
    void BtnLClick();
    void BtnSClick();
    void BtnPrintClick();
    // Lays out and draws the current page at 100 %.
    bool DrawPage();
    // Prints every page to `printer` as the preview shows them; false when
    // the printer could not be opened or refused a page.
    bool printTo(QPrinter &printer);

private:
    void SizePage();
    void showZoom();
    bool currentFont(QFont *font, int *lineHeight) const;
    void drawRows(QPainter &p, const PrintPage &page, const QFont &font, double cell, int lineHeight) const;
    void goTo(int page);

    PrintText m_text;
    QPrinter &m_printer;
    Prompts &m_prompts;
    int m_dpi = 96;
    int m_page = 1;
    int m_pageCount = 1;
    int m_zoom = 100;
    QSize m_pageSize;
    QImage m_image;
    PrintLayout m_layout;
    double m_cell = 0;

    QComboBox *m_font = nullptr;
    QComboBox *m_size = nullptr;
    QLabel *m_pageLabel = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QLabel *m_imageLabel = nullptr;
    QWidget *m_panel = nullptr;
    QScrollArea *m_scroll = nullptr;
};

} // namespace korvel

#pragma once
// "印刷プレビュー": the search list as fixed-pitch text on landscape pages,
// with font, size, layout options, zoom, printer choice and printing. The
// text comes from mainlogic/PrintText, the pages from printpages/PrintPages
// (which korvelctl prints with too); this window shows them and drives the
// printer.
#include "PrintPages.h"
#include "PrintText.h"
#include "Prompts.h"

#include <QDialog>
#include <QImage>

class QCheckBox;
class QComboBox;
class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QWidget;

namespace korvel {

class TfrmPrintPreview : public QDialog {
    Q_OBJECT
public:
    // `printer` belongs to the caller and keeps the orientation and the
    // printer chosen here after the window closes. The print settings are
    // read from and stored in `programIni` (none when empty).
    TfrmPrintPreview(PrintText text, QPrinter &printer, Prompts &prompts, QWidget *parent = nullptr,
                     const QString &programIni = {});

    // The fixed-pitch families that can show Japanese, sorted.
    static QStringList fixedPitchJapaneseFamilies() { return korvel::fixedPitchJapaneseFamilies(); }

    const PrintText &printText() const { return m_text; }
    int currentPage() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    int zoom() const { return m_zoom; }
    QSize pageSize() const { return m_pages.pageSize(); } // pixels at 100 %
    const QImage &pageImage() const { return m_image; }
    const PrintLayout &layout() const { return m_pages.layout(); }
    const PrintPages &pages() const { return m_pages; }
    // The settings as the window has them now (what closing stores).
    PrintSettings settings() const;
    // Tests draw at a fixed resolution; the screen's otherwise.
    void setScreenDpi(int dpi);

    // Handlers, named after their controls. The font and its size apply
    // when their editing ends (a choice from the list, Enter, leaving the
    // field), not at every key.
    void CboFontChange();
    void CboFontSizeChange();
    void SpinColumnSpaceChange();
    void ChkKeepTogetherClick();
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

    void done(int result) override;

private:
    void SizePage();
    void showZoom();
    bool layOut();
    void showPage();
    // Lays out again and shows the page that holds the line the user was
    // reading, at the same place in the view.
    void redrawKeepingPlace();
    void goTo(int page);
    PrintPageSetup pageSetup() const;

    PrintText m_base; // as built, without gaps
    PrintText m_text;
    QPrinter &m_printer;
    Prompts &m_prompts;
    QString m_programIni;
    PrintSettings m_stored;
    bool m_paperChosen = false;
    QString m_fontName;
    int m_fontSize = 9;
    int m_dpi = 96;
    int m_page = 1;
    int m_pageCount = 1;
    int m_zoom = 100;
    QImage m_image;
    PrintPages m_pages;

    QComboBox *m_font = nullptr;
    QComboBox *m_size = nullptr;
    QSpinBox *m_gap = nullptr;
    QCheckBox *m_keep = nullptr;
    QLabel *m_pageLabel = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QLabel *m_imageLabel = nullptr;
    QWidget *m_panel = nullptr;
    QScrollArea *m_scroll = nullptr;
};

} // namespace korvel

#pragma once
// "色の設定": the background of the lists and the tree, the two line
// colours and the colour of selected lines of a view without the focus.
#include "ColorValue.h"
#include "Settings.h"
#include <QColor>
#include <QDialog>
#include <functional>

class QLabel;

namespace korvel {

class TfrmColor : public QDialog {
    Q_OBJECT
public:
    // `fontColor` is the lists' text colour, shown on the swatches.
    TfrmColor(const ListColors &colors, const QColor &fontColor, QWidget *parent = nullptr);

    ListColors colors() const { return m_colors; }
    // The colour chooser of the "色設定" buttons (the platform dialog by
    // default); an invalid colour means the choice was cancelled.
    void setColorPicker(std::function<QColor(const QColor &, QWidget *)> pick) { m_pick = std::move(pick); }

private:
    enum Swatch { Background, Even, Odd, Select };
    quint32 &value(Swatch s);
    void showSwatch(Swatch s);

    ListColors m_colors;
    QColor m_font;
    QLabel *m_swatch[4] = {};
    std::function<QColor(const QColor &, QWidget *)> m_pick;
};

} // namespace korvel

#pragma once
// Readings captured from the input method: input methods on this platform
// hand over no reading with a commit, so the reading is the composition's
// last pre-edit text that was kana, kept until the commit.
#include <QString>

namespace korvel {

// True when the text is non-empty and holds only hiragana, katakana (full or
// half width) and the prolonged sound mark.
bool isKanaText(QStringView text);
// Hiragana to katakana, then full width to half width (ICU transliterators
// "Hiragana-Katakana" and "Fullwidth-Halfwidth"): "ほんだ" gives "ﾎﾝﾀﾞ".
QString halfWidthKatakana(const QString &kana);

// Follows one edit box's compositions.
class ReadingCapture {
public:
    // A pre-edit text: remembered when it is kana.
    void preedit(const QString &text);
    // A commit: the reading of the finished composition in half-width
    // katakana (empty when no kana pre-edit was seen); the capture restarts.
    QString commit(const QString &committed);
    void reset() { m_lastKana.clear(); }

private:
    QString m_lastKana;
};

} // namespace korvel

/*
 * Finds the reading of an input-method composition and gives it as half-width katakana. Two ICU
 * transliterators are created once and shared by all calls. ReadingCapture keeps the last kana
 * pre-edit until the commit, then converts it and starts over.
 */
#include "EntryKana.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <memory>
#include <mutex>

namespace korvel {

bool isKanaText(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool kana = (u >= 0x3041 && u <= 0x309F)     // hiragana, voicing marks
                          || (u >= 0x30A0 && u <= 0x30FF)  // katakana, prolonged sound mark
                          || (u >= 0xFF65 && u <= 0xFF9F); // half-width katakana
        if (!kana)
            return false;
    }
    return true;
}

namespace {

struct Transliterators {
    std::unique_ptr<icu::Transliterator> toKatakana, toHalfWidth;
};

const Transliterators &transliterators()
{
    static Transliterators t;
    static std::once_flag once;
    // Each ICU call does nothing if its status already shows an error, so the status is reset
    // before the second creation. A creation that fails leaves its pointer null.
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        t.toKatakana.reset(icu::Transliterator::createInstance("Hiragana-Katakana", UTRANS_FORWARD, status));
        status = U_ZERO_ERROR;
        t.toHalfWidth.reset(icu::Transliterator::createInstance("Fullwidth-Halfwidth", UTRANS_FORWARD, status));
    });
    return t;
}

} // namespace

QString halfWidthKatakana(const QString &kana)
{
    icu::UnicodeString s(reinterpret_cast<const UChar *>(kana.utf16()), int32_t(kana.size()));
    const Transliterators &t = transliterators();
    // A missing transliterator skips its step, so the text passes on only partly converted.
    if (t.toKatakana)
        t.toKatakana->transliterate(s);
    if (t.toHalfWidth)
        t.toHalfWidth->transliterate(s);
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

void ReadingCapture::preedit(const QString &text)
{
    if (isKanaText(text))
        m_lastKana = text;
}

QString ReadingCapture::commit(const QString &committed)
{
    QString reading;
    // A reading is given only when the commit has text and a kana pre-edit was seen. The stored
    // kana is cleared in every case.
    if (!committed.isEmpty() && !m_lastKana.isEmpty())
        reading = halfWidthKatakana(m_lastKana);
    m_lastKana.clear();
    return reading;
}

} // namespace korvel

// korvelctl code TEXT...: the three book-code checks of every argument, one
// line each, tab-separated in the order ISBN, JAN, ASIN; an invalid code
// leaves its column empty.
#include "BookCode.h"
#include "Commands.h"

namespace korvel::cli {

int cmdCode(const QStringList &args)
{
    if (args.isEmpty()) {
        err(QStringLiteral("使い方: korvelctl code TEXT ..."));
        return ExitUsage;
    }
    for (const QString &code : args)
        out(korvel::ISBNCD(code) + u'\t' + korvel::JANCD(code) + u'\t' + korvel::ASINCD(code) + u'\n');
    return 0;
}

} // namespace korvel::cli

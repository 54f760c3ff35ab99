#pragma once
// The command of a start: "/i" codes (bulk registration) or "/f" with
// "isbn=" codes (ISBN search), and the record a later start hands to the
// running copy. No widgets.
#include <QByteArray>
#include <QString>
#include <optional>

namespace korvel {

struct HandOver {
    QString programPath;
    QString param1;
    QString param2;
    bool operator==(const HandOver &) const = default;
};

// The record keeps the Windows layout: tag 326503, then 710 bytes of three
// zero-terminated UTF-16LE texts (program path 255 units at byte 0, the
// parameters 50 units each at bytes 510 and 610). Each text is cut to fit
// its field with its terminator, never inside a surrogate pair.
inline constexpr quint32 kHandOverTag = 326503;
inline constexpr int kHandOverBytes = 710;
QByteArray encodeHandOver(const HandOver &h);
std::optional<HandOver> decodeHandOver(const QByteArray &bytes);

struct StartCommand {
    enum Kind { None, BulkRegistration, IsbnSearch };
    Kind kind = None;
    QString codes;   // the text for the code box ("isbn=" removed for a search)
    bool operator==(const StartCommand &) const = default;
};
// Parameter 1 is compared without regard to case; "/f" needs "isbn=" in
// parameter 2; anything else is no command.
StartCommand parseStartCommand(const QString &param1, const QString &param2);

} // namespace korvel

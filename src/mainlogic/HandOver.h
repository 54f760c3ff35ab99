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

// A parameter cut to its 50-unit field would lose codes ("/i" with a list
// of codes holds far more). Such a hand-over is sent with the tag 326504:
// the record as above, then the byte count (uint32 LE) of what follows, the
// unit counts (uint32 LE) of parameters 1 and 2 and their UTF-16LE units.
inline constexpr quint32 kHandOverLongTag = 326504;
// The record, with the long form when a parameter does not fit its field.
QByteArray encodeHandOverFull(const HandOver &h);
// The number of bytes the hand-over starting `bytes` takes: -1 while that
// is not known yet (fewer bytes than the record and its count), 0 when the
// tag is neither form.
qsizetype handOverFrameSize(const QByteArray &bytes);
// Decodes a whole frame of either form (`bytes` exactly handOverFrameSize).
std::optional<HandOver> decodeHandOverFull(const QByteArray &bytes);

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

// The plug-in's row record, the reading of a GetItems answer into it and the
// row line written to the host's result file.
#pragma once

#include "PluginSupport.h"
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace bibfetch {

// The 66 text fields of the plug-in's row, in the order of the collection's
// items (no count, no user category).
enum Field : int {
    ISBN, Title, TitleKana, SubTitle, Volume, Author1, Author1Kana, Author2, Author2Kana, OtherAuthor,
    KindCD, Kind, Publication, Labels, Series, Size, Link, BaseNote1, BaseNote2,
    Purachase, Price, Tax1, PurchasePrice, Tax2, FirstY, FirstM, FirstD, Edition, EditionY, EditionM,
    EditionD, ScheduleY, ScheduleM, ScheduleD, Page, Memo,
    FrontCover, DetailsNote1, DetailsNote2,
    Cavinet, LendCavinet, LendY, LendM, LendD, Read, ReadStartY, ReadStartM, ReadStartD, ReadEndY,
    ReadEndM, ReadEndD, Date1Y, Date1M, Date1D, Date2Y, Date2M, Date2D, Date3Y, Date3M, Date3D, Date4Y,
    Date4M, Date4D, OtherNote1, OtherNote2, OtherNote3,
    FieldCount
};
static_assert(FieldCount == 66);

struct LookupRecord {
    int BRNO = 0; // not used
    std::array<std::string, FieldCount> fields;

    std::string &operator[](Field f) { return fields[f]; }
    const std::string &operator[](Field f) const { return fields[f]; }
    void Clear()
    {
        for (std::string &field : fields)
            field.clear();
    }
};

// A text field taken from an answer is cut to this many bytes, so a hostile or
// broken answer cannot blow up the collection line.
inline constexpr std::size_t kMaxFieldBytes = 4096;

// Reads the item itemId from a GetItems answer (UTF-8, byte-order mark
// allowed) into record. False, with the reason, when the answer is not JSON,
// reports errors for the item, or does not hold it: such an answer gives no row.
bool ParseGetItemsAnswer(std::string_view answer, const std::string &itemId, LookupRecord &record,
                         std::string &reason);
// The same for the response file; false when it is missing or empty.
bool ParseGetItemsResponse(const std::string &responseFile, const std::string &itemId,
                           LookupRecord &record, std::string &reason);

// The error codes ("Errors"[].Code) of an answer, in order; none for an
// answer that is not JSON.
std::vector<std::string> AnswerErrorCodes(std::string_view answer);

// One row of the collection line format: 71 comma-separated fields, UTF-8.
std::string FormatResultLine(const LookupRecord &record);
// Field encoding of the line format for one field.
std::string EncodeLineField(std::string_view value);

// Full-width letters, digits, punctuation and katakana to their half-width
// forms (voiced katakana become base + sound mark); everything else stays.
using korvel_plugin::ToHalfWidth;

} // namespace bibfetch

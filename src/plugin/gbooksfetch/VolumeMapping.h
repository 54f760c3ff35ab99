#pragma once
// What gbooksfetch makes of a Google Books "volumes" answer: the volume that
// belongs to the asked code and its row. No network here, so all of it can be
// fed with recorded answers.
#include "BookCode.h"
#include "PluginSupport.h"
#include "ResultLine.h"

#include <array>
#include <string>
#include <string_view>

namespace gbooksfetch {

enum class AnswerStatus { Found, NotFound, Malformed };

struct VolumeAnswer {
    AnswerStatus status = AnswerStatus::Malformed;
    ResultFields fields; // when Found: the book's data (no code, no defaults yet)
};

// Reads a volumes answer ({"totalItems": n, "items": [...]}). Of several
// volumes the one whose industry identifiers hold the code's ISBN-13 or
// ISBN-10 is taken, else the first one with a title.
VolumeAnswer ReadVolumesAnswer(std::string_view json, const BookCode &code);

// A publishedDate ("2008", "2008-11", "2008-11-05") as the stored year,
// month and day: a missing month or day is "**"; text without a four-digit
// year gives three empty parts; a day the month does not have is dropped.
std::array<std::string, 3> FirstEditionDate(std::string_view publishedDate);

// The cover link of an imageLinks.thumbnail: http becomes https.
std::string CoverLink(std::string_view thumbnail);

// The ISBN item, and the C-code and price of a second barcode (each only
// into an empty item).
void ApplyBookCode(ResultFields &row, const BookCode &code);

// Section Entry of the program folder's "Setting.ini", or these defaults.
using korvel_plugin::EntryDefaults;
// Purchase state, both taxes and read state, each only into an empty item.
void ApplyEntryDefaults(ResultFields &row, const EntryDefaults &defaults);

} // namespace gbooksfetch

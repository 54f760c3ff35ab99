#pragma once
// The classification-code decoder and its tables.
//
// `KindCDSet` turns a classification code ("0193") into the audience, form
// and content names of the data folder's Code0.ini - Code2.ini, falling
// back to the built-in names. The files are read afresh at every call and a
// key is looked up as the characters stand ("04" is not "4").
// `ensureKindCodeTables` writes the three files from the built-in names when
// Code0.ini is missing and never overwrites them. QtCore only.
#include <QString>

namespace korvel {

class ItemNames;

struct KindCodeNames {
    QString audience; // character 1
    QString content;  // characters 3 to the end
    QString form;     // character 2
    bool operator==(const KindCodeNames &) const = default;
};

// The decoder. A code shorter than a part gives that part its default for
// an empty key (empty). The caller shows "-----" for codes shorter than 4.
KindCodeNames KindCDSet(const QString &dataDir, const QString &code);

// When Code0.ini does not exist, writes the code files from the built-in
// names (keys "0".. without leading zeros, keys without a name written
// empty). A file that exists is never overwritten, so tables the user
// edited in Code1.ini or Code2.ini survive a lost Code0.ini. False when a
// write failed.
bool ensureKindCodeTables(const QString &dataDir);

// The explanation shown in the code-table dialog (lines joined with CR LF).
QString kindCodeExplanation(const ItemNames &names);

} // namespace korvel

#pragma once
// The user-category tree: folders the user shapes freely and into which
// rows are filed by number (item 41, UKNO). UK.dat keeps the folders' texts,
// nesting, order and image numbers; UKNO.dat their numbers, one line per
// folder in the same pre-order.
//
// UK.dat layout: the plain indented list the tree control saves: one line
// per folder in pre-order, one tab per nesting level, then the folder's
// name exactly as it stands (spaces, commas and quotes included). Written
// as UTF-16LE with byte-order mark. The image numbers follow from the
// nesting: 15 for a top-level folder, 43 and 35 for the others.
#include "RecordModel.h"
#include "TBase.h"
#include <QString>
#include <QStringList>
#include <vector>

namespace korvel {

class Prompts;

inline constexpr char kUserCategoryFile[] = "UK.dat";
inline constexpr char kUserCategoryNumberFile[] = "UKNO.dat";
inline constexpr char16_t kUserCategoryRootText[] = u"コルベルPlus";
inline constexpr char16_t kBadUserCategoryFiles[] = u"ユーザーカテゴリーファイルが不正です";
inline constexpr int kRootImage = 15;
inline constexpr int kFolderImage = 43;
inline constexpr int kFolderSelectedImage = 35;

struct UserCategoryNode {
    QString text;
    int image = kFolderImage;
    int selectedImage = kFolderSelectedImage;
    QString number;          // UKNO of the folder; empty when not known
    std::vector<UserCategoryNode> children;
    bool operator==(const UserCategoryNode &) const = default;
};
using UserCategoryForest = std::vector<UserCategoryNode>;

// A fresh tree: the root folder "コルベルPlus", number "0", image 15.
UserCategoryForest defaultUserCategoryTree();

UserCategoryForest parseUserCategoryLines(const QStringList &lines);
// Tabs and line breaks inside a name would change the nesting or split the
// line: they are written as spaces.
QStringList formatUserCategoryLines(const UserCategoryForest &forest);

int countNodes(const UserCategoryForest &forest);
// Numbers of all folders in pre-order.
QStringList preorderNumbers(const UserCategoryForest &forest);
// Gives the folders the numbers in pre-order; false (forest untouched) when
// the counts differ.
bool assignNumbers(UserCategoryForest &forest, const QStringList &numbers);

struct UserCategoryLoad {
    enum class Status {
        Loaded,         // UK.dat and UKNO.dat agree
        Created,        // no UK.dat: a fresh root was made and saved
        Mismatch,       // the files disagree in their number of folders
        MissingNumbers, // UK.dat without UKNO.dat: the folders carry no numbers
        Unreadable,     // a file is there but could not be read: nothing is saved over it
    };
    Status status = Status::Loaded;
    UserCategoryForest forest;
    bool saved = true; // false when a fresh tree (Created) could not be written
    bool usable() const { return status == Status::Loaded || status == Status::Created; }
};

// Reads UK.dat and UKNO.dat of a data folder. Disagreeing files give the
// error "ユーザーカテゴリーファイルが不正です"; the loaded folders are kept
// for display but must not be saved over the files.
UserCategoryLoad LoadUserCategories(const QString &dataDir, Prompts &prompts);
// Writes the numbers to UKNO.dat, then the tree to UK.dat.
bool SaveUserCategories(const QString &dataDir, const UserCategoryForest &forest,
                        QString *error = nullptr);

// The smallest non-negative number not in use. Lines that are not numbers
// are ignored; an absent or empty file gives 0.
int NextUserCategoryNumber(const QStringList &numbers);
int NextUserCategoryNumber(const QString &ukNoPath);

// The folder's number followed, depth first, by the numbers below it.
QStringList branchNumbers(const UserCategoryNode &node);
// Rows filed under any of the numbers, in row order.
RowList rowsInUserCategories(const Rows &rows, const QStringList &numbers);

} // namespace korvel

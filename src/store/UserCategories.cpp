#include "UserCategories.h"

#include "Categories.h"
#include "Prompts.h"
#include "RowLine.h"
#include "Settings.h"
#include "TextFile.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace korvel {

UserCategoryForest defaultUserCategoryTree()
{
    UserCategoryNode root;
    root.text = QString::fromUtf16(kUserCategoryRootText);
    root.image = kRootImage;
    root.selectedImage = kRootImage;
    root.number = QStringLiteral("0");
    return {root};
}

UserCategoryForest parseUserCategoryLines(const QStringList &lines)
{
    UserCategoryForest forest;
    // Path of the folders that are open for children, one per depth.
    std::vector<UserCategoryNode *> stack;
    for (const QString &line : lines) {
        if (line.isEmpty()) continue;
        int depth = 0;
        while (depth < line.size() && line[depth] == QLatin1Char('\t')) ++depth;
        UserCategoryNode node;
        // The name is the rest of the line as it stands: it is no comma text.
        node.text = line.mid(depth);
        // A line deeper than a child of the previous folder is taken as that child.
        depth = std::min(depth, int(stack.size()));
        const bool topLevel = depth == 0;
        node.image = topLevel ? kRootImage : kFolderImage;
        node.selectedImage = topLevel ? kRootImage : kFolderSelectedImage;

        stack.resize(depth);
        std::vector<UserCategoryNode> &siblings = depth == 0 ? forest : stack.back()->children;
        siblings.push_back(std::move(node));
        // Children vectors only grow at their end, and a folder's vector is never
        // touched after a later sibling is added, so the pointers stay valid.
        stack.push_back(&siblings.back());
    }
    return forest;
}

namespace {

QString plainName(const QString &text)
{
    QString name = text;
    for (QChar &c : name)
        if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
    return name;
}

void formatNode(const UserCategoryNode &node, int depth, QStringList &out)
{
    out << QString(depth, QLatin1Char('\t')) + plainName(node.text);
    for (const auto &c : node.children) formatNode(c, depth + 1, out);
}

int countNode(const UserCategoryNode &node)
{
    int n = 1;
    for (const auto &c : node.children) n += countNode(c);
    return n;
}

void collectNumbers(const UserCategoryNode &node, QStringList &out)
{
    out << node.number;
    for (const auto &c : node.children) collectNumbers(c, out);
}

void giveNumbers(UserCategoryNode &node, const QStringList &numbers, int &i)
{
    node.number = numbers[i++];
    for (auto &c : node.children) giveNumbers(c, numbers, i);
}

} // namespace

QStringList formatUserCategoryLines(const UserCategoryForest &forest)
{
    QStringList out;
    for (const auto &n : forest) formatNode(n, 0, out);
    return out;
}

int countNodes(const UserCategoryForest &forest)
{
    int n = 0;
    for (const auto &node : forest) n += countNode(node);
    return n;
}

QStringList preorderNumbers(const UserCategoryForest &forest)
{
    QStringList out;
    for (const auto &n : forest) collectNumbers(n, out);
    return out;
}

bool assignNumbers(UserCategoryForest &forest, const QStringList &numbers)
{
    if (countNodes(forest) != numbers.size()) return false;
    int i = 0;
    for (auto &n : forest) giveNumbers(n, numbers, i);
    return true;
}

UserCategoryLoad LoadUserCategories(const QString &dataDir, Prompts &prompts)
{
    const QString ukPath = dataFile(dataDir, QLatin1String(kUserCategoryFile));
    const QString noPath = dataFile(dataDir, QLatin1String(kUserCategoryNumberFile));
    UserCategoryLoad result;

    // A file that is there but cannot be read is not a missing one: starting
    // afresh would write an empty tree over the user's folders.
    const auto unreadable = [&](const QString &path, const QString &error) {
        result.status = UserCategoryLoad::Status::Unreadable;
        prompts.error(QStringLiteral("ユーザーカテゴリーファイルを読み込めませんでした。\r\n") + path
                      + QStringLiteral("\r\n") + error);
        return result;
    };
    bool ukExists = false;
    QString readError;
    const QStringList ukLines = readLines(ukPath, nullptr, &ukExists, &readError);
    if (!readError.isEmpty()) return unreadable(ukPath, readError);
    if (ukExists) result.forest = parseUserCategoryLines(ukLines);

    // A UK.dat without folders would leave nothing to file into; it is
    // started afresh like a missing one.
    if (!ukExists) {
        // UKNO.dat alone may still be unreadable; never write over it then.
        readLines(noPath, nullptr, nullptr, &readError);
        if (!readError.isEmpty()) return unreadable(noPath, readError);
    }
    if (!ukExists || (result.forest.empty() && !QFileInfo::exists(noPath))) {
        result.forest = defaultUserCategoryTree();
        result.status = UserCategoryLoad::Status::Created;
        result.saved = SaveUserCategories(dataDir, result.forest);
        return result;
    }

    bool noExists = false;
    QStringList numbers = readLines(noPath, nullptr, &noExists, &readError);
    if (!readError.isEmpty()) return unreadable(noPath, readError);
    if (!noExists) {
        result.status = UserCategoryLoad::Status::MissingNumbers;
        prompts.error(QString::fromUtf16(kBadUserCategoryFiles));
        return result;
    }
    // A trailing empty line is no folder.
    while (!numbers.isEmpty() && numbers.last().isEmpty()) numbers.removeLast();
    if (result.forest.empty() && numbers.isEmpty()) {
        result.forest = defaultUserCategoryTree();
        result.status = UserCategoryLoad::Status::Created;
        result.saved = SaveUserCategories(dataDir, result.forest);
        return result;
    }
    if (!assignNumbers(result.forest, numbers)) {
        result.status = UserCategoryLoad::Status::Mismatch;
        prompts.error(QString::fromUtf16(kBadUserCategoryFiles));
        return result;
    }
    result.status = UserCategoryLoad::Status::Loaded;
    return result;
}

bool SaveUserCategories(const QString &dataDir, const UserCategoryForest &forest, QString *error)
{
    if (!writeLines(dataFile(dataDir, QLatin1String(kUserCategoryNumberFile)),
                    preorderNumbers(forest), TextEncoding::Utf16LE, error))
        return false;
    return writeLines(dataFile(dataDir, QLatin1String(kUserCategoryFile)),
                      formatUserCategoryLines(forest), TextEncoding::Utf16LE, error);
}

int NextUserCategoryNumber(const QStringList &numbers)
{
    // A set, not the sorted positions: duplicate numbers in a damaged file
    // must not hand out a number that is already in use.
    QSet<int> used;
    for (const QString &s : numbers) {
        int v = 0;
        if (isInteger(s.trimmed(), &v) && v >= 0) used.insert(v);
    }
    int n = 0;
    while (used.contains(n)) ++n;
    return n;
}

int NextUserCategoryNumber(const QString &ukNoPath)
{
    return NextUserCategoryNumber(readLines(ukNoPath));
}

namespace {

void collectBranch(const UserCategoryNode &node, QStringList &out)
{
    out << node.number;
    for (const auto &c : node.children) collectBranch(c, out);
}

} // namespace

QStringList branchNumbers(const UserCategoryNode &node)
{
    QStringList out;
    collectBranch(node, out);
    return out;
}

RowList rowsInUserCategories(const Rows &rows, const QStringList &numbers)
{
    QSet<QString> wanted;
    for (const QString &n : numbers)
        if (!n.isEmpty()) wanted.insert(n);
    RowList out;
    for (size_t i = 0; i < rows.size(); ++i)
        if (wanted.contains(rowUserCategory(rows[i]))) out.push_back(int(i));
    return out;
}

} // namespace korvel

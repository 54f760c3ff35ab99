#pragma once
// The image list of the category tree: numbered images drawn at run time.
// Level icons come in pairs (2 × choice closed, 2 × choice + 1 open) for the
// four colour choices; user-category folders use 43 and 35, the root 15.
#include <QIcon>
#include <QPixmap>
#include <QStringList>

namespace korvel {

QPixmap categoryImage(int index);
// An icon showing `image`, and `selectedImage` while its node is selected.
QIcon categoryIcon(int image, int selectedImage);
// Names of the level icon choices ("緑", "青", "ピンク", "黒").
QStringList categoryIconChoiceNames();

} // namespace korvel

// korvelctl titles groups by the same keys as the window: the title is a
// key even when the list settings untick it.
#include "Settings.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;

TEST(KorvelctlTitles, TitleIsAKeyEvenWhenUnticked)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const QString ctl = QStringLiteral(KORVEL_BINARY_DIR "/korvelctl");
    for (const char *title : {"Alpha", "Beta"}) {
        QProcess p;
        p.start(ctl, {u"append"_qs, dir, u"2="_qs + QString::fromUtf8(title), u"6=甲"_qs});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0);
    }
    ListSettings lists;
    lists.sBase.fill(false);
    lists.sBase[2] = true; // first author only
    ASSERT_TRUE(writeListSettings(dir, lists));

    QProcess p;
    p.start(ctl, {u"titles"_qs, dir});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
}

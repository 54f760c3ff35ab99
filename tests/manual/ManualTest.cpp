// The user manual beside the program: the help menu's pages are there and
// every link between its pages leads to a page that exists.
#include "ListCommands.h"
#include "RecordingPrompts.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace korvel;

namespace {
// KORVEL_BINARY_DIR is fixed at compile time, so both tests read the help pages from the build
// tree beside the built program rather than from an installed copy.
const QString kProgramDir = QStringLiteral(KORVEL_BINARY_DIR);
}

TEST(Manual, HelpMenuPagesAreInTheBuildTree)
{
    // Each help-menu URL must be a local file URL that names an existing regular file; the
    // streamed URL text shows which of the three failed.
    for (const QUrl &page : {makerWebPage(kProgramDir), manualPage(kProgramDir), questionBoardPage(kProgramDir)}) {
        EXPECT_TRUE(page.isLocalFile()) << page.toString().toStdString();
        EXPECT_TRUE(QFileInfo(page.toLocalFile()).isFile()) << page.toString().toStdString();
    }
    EXPECT_TRUE(makerWebPage(kProgramDir).toLocalFile().endsWith(u"/readme/index.html"_qs));
    test::RecordingPrompts prompts;
    QList<QUrl> opened;
    // The callback records each URL instead of launching a viewer and reports success, so the test
    // sees exactly what was handed on and in what order.
    const auto open = [&](const QUrl &u) { opened << u; return true; };
    EXPECT_TRUE(openHelpFile(kProgramDir, prompts, open));
    EXPECT_TRUE(openManualPage(questionBoardPage(kProgramDir), prompts, open));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1], questionBoardPage(kProgramDir));
    // Both opens succeeded, so neither may have shown a prompt.
    EXPECT_TRUE(prompts.shown.empty());
    // A page that is missing is told, not opened.
    EXPECT_FALSE(openManualPage(QUrl::fromLocalFile(kProgramDir + u"/readme/nothing.html"_qs), prompts, open));
    EXPECT_EQ(opened.size(), 2);
    ASSERT_EQ(prompts.shown.size(), 1u);
    // Only the opening sentence of the message is fixed; whatever follows it is not checked.
    EXPECT_TRUE(prompts.shown[0].text.startsWith(u"ヘルプファイルが見つかりません。"_qs));
}

TEST(Manual, EveryLinkBetweenPagesResolves)
{
    const QDir readme(kProgramDir + u"/readme"_qs);
    const QStringList pages = readme.entryList({u"*.html"_qs}, QDir::Files);
    ASSERT_GE(pages.size(), 9);
    // Group 1 takes an href or src value up to a quote, a fragment mark or a colon, so any value
    // containing a colon (a scheme such as http: or mailto:) never matches and only relative links
    // are checked; group 2 drops the fragment.
    const QRegularExpression href(u"(?:href|src)=\"([^\"#:]+)(#[^\"]*)?\""_qs);
    // index.html is counted as reached before any link is read, so the entry page needs no link
    // pointing to it.
    QStringList reached{u"index.html"_qs};
    for (const QString &page : pages) {
        QFile f(readme.filePath(page));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(html.contains(u"<meta charset=\"utf-8\">"_qs)) << page.toStdString();
        EXPECT_TRUE(html.contains(u"href=\"index.html\""_qs)) << page.toStdString() << " has no way back";
        for (auto m = href.globalMatch(html); m.hasNext();) {
            const QString target = m.next().captured(1);
            // exists() resolves the target against the readme folder, so a relative link such as
            // "a.html" must name a file in that folder.
            EXPECT_TRUE(readme.exists(target)) << page.toStdString() << " -> " << target.toStdString();
            reached << target;
        }
    }
    // Every page can be reached from another.
    for (const QString &page : pages) EXPECT_TRUE(reached.contains(page)) << page.toStdString();
}

// A realistic synthetic collection: Japanese titles, series of many
// volumes, dates, prices and memos with line breaks. Deterministic for a seed.
#include "SyntheticCollection.h"

#include <QSet>
#include <array>
#include <random>

namespace korvel {

namespace {

// Indexed together with kKanaWords: the same index picks a word and its reading, so both lists
// must keep the same length and order.
const QStringList kWords = {
    u"星"_qs, u"海"_qs, u"風"_qs, u"夜明け"_qs, u"物語"_qs, u"記憶"_qs, u"約束"_qs, u"剣"_qs, u"魔法"_qs,
    u"少女"_qs, u"少年"_qs, u"探偵"_qs, u"王国"_qs, u"旅路"_qs, u"図書館"_qs, u"迷宮"_qs, u"季節"_qs,
    u"花"_qs, u"月"_qs, u"空"_qs, u"光"_qs, u"影"_qs, u"猫"_qs, u"竜"_qs, u"街"_qs, u"学園"_qs,
    u"戦記"_qs, u"日記"_qs, u"手紙"_qs, u"時計"_qs, u"鉄道"_qs, u"料理"_qs, u"歴史"_qs, u"宇宙"_qs,
    u"入門"_qs, u"研究"_qs, u"事件"_qs, u"伝説"_qs, u"奇譚"_qs, u"秘密"_qs, u"青春"_qs, u"未来"_qs,
    u"硝子"_qs, u"雪"_qs, u"桜"_qs, u"雨"_qs, u"森"_qs, u"島"_qs, u"城"_qs, u"船"_qs};
const QStringList kKanaWords = {
    u"ホシ"_qs, u"ウミ"_qs, u"カゼ"_qs, u"ヨアケ"_qs, u"モノガタリ"_qs, u"キオク"_qs, u"ヤクソク"_qs,
    u"ツルギ"_qs, u"マホウ"_qs, u"ショウジョ"_qs, u"ショウネン"_qs, u"タンテイ"_qs, u"オウコク"_qs,
    u"タビジ"_qs, u"トショカン"_qs, u"メイキュウ"_qs, u"キセツ"_qs, u"ハナ"_qs, u"ツキ"_qs, u"ソラ"_qs,
    u"ヒカリ"_qs, u"カゲ"_qs, u"ネコ"_qs, u"リュウ"_qs, u"マチ"_qs, u"ガクエン"_qs, u"センキ"_qs,
    u"ニッキ"_qs, u"テガミ"_qs, u"トケイ"_qs, u"テツドウ"_qs, u"リョウリ"_qs, u"レキシ"_qs, u"ウチュウ"_qs,
    u"ニュウモン"_qs, u"ケンキュウ"_qs, u"ジケン"_qs, u"デンセツ"_qs, u"キタン"_qs, u"ヒミツ"_qs,
    u"セイシュン"_qs, u"ミライ"_qs, u"ガラス"_qs, u"ユキ"_qs, u"サクラ"_qs, u"アメ"_qs, u"モリ"_qs,
    u"シマ"_qs, u"シロ"_qs, u"フネ"_qs};
// Parallel to kFamilyKana, as kGiven is to kGivenKana; one index picks a name and its reading.
const QStringList kFamily = {u"佐藤"_qs, u"鈴木"_qs, u"高橋"_qs, u"田中"_qs, u"伊藤"_qs, u"渡辺"_qs,
    u"山本"_qs, u"中村"_qs, u"小林"_qs, u"加藤"_qs, u"吉田"_qs, u"山田"_qs, u"佐々木"_qs, u"山口"_qs,
    u"松本"_qs, u"井上"_qs, u"木村"_qs, u"林"_qs, u"清水"_qs, u"髙橋"_qs};
const QStringList kFamilyKana = {u"サトウ"_qs, u"スズキ"_qs, u"タカハシ"_qs, u"タナカ"_qs, u"イトウ"_qs,
    u"ワタナベ"_qs, u"ヤマモト"_qs, u"ナカムラ"_qs, u"コバヤシ"_qs, u"カトウ"_qs, u"ヨシダ"_qs,
    u"ヤマダ"_qs, u"ササキ"_qs, u"ヤマグチ"_qs, u"マツモト"_qs, u"イノウエ"_qs, u"キムラ"_qs,
    u"ハヤシ"_qs, u"シミズ"_qs, u"タカハシ"_qs};
const QStringList kGiven = {u"一郎"_qs, u"花子"_qs, u"健太"_qs, u"美咲"_qs, u"翔"_qs, u"陽菜"_qs,
    u"大輔"_qs, u"由美"_qs, u"誠"_qs, u"愛"_qs, u"拓也"_qs, u"真由美"_qs, u"剛"_qs, u"恵"_qs, u"隆"_qs};
const QStringList kGivenKana = {u"イチロウ"_qs, u"ハナコ"_qs, u"ケンタ"_qs, u"ミサキ"_qs, u"ショウ"_qs,
    u"ヒナ"_qs, u"ダイスケ"_qs, u"ユミ"_qs, u"マコト"_qs, u"アイ"_qs, u"タクヤ"_qs, u"マユミ"_qs,
    u"ツヨシ"_qs, u"メグミ"_qs, u"タカシ"_qs};
const QStringList kPublishers = {u"講談社"_qs, u"集英社"_qs, u"小学館"_qs, u"KADOKAWA"_qs, u"新潮社"_qs,
    u"文藝春秋"_qs, u"岩波書店"_qs, u"早川書房"_qs, u"東京創元社"_qs, u"白泉社"_qs, u"秋田書店"_qs,
    u"筑摩書房"_qs, u"中央公論新社"_qs, u"光文社"_qs, u"幻冬舎"_qs, u"技術評論社"_qs, u"オライリー・ジャパン"_qs,
    u"翔泳社"_qs, u"河出書房新社"_qs, u"ポプラ社"_qs};
// The trailing empty string lets some volumes have no label; kPlaces ends the same way for no
// shelf.
const QStringList kLabels = {u"文庫"_qs, u"新書"_qs, u"コミックス"_qs, u"ノベルス"_qs, u"選書"_qs, QString()};
const QStringList kKinds = {u"小説"_qs, u"漫画"_qs, u"ライトノベル"_qs, u"技術書"_qs, u"歴史"_qs,
    u"絵本"_qs, u"随筆"_qs, u"推理"_qs, u"SF"_qs, u"画集"_qs};
const QStringList kSizes = {u"文庫"_qs, u"新書"_qs, u"B6"_qs, u"A5"_qs, u"四六判"_qs};
const QStringList kPlaces = {u"書斎\\本棚1"_qs, u"書斎\\本棚2"_qs, u"居間\\棚"_qs, u"押入れ\\箱A"_qs, QString()};

// ISBN-13 with a valid check digit from a 9-digit body.
QString isbn13(quint64 body)
{
    // The body is taken modulo 10^9 and zero-padded to nine digits after the 978 prefix. The check
    // digit weights the twelve digits 1, 3, 1, 3… and takes (10 − sum mod 10) mod 10. For example,
    // body 0 gives "978000000000", with sum 9 + 21 + 8 = 38 and check 2. The outer mod turns a 10
    // into 0 when the sum ends in 0.
    QString s = QStringLiteral("978") + QStringLiteral("%1").arg(body % 1000000000ULL, 9, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += (s[i].unicode() - u'0') * (i % 2 ? 3 : 1);
    return s + QChar(u'0' + (10 - sum % 10) % 10);
}

} // namespace

Rows generateCollection(qint64 rowsWanted, quint64 seed, int *titleCount)
{
    // Every value comes from this one generator in a fixed order of draws, so a seed always yields
    // the same rows. Adding, removing or reordering any draw below changes the whole collection
    // for every seed.
    std::mt19937_64 rng(seed);
    auto pick = [&](const QStringList &l) -> const QString & { return l[int(rng() % quint64(l.size()))]; };
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };
    // Inclusive on both ends: between(2, 12) gives 2..12.
    auto between = [&](int lo, int hi) { return lo + int(rng() % quint64(hi - lo + 1)); };
    // Zero-pads to two digits, e.g. 3 becomes "03".
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };

    Rows rows;
    rows.reserve(size_t(rowsWanted));
    QSet<QString> usedTitles;
    // One buffer for all volumes, cleared at the start of each one so no item carries over.
    std::array<QString, kItemCount> v;
    // The inner loop checks the count too, so the last series may be cut short. A rowsWanted of
    // zero or less gives no rows.
    while (qint64(rows.size()) < rowsWanted) {
        // One title: a series of volumes sharing title, author and publisher.
        const int wa = int(rng() % quint64(kWords.size())), wb = int(rng() % quint64(kWords.size()));
        QString title = kWords[wa] + u"の"_qs + kWords[wb];
        QString kana = kKanaWords[wa] + u"ノ"_qs + kKanaWords[wb];
        // A repeated title gets " 2", " 3"… until unused, and its reading gets the same suffix so
        // both stay paired.
        for (int n = 2; usedTitles.contains(title); ++n) {
            title = kWords[wa] + u"の"_qs + kWords[wb] + QStringLiteral(" %1").arg(n);
            kana = kKanaWords[wa] + u"ノ"_qs + kKanaWords[wb] + QStringLiteral(" %1").arg(n);
        }
        usedTitles.insert(title);
        const int f = int(rng() % quint64(kFamily.size())), g = int(rng() % quint64(kGiven.size()));
        const QString author = kFamily[f] + kGiven[g];
        const QString authorKana = kFamilyKana[f] + u" "_qs + kGivenKana[g];
        const QString publisher = pick(kPublishers);
        const QString kind = pick(kKinds);
        const QString label = pick(kLabels);
        const QString size = pick(kSizes);
        // Ranges 0..9999, e.g. 3·1000 + 4·100 + 7 = 3407, written as four digits at 415.
        const int kindCd = between(0, 9) * 1000 + between(0, 9) * 100 + between(0, 99);
        // About two titles in three are single volumes, stored as "ONLY ONE" at 408. Otherwise a
        // title runs 2..12 volumes, or 2..30 one time in ten.
        const int volumes = chance(67) ? 1 : between(2, chance(10) ? 30 : 12);
        int year = between(1975, 2025), month = between(1, 12);
        for (int vol = 1; vol <= volumes && qint64(rows.size()) < rowsWanted; ++vol) {
            v.fill(QString());
            // v holds item n at index n − 1.
            v[ISBN - 1] = isbn13(rng());
            v[Title - 1] = title;
            v[TitleKana - 1] = kana;
            if (chance(30)) v[SubTitle - 1] = pick(kWords) + u"編"_qs;
            v[Volume - 1] = volumes == 1 ? u"ONLY ONE"_qs : QString::number(vol);
            v[Author1 - 1] = author;
            v[Author1Kana - 1] = authorKana;
            if (chance(10)) {
                v[Author2 - 1] = pick(kFamily) + pick(kGiven);
                // The CRLF makes this a multi-line value, as the memo at 431 can be.
                v[OtherAuthor - 1] = pick(kFamily) + pick(kGiven) + u"（訳）\r\n"_qs + pick(kFamily) + pick(kGiven) + u"（解説）"_qs;
            }
            v[KindCD - 1] = QStringLiteral("%1").arg(kindCd, 4, 10, QLatin1Char('0'));
            v[Kind - 1] = kind;
            v[Publication - 1] = publisher;
            v[Labels - 1] = label;
            v[Size - 1] = size;
            v[Purachase - 1] = chance(90) ? u"購入"_qs : u"未購入"_qs;
            // 400..4000 in hundreds, half the time plus 80, e.g. 12·100 + 80 = 1280.
            const int price = between(4, 40) * 100 + (chance(50) ? 0 : 80);
            v[Price - 1] = QString::number(price);
            v[Tax1 - 1] = QStringLiteral("10");
            // The half price uses integer division: 1280 gives 640.
            v[PurchasePrice - 1] = QString::number(chance(80) ? price : price / 2);
            v[Tax2 - 1] = QStringLiteral("10");
            v[FirstY - 1] = QString::number(year);
            v[FirstM - 1] = two(month);
            // Days stop at 28 so every month gives a real date.
            v[FirstD - 1] = two(between(1, 28));
            v[Edition - 1] = QString::number(between(1, 12));
            v[Page - 1] = QString::number(between(120, 640));
            if (chance(25))
                v[Memo - 1] = u"第"_qs + QString::number(vol) + u"巻。"_qs + pick(kWords) + u"をめぐる"_qs
                              + pick(kWords) + u"の物語。\r\n"_qs + pick(kWords) + u"と"_qs + pick(kWords) + u"。"_qs;
            v[UKNO - 1] = QStringLiteral("0");
            v[Cavinet - 1] = pick(kPlaces);
            v[Read - 1] = chance(70) ? u"既読"_qs : u"未読"_qs;
            if (chance(40)) {
                v[ReadEndY - 1] = QString::number(std::min(2026, year + between(0, 3)));
                v[ReadEndM - 1] = two(between(1, 12));
                v[ReadEndD - 1] = two(between(1, 28));
            }
            // assign copies the 68 items into text of the row's own, so v can be refilled for the
            // next volume. BRNO is the row's zero-based position.
            TBase row;
            row.assign(v);
            row.BRNO = int(rows.size());
            rows.push_back(std::move(row));
            // The publication month advances 1..4 per volume. The most it reaches is 12 + 4 = 16,
            // so one wrap suffices: month 11 + 3 = 14 becomes 2 of the next year.
            month += between(1, 4);
            if (month > 12) { month -= 12; ++year; }
        }
    }
    // This counts distinct titles, including one whose series was cut short by the row limit.
    if (titleCount) *titleCount = int(usedTitles.size());
    return rows;
}

} // namespace korvel

// The two pages the program brings along: the default preview template and
// the cover-flow page of the user thumbnail mode.
#include "PreviewTemplate.h"

namespace korvel {

using namespace Qt::StringLiterals;

// Builds the default preview page, which uses two kinds of placeholder that FillTemplate fills.
// Number comments such as <!--1--> take an item's name. Word comments such as <!--ISBN--> take the
// row's value, and <!--Title--> appears twice, once as the heading and once as a row. The raw text
// ends inside an open HTML comment that the loop below completes with the item list.
// replacePlaceholders copies that long comment through unchanged, because its whole body is not a
// key.
QString defaultPreviewTemplate()
{
    // Shown in a narrow pane beside the lists: the cover sits left of the
    // data and moves above it when the pane is too narrow for both.
    QString page = uR"HTML(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="utf-8">
<title>コルベル Plus</title>
<style>
  html { background: #fff; }
  body { margin: 0; color: #222; background: #fff;
         font-family: "Noto Sans CJK JP", "Noto Sans JP", "Hiragino Kaku Gothic ProN", "Yu Gothic UI", "Meiryo", sans-serif;
         font-size: 13px; line-height: 1.7; }
  .bar { background: #2f3640; color: #dfe3e8; font-size: 11px; padding: 3px 10px; }
  .bar a { color: #dfe3e8; text-decoration: none; }
  .product { color: #888; font-size: 11px; margin: 8px 12px 0; letter-spacing: 0.05em; }
  .main { display: flex; flex-wrap: wrap; gap: 12px 16px; padding: 8px 12px 12px; align-items: flex-start; }
  .cover { flex: 0 0 auto; }
  .cover a { display: block; border: 3px double #9aa1aa; padding: 3px; background: #fff; }
  .cover img { display: block; width: 100px; }
  .data { flex: 1 1 180px; min-width: 0; }
  h1 { font-size: 16px; font-weight: bold; margin: 0 0 6px; line-height: 1.5; }
  table { border-collapse: collapse; width: 100%; }
  th { text-align: right; white-space: nowrap; vertical-align: top; font-weight: normal;
       color: #5a6270; padding: 1px 10px 1px 0; width: 1%; }
  td { padding: 1px 0; word-break: break-all; }
  tr + tr th, tr + tr td { border-top: 1px solid #eef0f2; }
  .memo { margin: 0 12px 12px; padding: 8px 10px; border: 1px solid #cfd4da; background: #fafbfc;
          white-space: normal; }
  .memo .label { color: #5a6270; font-size: 11px; margin-bottom: 2px; }
  /* The pane's default width: each label above its value, so a code or a
     name is not broken into two lines. */
  @media (max-width: 300px) {
    th, td { display: block; width: auto; text-align: left; }
    th { padding: 4px 0 0; font-size: 11px; }
    tr + tr td { border-top: none; }
  }
</style>
</head>
<body>
<div class="bar">korvel — 蔵書管理</div>
<div class="product">コルベル Plus</div>
<div class="main">
  <div class="cover"><a href="<!--Link-->" target="_blank"><img src="<!--FrontCover-->" alt=""></a></div>
  <div class="data">
    <h1><!--Title--></h1>
    <table>
      <tr><th><!--1--></th><td><!--ISBN--></td></tr>
      <tr><th><!--2--></th><td><!--Title--></td></tr>
      <tr><th><!--3--></th><td><!--TitleKana--></td></tr>
      <tr><th><!--4--></th><td><!--SubTitle--></td></tr>
      <tr><th><!--5--></th><td><!--Volume--></td></tr>
      <tr><th><!--6--></th><td><!--Author1--></td></tr>
      <tr><th><!--7--></th><td><!--Author1Kana--></td></tr>
      <tr><th><!--8--></th><td><!--Author2--></td></tr>
      <tr><th><!--9--></th><td><!--Author2Kana--></td></tr>
      <tr><th><!--10--></th><td><!--OtherAuthor--></td></tr>
      <tr><th><!--11--></th><td><!--KindCD--></td></tr>
      <tr><th><!--12--></th><td><!--Kind--></td></tr>
      <tr><th><!--13--></th><td><!--Publication--></td></tr>
      <tr><th><!--14--></th><td><!--Labels--></td></tr>
      <tr><th><!--15--></th><td><!--Series--></td></tr>
      <tr><th><!--16--></th><td><!--Size--></td></tr>
      <tr><th><!--21--></th><td><!--Purachase--></td></tr>
      <tr><th><!--22--></th><td><!--Price-->（<!--23-->：<!--Tax1-->）</td></tr>
      <tr><th><!--24--></th><td><!--PurchasePrice-->（<!--25-->：<!--Tax2-->）</td></tr>
      <tr><th><!--26--></th><td><!--FirstYMD--></td></tr>
      <tr><th><!--29--></th><td><!--Edition-->　<!--30-->：<!--EditionYMD--></td></tr>
      <tr><th><!--33--></th><td><!--ScheduleYMD--></td></tr>
      <tr><th><!--36--></th><td><!--Page--></td></tr>
    </table>
  </div>
</div>
<div class="memo"><div class="label"><!--37--></div><!--Memo--></div>
<div class="bar">korvel — 蔵書管理</div>
</body>
</html>
<!--
このファイルは自由に変更してください。
項目はコメントで囲ってください。
項目名もコルベルPlusの設定を引き継ぐ場合は
コメントで数字を囲ってください。
項目一覧
)HTML"_s;
    // One line per item: its number, its value key and its default name.
    const ItemNames names;
    // Walks every item number from 1 to kItemCount, so a number with no value placeholder still
    // gets a line holding just the number. For item 2 the line is "2", a full-width space,
    // "Title", another full-width space, then the name a default ItemNames gives that item.
    for (int item = 1; item <= kItemCount; ++item) {
        page += QString::number(item);
        const QString key = valuePlaceholderKey(item);
        // Keys come from valuePlaceholderKey, which knows only the items listed in kValues; the
        // separators are U+3000 full-width spaces.
        if (!key.isEmpty())
            page += u"　"_s + key + u"　"_s + names.itemName(item);
        // Every list line ends in CR LF, whether it has a key or not.
        page += u"\r\n"_s;
    }
    // Closes the HTML comment opened at the end of the raw string, so the list never shows in the
    // rendered page.
    page += u"-->\r\n"_s;
    // Line breaks are unified in two steps. CR LF first becomes LF, so the next replace cannot
    // turn an existing CR LF into CR CR LF. Then every LF, from the raw string's source lines and
    // from the loop alike, becomes CR LF.
    page.replace(u"\r\n"_s, u"\n"_s);
    page.replace(u"\n"_s, u"\r\n"_s);
    // readPreviewTemplate writes this text as UTF-16LE when the template file is missing.
    return page;
}

// Returns the cover-flow page unexpanded. ExpandRecordBlock copies the line between <!--Start-->
// and <!--End--> once per volume. builtInUserPage then swaps both slider file names for full paths
// and the literal background-color:#fff for a colour. All three strings are matched exactly, so
// they must keep that spelling. Clicking a side cover only focuses it; the link opens from the
// focused cover. A bar press picks the nearest cover: with a 500px bar, a 14px knob and 11 covers,
// a press 250px in gives (250 - 7) / 486 = 0.5, so cover 5.
QString coverFlowPageTemplate()
{
    // layout sizes the covers from the image box. For an 800 by 400 box, coverH = max(40, min(320,
    // 200)) = 200, coverW = 140 and top = 80. A cover one step right of focus gets scale 0.86
    // (120.4 by 172), left 400 - 60.2 + 126 = 465.8, top 94, opacity 0.8 and z-index 99. Covers
    // more than SIDE (4) away are hidden. show clamps the focus, so with no covers it stays 0 and
    // the caption is empty.
    return uR"HTML(<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="utf-8">
<title>ユーザサムネイル</title>
<style>
  html, body { margin: 0; height: 100%; overflow: hidden; }
  body { background-color:#fff; color: #333;
         font-family: "Noto Sans CJK JP", "Noto Sans JP", "Hiragino Kaku Gothic ProN", "Meiryo", sans-serif; }
  #imageflow { position: relative; height: 100%; min-height: 260px; user-select: none; }
  #loading { position: absolute; top: 45%; width: 100%; text-align: center; font-size: 12px; color: #888; }
  #images { position: absolute; left: 0; right: 0; top: 0; bottom: 76px; overflow: hidden; }
  #images a { position: absolute; display: block; transition: left .25s ease, top .25s ease, width .25s ease, height .25s ease, opacity .25s ease; }
  #images img { display: block; width: 100%; height: 100%; object-fit: contain; border: 0;
                -webkit-box-reflect: below 2px linear-gradient(to bottom, transparent 80%, rgba(0,0,0,.35)); }
  #captions { position: absolute; left: 0; right: 0; bottom: 40px; height: 30px; text-align: center;
              font-size: 13px; line-height: 30px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
  #scrollbar { position: absolute; left: 15%; right: 15%; bottom: 14px; height: 18px;
               background: url(uthumbnail_sldr_bg.jpg) repeat-x; cursor: pointer; }
  #slider { position: absolute; top: 1px; left: 0; width: 14px; height: 16px;
            background: url(uthumbnail_sldr_sl.jpg) no-repeat center; cursor: grab; }
</style>
</head>
<body oncontextmenu="return false">
<div id="imageflow">
  <div id="loading">Loading images</div>
  <div id="images">
<!--Start-->
<a href="<!--Link-->" target="_blank"><img src="<!--FrontCover-->" alt="<!--Title-->"></a>
<!--End-->
  </div>
  <div id="captions"></div>
  <div id="scrollbar"><div id="slider"></div></div>
</div>
<script>
(function () {
  'use strict';
  var SIDE = 4;                 // covers shown on each side of the focused one
  var box = document.getElementById('images');
  var links = Array.prototype.slice.call(box.getElementsByTagName('a'));
  var captions = document.getElementById('captions');
  var bar = document.getElementById('scrollbar');
  var knob = document.getElementById('slider');
  var focus = 0;

  function layout() {
    var w = box.clientWidth, h = box.clientHeight;
    var coverH = Math.max(40, Math.min(h / 1.25, w / 4));
    var coverW = coverH * 0.7;
    var top = Math.max(0, (h - coverH * 1.2) / 2);
    links.forEach(function (a, i) {
      var d = i - focus, ad = Math.abs(d);
      if (ad > SIDE) { a.style.display = 'none'; return; }
      var scale = 1 - ad * 0.14;
      var cw = coverW * scale, ch = coverH * scale;
      var x = w / 2 - cw / 2 + Math.sign(d) * (ad ? coverW * (0.9 + (ad - 1) * 0.5) : 0);
      a.style.display = 'block';
      a.style.left = x + 'px';
      a.style.top = (top + (coverH - ch) / 2) + 'px';
      a.style.width = cw + 'px';
      a.style.height = ch + 'px';
      a.style.opacity = String(1 - ad / (SIDE + 1));
      a.style.zIndex = String(100 - ad);
    });
    var img = links.length ? links[focus].getElementsByTagName('img')[0] : null;
    captions.textContent = img ? img.alt : '';
    var span = bar.clientWidth - knob.offsetWidth;
    knob.style.left = (links.length > 1 ? span * focus / (links.length - 1) : 0) + 'px';
  }
  function show(i) {
    focus = Math.max(0, Math.min(links.length - 1, i));
    layout();
  }
  links.forEach(function (a, i) {
    a.addEventListener('click', function (e) {
      if (i !== focus) { e.preventDefault(); show(i); }
    });
  });
  function fromBar(clientX) {
    var r = bar.getBoundingClientRect();
    var f = (clientX - r.left - knob.offsetWidth / 2) / Math.max(1, r.width - knob.offsetWidth);
    show(Math.round(Math.max(0, Math.min(1, f)) * (links.length - 1)));
  }
  var dragging = false;
  bar.addEventListener('mousedown', function (e) { dragging = true; fromBar(e.clientX); e.preventDefault(); });
  document.addEventListener('mousemove', function (e) { if (dragging) fromBar(e.clientX); });
  document.addEventListener('mouseup', function () { dragging = false; });
  document.addEventListener('keydown', function (e) {
    if (e.key === 'ArrowRight') show(focus + 1);
    else if (e.key === 'ArrowLeft') show(focus - 1);
    else if (e.key === 'Home') show(0);
    else if (e.key === 'End') show(links.length - 1);
  });
  box.addEventListener('wheel', function (e) { show(focus + (e.deltaY > 0 || e.deltaX > 0 ? 1 : -1)); e.preventDefault(); });
  window.addEventListener('resize', layout);
  document.getElementById('loading').style.display = 'none';
  show(0);
})();
</script>
</body>
</html>
)HTML"_s;
}

} // namespace korvel

/*
 * korvel plug-in interface (Linux). Plain C; a plug-in author needs only this
 * header and a C compiler. A worked example: examples/lookup-example/ in the
 * source tree; the manual page readme/plugins.html tells the same in Japanese.
 *
 * A plug-in is a shared library placed in the program's "DLL/" folder (beside
 * the executable). Its file name ends in ".so" and has no "lib" prefix
 * ("myfetch.so"); settings that name a ".dll" refer to the same file with
 * ".so". Sub-folders of DLL/ are not scanned.
 *
 * Both directions use the platform's default C calling convention and
 * unmangled names (declare your exports extern "C" when writing C++).
 *
 * Strings: zero-terminated 8-bit strings in code page 932 (Shift-JIS with the
 * Microsoft extensions), unless stated. This holds for paths too: the host
 * converts its paths to CP932 before it passes them, and reads the paths you
 * pass to its exports as CP932. A path of ASCII characters is the same in
 * both; a path with other characters must be converted (for example with
 * iconv, "CP932" to "UTF-8") before you open it with the C library, and
 * passed back to a host export as it came. Folder paths end with "/".
 * Booleans: one byte, nonzero meaning true (KorvelBool).
 *
 * What a plug-in exports:
 *   funcGetInfo   (required) describes the plug-in: see KorvelGetInfoFunc.
 *   <entry point> the name funcGetInfo reports; see KorvelEntryFunc.
 *   funcGetStatus (optional) why the plug-in is not ready: KorvelGetStatusFunc.
 * The host reads a plug-in's description when it scans DLL/ (at every data
 * folder load); a new plug-in appears after the next load.
 *
 * The host loads the library for every call and unloads it afterwards: keep no
 * state between calls. A plug-in runs inside the program: a crash in a plug-in
 * takes the program down with it, and the host does not catch anything thrown
 * across this interface (never let a C++ exception escape an export).
 *
 * Lookup result contract: before returning, a lookup plug-in (kind "3")
 * replaces the result file (second argument of the entry point) with the rows
 * it found, one row per line in the collection's line format (see "Answer
 * lines" below), written as UTF-16 little-endian with byte-order mark and
 * CR LF line ends. A file without lines (only the byte-order mark, or empty)
 * means nothing was found. Always rewrite the file, also when nothing was
 * found: never rely on the host having emptied it. A code-acquire plug-in
 * (kind "4") writes one code per line instead (see "Code-acquire plug-ins").
 *
 * What the host exports: the functions typed below (KorvelHost...Func) under
 * the names in KORVEL_HOST_EXPORT_NAMES. Bind them through the running
 * program itself, which works for the desktop program and the command line
 * tool alike:
 *
 *     void *self = dlopen(NULL, RTLD_LAZY);
 *     KorvelHostCodeCheckFunc isbnChk =
 *         (KorvelHostCodeCheckFunc)dlsym(self, "ISBNChkFunc");
 *
 * A null result means the program that loaded you has no such export (a test
 * harness, another host): carry on without it. Link with -ldl where dlopen is
 * not in the C library.
 *
 * Host exports may be called from the thread that called the entry point
 * (a lookup runs on a worker thread); the host hands user-interface work to
 * its own user-interface thread and returns when it is done.
 *
 * Trying a plug-in without the window:
 *     korvelctl lookup DATAFOLDER CODE --plugin myfetch.so
 * prints the row the entry window would receive (exit 0), or nothing with
 * exit 4 when no row was found.
 */
#ifndef KORVEL_PLUGIN_ABI_H
#define KORVEL_PLUGIN_ABI_H

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One-byte Boolean of the interface: 0 false, anything else true. */
typedef uint8_t KorvelBool;
#define KORVEL_FALSE ((KorvelBool)0)
#define KORVEL_TRUE ((KorvelBool)1)

/* Mark your exports visible when building with -fvisibility=hidden. */
#if defined(__GNUC__)
#define KORVEL_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define KORVEL_PLUGIN_EXPORT
#endif

/* ---------------------------------------------------------------------------
 * Plug-in exports
 * ------------------------------------------------------------------------ */

/* Name of the required description export. */
#define KORVEL_GETINFO_NAME "funcGetInfo"

/* Size the host passes as bufferSize (each buffer holds this many bytes; write
 * at most bufferSize - 1 bytes and a terminating zero). */
#define KORVEL_INFO_BUFFER_SIZE 255

/*
 * void funcGetInfo(char *reserved, char *entryName, char *showName,
 *                  char *author, char *version, char *startKind,
 *                  uint16_t bufferSize);
 *
 *   reserved   host neither fills nor reads it; leave it alone.
 *   entryName  name of your lookup entry point (plain ASCII).
 *   showName   display name, CP932.
 *   author     author, CP932.
 *   version    version text, CP932.
 *   startKind  kind code, one of the KORVEL_START_* strings.
 * The host allocates the six buffers (zero-filled) and frees them afterwards.
 * Called at every scan of DLL/: do nothing slow here (no network).
 */
typedef void (*KorvelGetInfoFunc)(char *reserved, char *entryName, char *showName,
                                  char *author, char *version, char *startKind,
                                  uint16_t bufferSize);

/*
 * void <entryName>(const char *dataFolder, const char *resultFile,
 *                  const char *request);
 *
 *   dataFolder  the open collection's data folder, with trailing "/" (CP932).
 *               Its Setting.ini, ItemName.ini and so on are UTF-16LE with
 *               byte-order mark; a plug-in may keep a file of its own there.
 *   resultFile  full path of the result file ("Temp.dat" in the program's
 *               "temp/" folder, CP932); replace it before returning.
 *   request     a lookup (kind "3"): one book code as the user typed or
 *               scanned it (the host passes one per call; accept several
 *               separated by line breaks, and answer one row per code
 *               found). Normalise it with ISBNChkFunc / JANChkFunc /
 *               ASINChkFunc rather than by hand. Start-up call (kinds "1",
 *               "2") and menu call (kinds "0", "2"): an empty string.
 *               Code-acquire search (kind "4"): a multi-line query, see
 *               "Code-acquire plug-ins" below.
 * No result: the host reads the result file after the call returns. The call
 * blocks the lookup (a lookup cannot be stopped while a plug-in works): keep
 * network time-outs short.
 */
typedef void (*KorvelEntryFunc)(const char *dataFolder, const char *resultFile,
                                const char *request);

/*
 * Optional: void funcGetStatus(char *buffer, uint16_t bufferSize);
 *
 * Why the plug-in cannot look anything up as it is set up now (CP932, for
 * example that its service needs keys that are not set), or an empty string
 * when it can. The host asks at every scan and shows the text in the lookup
 * settings beside the plug-in's name; a plug-in with a reason is not asked
 * for lookups. A plug-in without this export is taken as ready.
 * The host passes a zero-filled buffer of KORVEL_INFO_BUFFER_SIZE bytes.
 * Like funcGetInfo it must answer at once: look at your settings, not at the
 * network.
 */
#define KORVEL_GETSTATUS_NAME "funcGetStatus"
typedef void (*KorvelGetStatusFunc)(char *buffer, uint16_t bufferSize);

/*
 * Optional: uint32_t funcGetCapabilities(void);
 *
 * What the plug-in declares about itself, as KORVEL_CAP_* bits. Without this
 * export a plug-in declares nothing (an older plug-in whose file name holds
 * "amazon" is still taken as KORVEL_CAP_TELLS_BY_HOST).
 *
 *   KORVEL_CAP_TELLS_BY_HOST  the plug-in tells the user of failures (no
 *                             network, refused keys, an unreadable answer)
 *                             through DllMessageAmazonEnd: the host shows the
 *                             message when the plug-in is the one lookup
 *                             plug-in asked, and a bulk lookup stops.
 */
#define KORVEL_GETCAPABILITIES_NAME "funcGetCapabilities"
#define KORVEL_CAP_TELLS_BY_HOST 0x00000001u
typedef uint32_t (*KorvelGetCapabilitiesFunc)(void);

/* Kind codes (startKind). The host compares the whole string. */
#define KORVEL_START_TOOL "0"       /* menu item, called when clicked            */
#define KORVEL_START_STARTUP "1"    /* called at each folder load, listed only   */
#define KORVEL_START_STARTUP_TOOL "2" /* called at each folder load and a menu item */
#define KORVEL_START_LOOKUP "3"     /* book lookup: entry window and bulk lookup */
#define KORVEL_START_ACQUIRE "4"    /* code-acquire search                       */
/* Any other value: listed in the menu only, never called.
 * A kind "3" plug-in is offered in the lookup settings (the entry window's
 * priority list and the bulk lookup's choice); it is asked only once the user
 * has chosen it there, or named with korvelctl lookup --plugin. */

/* ---------------------------------------------------------------------------
 * Answer lines (the lookup result file)
 *
 * One row (one book) per line. A line is comma text of at least
 * KORVEL_MIN_LINE_FIELDS fields; write KORVEL_LINE_FIELDS (71) as the program
 * does: field index = item number - 1 (KORVEL_FIELD_INDEX), fields 68..70
 * empty. A line with fewer than 68 fields is refused: the host shows an error
 * and uses only the rows before it.
 *
 * Encoding of each field value, in this order:
 *   1. In the five multi-line items (KORVEL_IS_MULTILINE_ITEM: 10, 19, 37,
 *      40, 68) every line break (CR LF) becomes "$$"
 *      (KORVEL_LINE_BREAK_MARK); the host turns "$$" back into CR LF. Other
 *      items must not contain line breaks at all.
 *   2. Every half-width double quote '"' becomes U+201D RIGHT DOUBLE QUOTATION
 *      MARK and every half-width comma ',' becomes U+FF0C FULLWIDTH COMMA
 *      (KORVEL_QUOTE_SUBSTITUTE, KORVEL_COMMA_SUBSTITUTE): stored rows never
 *      hold those two characters.
 *   3. Fields are joined with ','. A field holding any character from U+0001
 *      to U+0020 (space, tab, control characters) is enclosed in double
 *      quotes. This is not optional: the host ends an unquoted field at the
 *      first such character, and skips such characters before a field. (After
 *      step 2 no '"' is left inside a field; if one were, it would be
 *      doubled inside the quotes.) An empty field is nothing between two
 *      commas, so a line typically ends with ",,,".
 *
 * File: UTF-16 little-endian, starting with the byte-order mark FF FE, every
 * line (the last one included) ended by CR LF (0D 00 0A 00). Characters
 * beyond U+FFFF are written as surrogate pairs.
 *
 * Example (a title holding a space, an author, a memo of two lines; most
 * fields left out):
 *     9784101010137,"こころ 新装版",ｺｺﾛ,,,夏目漱石,…,一行目$$二行目,…
 *
 * Value forms the program expects:
 *   dates      three items (year, month, day): "2003", "05", "09" (four
 *              digits, two digits, two digits); "**" for an unknown month or
 *              day ("2003", "05", "**"); all three empty for no date.
 *   KindCD     the four digits of the Japanese book classification code,
 *              without the "C" the lists show in front ("0055").
 *   Price, PurchasePrice, Page, Edition   digits only ("1500", "404").
 *   Volume     volume number or designation; empty for a single volume.
 *   TitleKana, Author1Kana, Author2Kana   the reading, as the user keeps it
 *              (usually half-width katakana).
 *   FrontCover a cover picture: an http(s) URL or a local file path.
 *   Link       a URL of the book's page.
 *
 * What the host does with an answer (exact):
 *   - Item 20 (KORVEL_ITEM_COUNT) is never read: write it empty.
 *   - Item 41 (KORVEL_ITEM_UKNO, the user category): an empty value or
 *     "-----" reads as "0" (no user category). Leave it empty.
 *   - Whenever the host reads rows from the lookup result or from the bulk
 *     download file, it overwrites these items with the data folder's
 *     defaults (Setting.ini, section [Entry]) whatever the plug-in wrote:
 *         item 21 Purachase    <- key PurachaseSet (default "購入")
 *         item 23 Tax1         <- key TaxSet       (default "0")
 *         item 25 Tax2         <- key TaxSet       (default "0")
 *         item 47 Read         <- key ReadSet      (default "既読")
 *         items 63, 64, 65 (Date4 year, month, day) <- today's date as
 *                 "yyyy", "mm", "dd", only when DateOutSet=1 (default 0;
 *                 otherwise the plug-in's values stand).
 *     Leave these items empty.
 *   - The entry window, the chooser for an existing row and the bulk lookup
 *     through the entry window's priority list take over only items 1..19
 *     and 21..40 (dates as one piece), only those the user enabled in the
 *     lookup settings, and only into fields that are still empty (in the
 *     chooser the user may choose to overwrite); only the first row of an
 *     answer is used there. The bulk lookup with one chosen plug-in keeps
 *     every row of the answer as written (after the overwrites above), so
 *     items 41..68 reach the collection only that way: leave them empty
 *     unless you mean them.
 * ------------------------------------------------------------------------ */

#define KORVEL_ITEM_TOTAL 68      /* items 1..68                               */
#define KORVEL_LINE_FIELDS 71     /* fields of a line as the program writes it */
#define KORVEL_MIN_LINE_FIELDS 68 /* fewer is a line the host refuses          */

/* Field index of an item in an answer line. */
#define KORVEL_FIELD_INDEX(item) ((item) - 1)

/* The items whose values may hold line breaks (stored as "$$"). */
#define KORVEL_IS_MULTILINE_ITEM(item)                                                 \
    ((item) == 10 || (item) == 19 || (item) == 37 || (item) == 40 || (item) == 68)
#define KORVEL_LINE_BREAK_MARK "$$"

/* Stand-ins for '"' and ',' inside field values: code points and UTF-8. */
#define KORVEL_QUOTE_SUBSTITUTE 0x201Du          /* ” */
#define KORVEL_COMMA_SUBSTITUTE 0xFF0Cu          /* ， */
#define KORVEL_QUOTE_SUBSTITUTE_UTF8 "\xE2\x80\x9D"
#define KORVEL_COMMA_SUBSTITUTE_UTF8 "\xEF\xBC\x8C"

/* The byte-order mark and line end of the result file, as bytes. */
#define KORVEL_RESULT_BOM "\xFF\xFE"
#define KORVEL_RESULT_LINE_END "\x0D\x00\x0A\x00" /* 4 bytes: CR LF in UTF-16LE */

/* The item catalogue: item number = enum value, field index = value - 1.
 * The Japanese text is the default display name (the user may rename items;
 * the numbers never change). "*" marks the multi-line items. */
typedef enum KorvelItem {
    KORVEL_ITEM_ISBN = 1,            /* ISBN: book code (ISBN, JAN or ASIN)    */
    KORVEL_ITEM_TITLE = 2,           /* タイトル                               */
    KORVEL_ITEM_TITLE_KANA = 3,      /* タイトルカナ: reading of the title     */
    KORVEL_ITEM_SUB_TITLE = 4,       /* サブタイトル                           */
    KORVEL_ITEM_VOLUME = 5,          /* 巻                                     */
    KORVEL_ITEM_AUTHOR1 = 6,         /* 作者1                                  */
    KORVEL_ITEM_AUTHOR1_KANA = 7,    /* 作者1カナ                              */
    KORVEL_ITEM_AUTHOR2 = 8,         /* 作者2                                  */
    KORVEL_ITEM_AUTHOR2_KANA = 9,    /* 作者2カナ                              */
    KORVEL_ITEM_OTHER_AUTHOR = 10,   /* その他の作者 *                         */
    KORVEL_ITEM_KIND_CD = 11,        /* 分類コード: four digits                */
    KORVEL_ITEM_KIND = 12,           /* 分類: genre text                       */
    KORVEL_ITEM_PUBLICATION = 13,    /* 発行所: publisher                      */
    KORVEL_ITEM_LABELS = 14,         /* レーベル: imprint                      */
    KORVEL_ITEM_SERIES = 15,         /* シリーズ                               */
    KORVEL_ITEM_SIZE = 16,           /* サイズ: book size                      */
    KORVEL_ITEM_LINK = 17,           /* リンク: URL                            */
    KORVEL_ITEM_BASE_NOTE1 = 18,     /* 備考1 (title note)                     */
    KORVEL_ITEM_BASE_NOTE2 = 19,     /* 備考2 (title note) *                   */
    KORVEL_ITEM_COUNT = 20,          /* Count: not stored, always empty        */
    KORVEL_ITEM_PURACHASE = 21,      /* 購入/未購入 (host default)             */
    KORVEL_ITEM_PRICE = 22,          /* 定価: list price                       */
    KORVEL_ITEM_TAX1 = 23,           /* 消費税 of the list price (host default) */
    KORVEL_ITEM_PURCHASE_PRICE = 24, /* 購入価格: price paid                   */
    KORVEL_ITEM_TAX2 = 25,           /* 消費税 of the price paid (host default) */
    KORVEL_ITEM_FIRST_Y = 26,        /* 初版発行日: year                       */
    KORVEL_ITEM_FIRST_M = 27,        /*   month                                */
    KORVEL_ITEM_FIRST_D = 28,        /*   day                                  */
    KORVEL_ITEM_EDITION = 29,        /* 版: printing number                    */
    KORVEL_ITEM_EDITION_Y = 30,      /* 発行 (this printing): year             */
    KORVEL_ITEM_EDITION_M = 31,      /*   month                                */
    KORVEL_ITEM_EDITION_D = 32,      /*   day                                  */
    KORVEL_ITEM_SCHEDULE_Y = 33,     /* 発売予定日: year                       */
    KORVEL_ITEM_SCHEDULE_M = 34,     /*   month                                */
    KORVEL_ITEM_SCHEDULE_D = 35,     /*   day                                  */
    KORVEL_ITEM_PAGE = 36,           /* ページ数                               */
    KORVEL_ITEM_MEMO = 37,           /* 内容: description *                    */
    KORVEL_ITEM_FRONT_COVER = 38,    /* 画像: cover URL or path                */
    KORVEL_ITEM_DETAILS_NOTE1 = 39,  /* 備考1 (volume note)                    */
    KORVEL_ITEM_DETAILS_NOTE2 = 40,  /* 備考2 (volume note) *                  */
    KORVEL_ITEM_UKNO = 41,           /* user category number: leave empty      */
    KORVEL_ITEM_CAVINET = 42,        /* 保管場所: storage place                */
    KORVEL_ITEM_LEND_CAVINET = 43,   /* 貸出場所: lent to                      */
    KORVEL_ITEM_LEND_Y = 44,         /* 貸出日: year                           */
    KORVEL_ITEM_LEND_M = 45,         /*   month                                */
    KORVEL_ITEM_LEND_D = 46,         /*   day                                  */
    KORVEL_ITEM_READ = 47,           /* 既読/未読 (host default)               */
    KORVEL_ITEM_READ_START_Y = 48,   /* 読書開始日: year                       */
    KORVEL_ITEM_READ_START_M = 49,   /*   month                                */
    KORVEL_ITEM_READ_START_D = 50,   /*   day                                  */
    KORVEL_ITEM_READ_END_Y = 51,     /* 読書終了日: year                       */
    KORVEL_ITEM_READ_END_M = 52,     /*   month                                */
    KORVEL_ITEM_READ_END_D = 53,     /*   day                                  */
    KORVEL_ITEM_DATE1_Y = 54,        /* 備考1 (free date 1): year              */
    KORVEL_ITEM_DATE1_M = 55,        /*   month                                */
    KORVEL_ITEM_DATE1_D = 56,        /*   day                                  */
    KORVEL_ITEM_DATE2_Y = 57,        /* 備考2 (free date 2): year              */
    KORVEL_ITEM_DATE2_M = 58,        /*   month                                */
    KORVEL_ITEM_DATE2_D = 59,        /*   day                                  */
    KORVEL_ITEM_DATE3_Y = 60,        /* 備考3 (free date 3): year              */
    KORVEL_ITEM_DATE3_M = 61,        /*   month                                */
    KORVEL_ITEM_DATE3_D = 62,        /*   day                                  */
    KORVEL_ITEM_DATE4_Y = 63,        /* 備考4 (free date 4): year (host date)  */
    KORVEL_ITEM_DATE4_M = 64,        /*   month                                */
    KORVEL_ITEM_DATE4_D = 65,        /*   day                                  */
    KORVEL_ITEM_OTHER_NOTE1 = 66,    /* 備考5                                  */
    KORVEL_ITEM_OTHER_NOTE2 = 67,    /* 備考6                                  */
    KORVEL_ITEM_OTHER_NOTE3 = 68     /* 備考7 *                                */
} KorvelItem;

/* ---------------------------------------------------------------------------
 * Code-acquire plug-ins (kind "4")
 *
 * The bulk registration page can fill its code list through the plug-in the
 * lookup settings name as the code-acquire plug-in. The host removes the
 * result file, calls the entry point with one of two request texts (lines
 * separated by CR LF, CP932) and appends the text of the result file to the
 * bulk code list. Answer with one code per line; the file is read as UTF-16
 * or UTF-8 when it starts with a byte-order mark, else as CP932.
 *
 * Word search: three lines, one per search field (captions from the option
 * file's [Name] 1..3), each field's text followed by one space; every '%' the
 * user typed is sent as U+FF05 '％':
 *     <field 1> " " CR LF <field 2> " " CR LF <field 3> " " CR LF
 *
 * New-release search (only when the option file has [Option] NewVolume=1;
 * otherwise the user is told the plug-in does not support it and the plug-in
 * is not called): one call per distinct first author (item 6) of the
 * collection, five lines, no line break after the last:
 *     " "                                     (line 1)
 *     <author> " "                            (line 2)
 *     " "                                     (line 3)
 *     <year>                                  (line 4, e.g. "%32%30%32%34")
 *     <month>                                 (line 5, e.g. "%36")
 * The author is item 6 in upper case with half- and full-width spaces removed
 * and '%' made '％'; author, year (4 digits) and month (1 to 12 as typed) are
 * each sent percent-encoded: every byte of the UTF-8 form as "%" and two
 * upper-case hex digits, letters and digits included. Wanted: codes of books
 * released in that month or later.
 *
 * Option file: <library name without ".so">.ini beside the library
 * ("myfind.so" -> "DLL/myfind.ini"), CP932 text without byte-order mark,
 * optional:
 *     [Name]
 *     1=タイトル      ; caption of search field 1 (default "タイトル")
 *     2=作者          ; caption of search field 2 (default empty)
 *     3=              ; caption of search field 3 (default empty)
 *     [Option]
 *     NewVolume=1     ; supports the new-release search (default 0)
 * Any other sections are yours: the host reads only these.
 * ------------------------------------------------------------------------ */
#define KORVEL_OPTION_SECTION_NAME "Name"
#define KORVEL_OPTION_SECTION_OPTION "Option"
#define KORVEL_OPTION_KEY_NEW_VOLUME "NewVolume"
#define KORVEL_ACQUIRE_NEW_RELEASE_LINES 5
#define KORVEL_ACQUIRE_WORD_LINES 3

/* ---------------------------------------------------------------------------
 * Host exports (call back into the program)
 *
 * Paths and texts passed to these are CP932, like the ones the host passes
 * to you. The download exports go through the user's proxy settings, speak
 * http and https only, give up after 10 seconds without progress, and on any
 * failure (no answer, an HTTP status of 400 or above, a file that cannot be
 * written) set the host's stop flag, which ends a running lookup after the
 * current plug-in returns.
 * ------------------------------------------------------------------------ */

/* InternetConnectFunc(url): true when a session and the URL could be opened.
 * On false the code the last code check took off the bulk list goes back. */
typedef KorvelBool (*KorvelHostInternetConnectFunc)(const char *url);

/* HTTPBDownloadFunc(buffer, url): copies at most the first 255 bytes of the
 * response body, zero-terminated, into buffer (at least 256 bytes). The buffer
 * is left untouched when the URL cannot be opened. */
typedef void (*KorvelHostHTTPBDownloadFunc)(char *buffer, const char *url);

/* HTTPDownloadFunc(filePath, url): downloads the body into the file. An old
 * file of that name is deleted first; the new one appears whole or not at
 * all. */
typedef void (*KorvelHostHTTPDownloadFunc)(const char *filePath, const char *url);

/* HTTPBinaryDownloadFunc(filePath, url): as HTTPDownloadFunc; true on
 * success. On false the last taken bulk code goes back on the list. */
typedef KorvelBool (*KorvelHostHTTPBinaryDownloadFunc)(const char *filePath,
                                                       const char *url);

/* HTTPFlagDownloadFunc(filePath, url, flags): as HTTPBinaryDownloadFunc with
 * 32-bit URL-open flags that carry the WinInet values. Only one of them
 * changes anything here: KORVEL_HTTP_FLAG_NO_AUTO_REDIRECT, which makes the
 * host keep the redirect answer itself (its body) instead of following it
 * (redirects are otherwise followed, up to 10). Every other bit is accepted
 * and ignored: there is no cache to reload or bypass, and certificate
 * checks are never switched off. The named values below are the ones
 * plug-ins commonly pass; HTTPBinaryDownloadFunc is this call with 0. */
typedef KorvelBool (*KorvelHostHTTPFlagDownloadFunc)(const char *filePath, const char *url,
                                                     uint32_t flags);

#define KORVEL_HTTP_FLAG_NO_AUTO_REDIRECT 0x00200000u /* honoured: no redirects */
/* Accepted and ignored: */
#define KORVEL_HTTP_FLAG_RELOAD 0x80000000u
#define KORVEL_HTTP_FLAG_NO_CACHE_WRITE 0x04000000u
#define KORVEL_HTTP_FLAG_SECURE 0x00800000u
#define KORVEL_HTTP_FLAG_KEEP_CONNECTION 0x00400000u
#define KORVEL_HTTP_FLAG_NO_COOKIES 0x00080000u
#define KORVEL_HTTP_FLAG_IGNORE_CERT_DATE_INVALID 0x00002000u
#define KORVEL_HTTP_FLAG_IGNORE_CERT_CN_INVALID 0x00001000u
#define KORVEL_HTTP_FLAG_PRAGMA_NOCACHE 0x00000100u

/* RefreshFunc(): reloads the open data folder (rescanning the plug-ins). */
typedef void (*KorvelHostRefreshFunc)(void);

/* ExportFunc(source, destination): copies a file; false when the source does
 * not exist or both paths are the same. */
typedef KorvelBool (*KorvelHostExportFunc)(const char *source, const char *destination);

/* SelectExportFunc(filePath): deletes the file, then writes the rows of the
 * current search result list to it; false when there is no such list. */
typedef KorvelBool (*KorvelHostSelectExportFunc)(const char *filePath);

/* InportFunc(filePath): imports the file into the open collection. */
typedef void (*KorvelHostInportFunc)(const char *filePath);

/* ISBNChkFunc / JANChkFunc / ASINChkFunc(code): the normalised code (for
 * ASINChkFunc the ten-character ASIN), or NULL when the code is invalid.
 * ISBNChkFunc drops "-" and " ", turns a Japanese ISBN-10 (group 4) into its
 * ISBN-13, keeps the first 13 digits of a 26-digit double scan and passes a
 * code starting with "B" (an ASIN) unchecked.
 * The string belongs to the host and stays valid; never free it.
 * A code equal to a line of the bulk code list is taken off that list. */
typedef char *(*KorvelHostCodeCheckFunc)(const char *code);

/* PluginListFunc(filePath): writes the list of the host and the registered
 * plug-ins (display name, author, version, file name; CP932 comma text, one
 * line each, the host first). Always true. */
typedef KorvelBool (*KorvelHostPluginListFunc)(const char *filePath);

/* AcquireCDShow(filePath): appends the file's codes to the bulk code list and
 * shows the bulk lookup page. */
typedef void (*KorvelHostAcquireCDShowFunc)(const char *filePath);

/* EucSjisFunc(filePath): converts the file from EUC-JP to CP932 in place. */
typedef void (*KorvelHostEucSjisFunc)(const char *filePath);

/* WaitWindowView(caption): opens the progress window and clears the stop
 * flag. caption is a host string (KorvelHostString below): pass the address
 * of its first character. */
typedef void (*KorvelHostWaitWindowViewFunc)(const uint16_t *caption);

/* WaitBarView(position, maximum): updates the progress window; false when no
 * progress window is open, which is how a plug-in learns that the user
 * pressed stop. 0 and 0 leave bar and counter as they are. maximum must not
 * be 0 with a nonzero position. */
typedef KorvelBool (*KorvelHostWaitBarViewFunc)(int32_t position, int32_t maximum);

/* WaitWindowClose(): closes the progress window if it is open. */
typedef void (*KorvelHostWaitWindowCloseFunc)(void);

/* DllMessageAmazonEnd(message): during a bulk lookup shows the message as a
 * warning and stops the lookup; otherwise does nothing. CP932. */
typedef void (*KorvelHostDllMessageAmazonEndFunc)(const char *message);

/* ProxyForUrlFunc(url, info): how a plug-in's own connection to url should
 * go under the user's proxy settings (the proxy group of the lookup
 * settings), so that a plug-in doing its own HTTP leaves the machine the same
 * way as the host's downloads. Ask once per URL, just before connecting.
 * Set info->size to sizeof(KorvelProxyInfo) before the call; the host fills
 * the rest. False (info untouched) when info is null or its size is too small.
 *
 *   KORVEL_PROXY_DIRECT       connect directly, ignoring the environment's
 *                             proxy variables (libcurl: CURLOPT_PROXY "").
 *                             Also the answer for a local address when the
 *                             user bypasses the proxy for local addresses.
 *   KORVEL_PROXY_ENVIRONMENT  the system's proxy: the environment variables
 *                             http_proxy, https_proxy, no_proxy (libcurl does
 *                             this when CURLOPT_PROXY is left unset).
 *   KORVEL_PROXY_EXPLICIT     through proxy ("host:port", a plain HTTP proxy;
 *                             libcurl: CURLOPT_PROXY), except for the hosts in
 *                             noProxy (libcurl CURLOPT_NOPROXY syntax; it
 *                             matters when a redirect leads elsewhere). When
 *                             authorization is not empty, send it as the
 *                             value of a "Proxy-Authorization" header to the
 *                             proxy only (libcurl: CURLOPT_PROXYHEADER with
 *                             CURLHEADER_SEPARATE), never to the server. It
 *                             carries the user's proxy password: never log
 *                             or store it, and clear your copy after use. */
#define KORVEL_PROXY_DIRECT 0
#define KORVEL_PROXY_ENVIRONMENT 1
#define KORVEL_PROXY_EXPLICIT 2

typedef struct KorvelProxyInfo {
    uint32_t size;              /* in: sizeof(KorvelProxyInfo)               */
    int32_t mode;               /* out: one of KORVEL_PROXY_*                */
    char proxy[512];            /* out: "host:port", explicit mode only      */
    char noProxy[512];          /* out: hosts reached directly, explicit mode */
    char authorization[1024];   /* out: "Basic ..." or "", explicit mode     */
} KorvelProxyInfo;

typedef KorvelBool (*KorvelHostProxyForUrlFunc)(const char *url, KorvelProxyInfo *info);

/* The exported names, in the order of the types above (20 names). */
#define KORVEL_HOST_EXPORT_NAMES                                                       \
    "InternetConnectFunc", "HTTPBDownloadFunc", "HTTPDownloadFunc",                    \
        "HTTPBinaryDownloadFunc", "HTTPFlagDownloadFunc", "RefreshFunc", "ExportFunc", \
        "SelectExportFunc", "InportFunc", "ISBNChkFunc", "JANChkFunc", "ASINChkFunc",   \
        "PluginListFunc", "AcquireCDShow", "EucSjisFunc", "WaitWindowView",             \
        "WaitBarView", "WaitWindowClose", "DllMessageAmazonEnd", "ProxyForUrlFunc"
#define KORVEL_HOST_EXPORT_COUNT 20

/* ---------------------------------------------------------------------------
 * Host string (the WaitWindowView caption)
 *
 * UTF-16 characters preceded by two 32-bit fields and followed by a zero
 * character:
 *
 *     offset -8  int32_t  reference count (-1 for a constant)
 *     offset -4  int32_t  length in UTF-16 units, without the final zero
 *     offset  0  uint16_t characters[length], then 0
 *
 * The pointer passed is the address of characters[0]. A fixed-size constant:
 *
 *     static const KORVEL_HOST_STRING(7) caption =
 *         { -1, 7, { 0x691C, 0x7D22, 0x4E2D, 0x2026, 0x2026, 0x2026, 0x2026, 0 } };
 *     waitWindowView(caption.characters);
 * ------------------------------------------------------------------------ */
#define KORVEL_HOST_STRING(n)                                                          \
    struct {                                                                           \
        int32_t refCount;                                                              \
        int32_t length;                                                                \
        uint16_t characters[(n) + 1];                                                  \
    }

/* Offsets of the two fields in front of the characters, in bytes. */
#define KORVEL_HOST_STRING_REFCOUNT_OFFSET (-8)
#define KORVEL_HOST_STRING_LENGTH_OFFSET (-4)

/* The length field of a host string, given the address of its characters. */
static inline int32_t korvelHostStringLength(const uint16_t *characters)
{
    const unsigned char *p = (const unsigned char *)characters + KORVEL_HOST_STRING_LENGTH_OFFSET;
    int32_t length;
    memcpy(&length, p, sizeof length);
    return length;
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KORVEL_PLUGIN_ABI_H */

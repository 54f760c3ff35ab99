/*
 * lookup-example: a lookup plug-in (kind "3") for korvel, in plain C.
 *
 * It answers from "example-books.txt" beside the library (UTF-8, one book a
 * line, fields separated by tabs; the file says which). For each code of the
 * request it lets the host normalise the code (the host export ISBNChkFunc),
 * looks the code up in the file and writes the book it finds to the result
 * file as one answer line, UTF-16LE with byte-order mark. A code it does not
 * know gives no line; no line at all means "nothing found".
 *
 * Build it without the rest of korvel; the header is all it needs:
 *     cc -std=c11 -Wall -Wextra -shared -fPIC -fvisibility=hidden \
 *        -I<korvel source>/src/plugin -o lookup-example.so lookup-example.c -ldl
 * then copy lookup-example.so and example-books.txt into the program's DLL/
 * folder and try it:
 *     korvelctl lookup <data folder> 9784101010137 --plugin lookup-example.so
 */
#define _GNU_SOURCE /* dladdr, getline, strdup */
#include "KorvelPluginAbi.h"

#include <dlfcn.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define BOOKS_FILE "example-books.txt"

/* --------------------------------------------------------------- text buffer */

/* A growing byte buffer. After a failed allocation it keeps what it had and
 * says so in `failed`; callers check once at the end. */
typedef struct {
    char *data;
    size_t size;
    size_t capacity;
    int failed;
} Text;

static void text_append(Text *t, const char *bytes, size_t n)
{
    if (t->failed)
        return;
    if (t->size + n + 1 > t->capacity) {
        size_t capacity = t->capacity ? t->capacity * 2 : 256;
        while (capacity < t->size + n + 1)
            capacity *= 2;
        char *grown = realloc(t->data, capacity);
        if (!grown) {
            t->failed = 1;
            return;
        }
        t->data = grown;
        t->capacity = capacity;
    }
    memcpy(t->data + t->size, bytes, n);
    t->size += n;
    t->data[t->size] = '\0'; /* so that data can be read as a C string */
}

static void text_puts(Text *t, const char *s) { text_append(t, s, strlen(s)); }

static void text_free(Text *t)
{
    free(t->data);
    memset(t, 0, sizeof *t);
}

/* --------------------------------------------------------------- UTF-8 to UTF-16LE */

/* Decodes the code point at s (n bytes left) into *cp and returns the bytes
 * it used. A broken, overlong or surrogate sequence gives U+FFFD and uses
 * the bytes up to where it broke, so the next call starts afresh. */
static size_t next_code_point(const unsigned char *s, size_t n, uint32_t *cp)
{
    const unsigned char c = s[0];
    size_t length;
    uint32_t value, smallest;
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        value = c & 0x1Fu;
        smallest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        value = c & 0x0Fu;
        smallest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        value = c & 0x07u;
        smallest = 0x10000;
    } else {
        *cp = 0xFFFD;
        return 1;
    }
    for (size_t k = 1; k < length; ++k) {
        if (k >= n || (s[k] & 0xC0) != 0x80) {
            *cp = 0xFFFD;
            return k;
        }
        value = (value << 6) | (s[k] & 0x3Fu);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        value = 0xFFFD;
    *cp = value;
    return length;
}

static void append_utf16_unit(Text *out, uint32_t unit)
{
    const char bytes[2] = {(char)(unit & 0xFF), (char)((unit >> 8) & 0xFF)};
    text_append(out, bytes, 2);
}

/* Appends UTF-8 text as UTF-16LE; characters beyond U+FFFF become a
 * surrogate pair. */
static void append_utf16le(Text *out, const char *utf8, size_t n)
{
    const unsigned char *s = (const unsigned char *)utf8;
    size_t i = 0;
    while (i < n) {
        uint32_t cp;
        i += next_code_point(s + i, n - i, &cp);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            append_utf16_unit(out, 0xD800 + (cp >> 10));
            append_utf16_unit(out, 0xDC00 + (cp & 0x3FF));
        } else {
            append_utf16_unit(out, cp);
        }
    }
}

/* --------------------------------------------------------------- answer line */

/* Appends one field of an answer line (UTF-8). Line breaks become "$$" in
 * the multi-line items and a space elsewhere; '"' and ',' become their
 * full-width stand-ins; a field holding a space or a control character goes
 * in double quotes, because the host ends an unquoted field there. */
static void append_field(Text *line, int item, const char *value)
{
    Text field = {0};
    for (const char *p = value; *p; ++p) {
        if (p[0] == '\r' && p[1] == '\n')
            ++p; /* CR LF is one line break */
        if (*p == '\r' || *p == '\n')
            text_puts(&field, KORVEL_IS_MULTILINE_ITEM(item) ? KORVEL_LINE_BREAK_MARK : " ");
        else if (*p == '"')
            text_puts(&field, KORVEL_QUOTE_SUBSTITUTE_UTF8);
        else if (*p == ',')
            text_puts(&field, KORVEL_COMMA_SUBSTITUTE_UTF8);
        else
            text_append(&field, p, 1);
    }
    int quote = 0;
    for (size_t i = 0; i < field.size; ++i)
        if ((unsigned char)field.data[i] <= 0x20)
            quote = 1;
    if (quote)
        text_puts(line, "\"");
    if (field.size)
        text_append(line, field.data, field.size);
    if (quote)
        text_puts(line, "\"");
    line->failed |= field.failed;
    text_free(&field);
}

/* The answer line of one book: items[n] is the value of item n (UTF-8, NULL
 * for empty). All 71 fields, as the program writes its own lines. */
static void append_row(Text *line, const char *const items[KORVEL_ITEM_TOTAL + 1])
{
    for (int field = 0; field < KORVEL_LINE_FIELDS; ++field) {
        const int item = field + 1; /* field index = item number - 1 */
        if (field > 0)
            text_puts(line, ",");
        if (item <= KORVEL_ITEM_TOTAL && items[item])
            append_field(line, item, items[item]);
    }
}

/* --------------------------------------------------------------- the book list */

/* Columns of example-books.txt and the items they fill; the first edition
 * date fills three items (year, month, day). */
enum { COL_ISBN, COL_TITLE, COL_TITLE_KANA, COL_AUTHOR, COL_AUTHOR_KANA, COL_PUBLISHER, COL_LABEL,
       COL_SIZE, COL_PRICE, COL_FIRST_EDITION, COL_PAGES, COL_CONTENTS, COL_COVER, COLUMNS };

static const int kColumnItem[COLUMNS] = {
    [COL_ISBN] = KORVEL_ITEM_ISBN,
    [COL_TITLE] = KORVEL_ITEM_TITLE,
    [COL_TITLE_KANA] = KORVEL_ITEM_TITLE_KANA,
    [COL_AUTHOR] = KORVEL_ITEM_AUTHOR1,
    [COL_AUTHOR_KANA] = KORVEL_ITEM_AUTHOR1_KANA,
    [COL_PUBLISHER] = KORVEL_ITEM_PUBLICATION,
    [COL_LABEL] = KORVEL_ITEM_LABELS,
    [COL_SIZE] = KORVEL_ITEM_SIZE,
    [COL_PRICE] = KORVEL_ITEM_PRICE,
    [COL_FIRST_EDITION] = KORVEL_ITEM_FIRST_Y, /* and _M, _D */
    [COL_PAGES] = KORVEL_ITEM_PAGE,
    [COL_CONTENTS] = KORVEL_ITEM_MEMO,
    [COL_COVER] = KORVEL_ITEM_FRONT_COVER,
};

/* The folder this library was loaded from, with "/": its book list is
 * there. Any address inside the library tells dladdr which file it is. */
static const char kAnchor = 0;

static int books_path(char *out, size_t size)
{
    Dl_info info;
    if (!dladdr(&kAnchor, &info) || !info.dli_fname)
        return 0;
    const char *slash = strrchr(info.dli_fname, '/');
    const int folder = slash ? (int)(slash - info.dli_fname + 1) : 0;
    const int n = snprintf(out, size, "%.*s%s", folder, info.dli_fname, BOOKS_FILE);
    return n > 0 && (size_t)n < size;
}

static FILE *open_books(void)
{
    char path[4096];
    return books_path(path, sizeof path) ? fopen(path, "r") : NULL;
}

/* "yyyy/mm/dd" into the three date items; a missing month or day is "**",
 * as the program stores a partial date. */
static void split_date(char *date, const char *items[])
{
    if (!*date)
        return;
    char *month = strchr(date, '/');
    char *day = month ? strchr(month + 1, '/') : NULL;
    if (month)
        *month++ = '\0';
    if (day)
        *day++ = '\0';
    items[KORVEL_ITEM_FIRST_Y] = date;
    items[KORVEL_ITEM_FIRST_M] = month && *month ? month : "**";
    items[KORVEL_ITEM_FIRST_D] = day && *day ? day : "**";
}

/* The two characters "\n" of the file as a real line break. */
static void unescape_line_breaks(char *s)
{
    char *to = s;
    for (const char *from = s; *from; ++from) {
        if (from[0] == '\\' && from[1] == 'n') {
            *to++ = '\n';
            ++from;
        } else {
            *to++ = *from;
        }
    }
    *to = '\0';
}

/* Appends the answer line of the book with this code; false when the list
 * does not hold it. */
static int append_book(Text *line, const char *code)
{
    FILE *books = open_books();
    if (!books)
        return 0;
    int found = 0;
    char *text = NULL;
    size_t capacity = 0;
    ssize_t length;
    while (!found && (length = getline(&text, &capacity, books)) >= 0) {
        while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
            text[--length] = '\0';
        if (length == 0 || text[0] == '#')
            continue;
        char *column[COLUMNS] = {0};
        char *p = text;
        for (int c = 0; c < COLUMNS && p; ++c) {
            column[c] = p;
            p = strchr(p, '\t');
            if (p)
                *p++ = '\0';
        }
        if (strcmp(column[COL_ISBN], code) != 0)
            continue;
        const char *items[KORVEL_ITEM_TOTAL + 1] = {0};
        for (int c = 0; c < COLUMNS; ++c) {
            if (!column[c] || !*column[c])
                continue;
            if (c == COL_FIRST_EDITION) {
                split_date(column[c], items);
                continue;
            }
            if (c == COL_CONTENTS)
                unescape_line_breaks(column[c]);
            items[kColumnItem[c]] = column[c];
        }
        /* Items 21, 23, 25 and 47 stay empty: the host sets them from the
         * data folder's defaults anyway. */
        append_row(line, items);
        found = 1;
    }
    free(text);
    fclose(books);
    return found;
}

/* --------------------------------------------------------------- host services */

/* The host's ISBN check, or NULL when the program that loaded us has none
 * (then codes are taken as they are). */
static KorvelHostCodeCheckFunc host_isbn_check(void)
{
    void *self = dlopen(NULL, RTLD_LAZY);
    if (!self)
        return NULL;
    KorvelHostCodeCheckFunc check = (KorvelHostCodeCheckFunc)dlsym(self, "ISBNChkFunc");
    dlclose(self); /* the program itself stays loaded */
    return check;
}

/* A path the host passed (CP932) as the file system wants it (UTF-8).
 * ASCII is the same in both; anything else goes through iconv. The caller
 * frees the result. */
static char *native_path(const char *cp932)
{
    int ascii = 1;
    for (const unsigned char *p = (const unsigned char *)cp932; *p; ++p)
        if (*p >= 0x80)
            ascii = 0;
    if (ascii)
        return strdup(cp932);
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == (iconv_t)-1)
        return strdup(cp932);
    size_t in_left = strlen(cp932), out_left = in_left * 3 + 1;
    char *out = calloc(1, out_left);
    char *in = (char *)cp932, *to = out;
    if (out && iconv(cd, &in, &in_left, &to, &out_left) == (size_t)-1) {
        free(out);
        out = strdup(cp932);
    }
    iconv_close(cd);
    return out;
}

/* --------------------------------------------------------------- exports */

static void put(char *buffer, uint16_t size, const char *text)
{
    if (buffer && size > 0)
        snprintf(buffer, size, "%s", text);
}

KORVEL_PLUGIN_EXPORT void funcGetInfo(char *reserved, char *entryName, char *showName, char *author,
                                      char *version, char *startKind, uint16_t bufferSize)
{
    (void)reserved;
    put(entryName, bufferSize, "ExampleLookup");
    /* "サンプル検索 (example-books.txt)" in CP932 */
    put(showName, bufferSize, "\x83\x54\x83\x93\x83\x76\x83\x8B\x8C\x9F\x8D\xF5 (" BOOKS_FILE ")");
    put(author, bufferSize, "korvel");
    put(version, bufferSize, "1.0");
    put(startKind, bufferSize, KORVEL_START_LOOKUP);
}

/* Not ready without the book list: say so, and the host does not ask us. */
KORVEL_PLUGIN_EXPORT void funcGetStatus(char *buffer, uint16_t bufferSize)
{
    FILE *books = open_books();
    if (books) {
        fclose(books);
        put(buffer, bufferSize, "");
    } else {
        /* "example-books.txt がありません" in CP932 */
        put(buffer, bufferSize, BOOKS_FILE " \x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1");
    }
}

KORVEL_PLUGIN_EXPORT void ExampleLookup(const char *dataFolder, const char *resultFile, const char *request)
{
    (void)dataFolder; /* the collection's folder: unused here */
    if (!resultFile)
        return;
    const KorvelHostCodeCheckFunc check = host_isbn_check();

    Text answer = {0};
    text_append(&answer, KORVEL_RESULT_BOM, 2);
    /* The codes of the request, one a line (strtok_r: lookups run on a
     * worker thread of the host). */
    char *codes = strdup(request ? request : "");
    char *rest = NULL;
    for (char *code = codes ? strtok_r(codes, "\r\n", &rest) : NULL; code;
         code = strtok_r(NULL, "\r\n", &rest)) {
        const char *normal = check ? check(code) : code;
        if (!normal || !*normal)
            continue; /* not a valid code */
        Text line = {0};
        if (append_book(&line, normal) && !line.failed) {
            append_utf16le(&answer, line.data, line.size);
            text_append(&answer, KORVEL_RESULT_LINE_END, 4);
        }
        text_free(&line);
    }
    free(codes);

    /* Always replace the file: left alone, it would still hold the answer
     * to an earlier code. */
    char *path = native_path(resultFile);
    FILE *out = path ? fopen(path, "wb") : NULL;
    if (out) {
        if (answer.failed) /* out of memory: answer "nothing found" */
            fwrite(KORVEL_RESULT_BOM, 1, 2, out);
        else
            fwrite(answer.data, 1, answer.size, out);
        fclose(out);
    }
    free(path);
    text_free(&answer);
}

/*
 * Converts text between character sets with iconv, cuts UTF-8 without splitting a sequence, reads
 * and writes whole files and works out the encoding of a settings file. DecodeOptionFileText
 * tries, in order, a byte-order mark, a UTF-8 check and CP932. When iconv refuses, Cp932ToUtf8 and
 * Utf8ToCp932 fall back to the bytes as given.
 */
#include "TextUtil.h"

#include <iconv.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace bibfetch {

std::optional<std::string> ConvertCharset(std::string_view text, const char *from, const char *to)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    // iconv takes a non-const input pointer, hence the copy.
    std::string input(text);
    char *in = input.data();
    std::size_t inLeft = input.size();
    char buffer[4096];
    bool ok = true;
    while (inLeft > 0) {
        char *outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // E2BIG only means the 4096-byte buffer is full: what fit is kept and the loop goes on
        // from where iconv stopped. Any other error, such as an invalid or incomplete sequence,
        // ends the conversion.
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    char *outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // A null input flushes any shift state into the buffer. This also runs after a failure, so the
    // descriptor is always closed.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    return out;
}

std::string Cp932ToUtf8(std::string_view text)
{
    if (auto converted = ConvertCharset(text, "CP932", "UTF-8"))
        return *converted;
    return std::string(text);
}

std::string Utf8ToCp932(std::string_view text)
{
    if (auto converted = ConvertCharset(text, "UTF-8", "CP932"))
        return *converted;
    // A character CP932 lacks (in a path, say) must not garble the rest.
    if (auto converted = ConvertCharset(text, "UTF-8", "CP932//TRANSLIT"))
        return *converted;
    return std::string(text);
}

std::string CutUtf8(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    std::size_t end = maxBytes;
    // Backs off over continuation bytes (10xxxxxx) at the cut. "aé" is 61 C3 A9, so a cut at 2
    // lands on A9, end moves to 1 and the result is "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

std::optional<std::string> ReadWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

bool WriteWholeFile(const std::string &path, std::string_view bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short write, and either failure gives false.
    return std::fclose(file) == 0 && ok;
}

bool FileExists(const std::string &path)
{
    struct stat info {};
    // Only a regular file counts; a folder of that name does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {
bool IsValidUtf8(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        // A real U+FFFD in the text (EF BF BD) is valid UTF-8. Only a replacement that
        // NextCodePoint made for broken bytes marks the text as not UTF-8.
        if (NextCodePoint(text, pos) == 0xFFFD && text.substr(start, 3) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}
} // namespace

std::string DecodeOptionFileText(std::string_view bytes)
{
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::string(bytes.substr(3));
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
        return ConvertCharset(bytes.substr(2), "UTF-16LE", "UTF-8").value_or(std::string());
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
        return ConvertCharset(bytes.substr(2), "UTF-16BE", "UTF-8").value_or(std::string());
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return Cp932ToUtf8(bytes);
}

std::string FolderOf(const std::string &path)
{
    // Only '/' is looked for, though JoinPath also accepts a folder ending in '\\'.
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return "./";
    return path.substr(0, slash + 1);
}

std::string JoinPath(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/' || folder.back() == '\\')
        return folder + name;
    return folder + "/" + name;
}

} // namespace bibfetch

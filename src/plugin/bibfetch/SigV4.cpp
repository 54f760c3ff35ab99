/*
 * Builds the values of AWS Signature Version 4 from a request's parts. SignRequest folds and sorts
 * the headers, normalises the path and query through CanonicalPath and CanonicalQuery, hashes the
 * body and joins these into the canonical request. The hash of that request goes into the string
 * to sign, which is signed with the key SigningKey derives through an HMAC chain.
 * AuthorizationValue then needs the same scope and the SignRequest result to build the header.
 * Hashing and HMAC come from OpenSSL, and nothing is kept between calls.
 */
#include "SigV4.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <map>

namespace bibfetch {

// Each byte gives two lower-case digits, high nibble first: the byte 0xAB gives "ab". An empty
// input gives an empty string.
std::string ToHex(const Bytes &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

std::string Sha256Hex(std::string_view text)
{
    Bytes digest(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char *>(text.data()), text.size(), digest.data());
    return ToHex(digest);
}

// The buffer is sized for the largest digest OpenSSL knows, then cut to the length HMAC reports,
// which is 32 for SHA-256.
Bytes HmacSha256(std::string_view text, const Bytes &key)
{
    Bytes mac(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char *>(text.data()), text.size(), mac.data(), &length);
    mac.resize(length);
    return mac;
}

// Uses upper-case hex, unlike ToHex. Slash and space are encoded too, so "a b/c" gives
// "a%20b%2Fc"; a path must therefore be split into segments before encoding.
std::string UriEncode(std::string_view text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.' || c == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0x0F]);
        }
    }
    return out;
}

namespace {

// Gives the value of one hex digit in either case, or -1, so the caller keeps a '%' that is not
// followed by two hex digits.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Query parts may arrive already percent-encoded; decode first so that
// encoding once more does not double them.
std::string PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Drops leading and trailing blanks and turns each inner run of spaces and tabs into one space: "
// a \t b " gives "a b". pendingSpace stays false while nothing has been written, and a trailing
// run is never emitted.
std::string TrimAndCollapse(std::string_view value)
{
    std::string out;
    bool pendingSpace = false;
    for (char c : value) {
        if (c == ' ' || c == '\t') {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace)
            out.push_back(' ');
        pendingSpace = false;
        out.push_back(c);
    }
    return out;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

// Splits on '/', drops empty and "." segments and lets ".." remove the segment before it, never
// going above the root; it then encodes each remaining segment. "/a/./b/../c//" keeps a and c and,
// because it ends in a slash, gives "/a/c/". An empty path gives "/".
std::string CanonicalPath(std::string_view rawPath)
{
    std::vector<std::string> segments;
    std::size_t pos = 0;
    // The <= makes sure the text after the last slash, even when it is empty, is read as a
    // segment.
    while (pos <= rawPath.size()) {
        std::size_t slash = rawPath.find('/', pos);
        if (slash == std::string_view::npos)
            slash = rawPath.size();
        const std::string_view segment = rawPath.substr(pos, slash - pos);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.emplace_back(segment);
        }
        pos = slash + 1;
    }
    std::string out;
    for (const std::string &segment : segments)
        out += "/" + UriEncode(segment);
    const bool trailingSlash = !rawPath.empty() && rawPath.back() == '/';
    if (out.empty() || trailingSlash)
        out += "/";
    return out;
}

// Each part splits at its first '='; a part without one gets an empty value. Names and values are
// decoded before they are encoded, so "a%20b" and "a b" sign alike. "b=2&a=1&c" gives
// "a=1&b=2&c=".
std::string CanonicalQuery(std::string_view rawQuery)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t pos = 0;
    while (pos < rawQuery.size()) {
        std::size_t amp = rawQuery.find('&', pos);
        if (amp == std::string_view::npos)
            amp = rawQuery.size();
        const std::string_view part = rawQuery.substr(pos, amp - pos);
        if (!part.empty()) {
            const std::size_t eq = part.find('=');
            const std::string_view name = part.substr(0, eq);
            const std::string_view value = eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
            pairs.emplace_back(UriEncode(PercentDecode(name)), UriEncode(PercentDecode(value)));
        }
        pos = amp + 1;
    }
    // Pairs sort on the encoded name, then on the encoded value, so repeated names keep a fixed
    // order.
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    for (const auto &[name, value] : pairs) {
        if (!out.empty())
            out += '&';
        out += name + "=" + value;
    }
    return out;
}

// Each step keys the next HMAC with the result of the step before; only the first key comes from
// text. dateStamp must be the date part alone, not the full timestamp.
Bytes SigningKey(std::string_view secretKey, std::string_view dateStamp, std::string_view region,
                 std::string_view service)
{
    const std::string k0 = "AWS4" + std::string(secretKey);
    const Bytes kSecret(k0.begin(), k0.end());
    const Bytes kDate = HmacSha256(dateStamp, kSecret);
    const Bytes kRegion = HmacSha256(region, kDate);
    const Bytes kService = HmacSha256(service, kRegion);
    return HmacSha256("aws4_request", kService);
}

SigV4Result SignRequest(const SigV4Request &request, const SigV4Scope &scope, std::string_view secretKey)
{
    // Same name several times: values joined by "," in the order sent.
    std::map<std::string, std::string> canonical;
    // The std::map lower-cases and sorts the names in one step. A repeated header appends its
    // folded value after a comma, in the order given.
    for (const auto &[name, value] : request.headers) {
        std::string &joined = canonical[Lower(name)];
        if (!joined.empty())
            joined += ',';
        joined += TrimAndCollapse(value);
    }
    SigV4Result result;
    std::string headerBlock;
    // One sorted walk builds both the "name:value" lines and the ';'-joined list, so the two
    // always agree.
    for (const auto &[name, value] : canonical) {
        headerBlock += name + ":" + value + "\n";
        if (!result.signedHeaders.empty())
            result.signedHeaders += ';';
        result.signedHeaders += name;
    }
    // The canonical request has these lines: method, path, query, headers, signed header list and
    // body hash. The header block ends with its own newline, which leaves an empty line after it.
    // An empty body is still hashed.
    result.canonicalRequest = request.method + "\n" + CanonicalPath(request.path) + "\n"
        + CanonicalQuery(request.query) + "\n" + headerBlock + "\n" + result.signedHeaders + "\n"
        + Sha256Hex(request.body);

    // The first 8 characters of amzDate are its YYYYMMDD part. amzDate must start with the date so
    // that the scope and the key match.
    const std::string dateStamp = scope.amzDate.substr(0, 8);
    const std::string credentialScope = dateStamp + "/" + scope.region + "/" + scope.service + "/aws4_request";
    result.stringToSign = "AWS4-HMAC-SHA256\n" + scope.amzDate + "\n" + credentialScope + "\n"
        + Sha256Hex(result.canonicalRequest);
    const Bytes key = SigningKey(secretKey, dateStamp, scope.region, scope.service);
    result.signature = ToHex(HmacSha256(result.stringToSign, key));
    return result;
}

// Rebuilds the credential scope from scope the same way SignRequest does, so scope must be the one
// the result was signed with.
std::string AuthorizationValue(std::string_view accessKey, const SigV4Scope &scope,
                               const SigV4Result &signedRequest)
{
    return "AWS4-HMAC-SHA256 Credential=" + std::string(accessKey) + "/" + scope.amzDate.substr(0, 8) + "/"
        + scope.region + "/" + scope.service + "/aws4_request,SignedHeaders=" + signedRequest.signedHeaders
        + ",Signature=" + signedRequest.signature;
}

} // namespace bibfetch

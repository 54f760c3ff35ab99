// AWS Signature Version 4 for the requests bibfetch sends. The general
// canonical form is kept (query, path normalisation, header folding) so the
// public AWS test suite checks the same code that signs GetItems.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bibfetch {

using Bytes = std::vector<std::uint8_t>;

// SHA-256 of the bytes, as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view text);
// HMAC-SHA256 (RFC 2104) of text under key.
Bytes HmacSha256(std::string_view text, const Bytes &key);
std::string ToHex(const Bytes &bytes);

struct SigV4Request {
    std::string method;                                     // "POST"
    std::string path;                                       // raw path, not yet encoded
    std::string query;                                      // raw query without "?"
    std::vector<std::pair<std::string, std::string>> headers; // as sent, any case
    std::string body;
};

struct SigV4Scope {
    std::string amzDate;   // 20240131T235959Z
    std::string region;
    std::string service;
};

struct SigV4Result {
    std::string canonicalRequest;
    std::string signedHeaders;
    std::string stringToSign;
    std::string signature;
};

// "/a/./b/../c//" -> "/a/c/", each segment URI-encoded.
std::string CanonicalPath(std::string_view rawPath);
// Pairs encoded and sorted by name, then value.
std::string CanonicalQuery(std::string_view rawQuery);
// RFC 3986 unreserved characters stay, everything else becomes %XX.
std::string UriEncode(std::string_view text);

// Signing key: HMAC chain over "AWS4" + secret, date, region, service, "aws4_request".
Bytes SigningKey(std::string_view secretKey, std::string_view dateStamp,
                 std::string_view region, std::string_view service);

SigV4Result SignRequest(const SigV4Request &request, const SigV4Scope &scope,
                        std::string_view secretKey);

// Authorization header value; no space after the commas.
std::string AuthorizationValue(std::string_view accessKey, const SigV4Scope &scope,
                               const SigV4Result &signedRequest);

} // namespace bibfetch

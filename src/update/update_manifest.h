// The update manifest: what a release offers, read only after its signature
// has been verified.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lzk::update {

// The platform this build updates itself to.
inline constexpr const char* PLATFORM = "linux-x86_64";
// Largest manifest and signature the program downloads.
inline constexpr uint64_t MAX_MANIFEST_BYTES = 64 * 1024;
inline constexpr uint64_t MAX_SIGNATURE_BYTES = 4 * 1024;
// Largest archive: never more than this, and never more than the signed size.
inline constexpr uint64_t MAX_ARCHIVE_BYTES = uint64_t{512} << 20;

struct Manifest {
  std::string version;   // "X.Y.Z"
  std::string platform;  // "linux-x86_64"
  std::string archive;   // address, absolute or relative to the manifest's
  uint64_t size = 0;     // the archive's bytes
  std::string sha256;    // lower-case hex
  std::string notes;
};

// The manifest's fields, or no value with the Chinese reason naming the
// field that is missing or wrong.
std::optional<Manifest> parse_manifest(std::string_view bytes, std::string& why);

// "1.2.3" (two to four numbers) as numbers; no value for anything else.
std::optional<std::vector<uint32_t>> parse_version(std::string_view text);
// <0, 0, >0 as a is older than, equal to or newer than b (both valid).
int compare_versions(std::string_view a, std::string_view b);

// `ref` read against the address `base`: an absolute http(s) address as it
// is, "/path" on base's host, anything else beside base's last "/".
std::string resolve_url(const std::string& base, const std::string& ref);
// "" when the address is an http:// or https:// address the program may
// fetch, otherwise why not (Chinese).
std::string check_url(const std::string& url);

}  // namespace lzk::update

// Downloads over HTTP and HTTPS only (redirects too), with a size cap, for
// the self-update. libcurl is loaded the first time it is needed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lzk::update {

// Receives the body in pieces; returning false stops the download.
using Sink = std::function<bool(const char* data, size_t size)>;
// Bytes received so far and the total the server announced (0 when unknown).
using Progress = std::function<void(uint64_t done, uint64_t total)>;

struct Fetch {
  bool ok = false;
  std::string error;  // Chinese, naming the address
  uint64_t bytes = 0;
};

// GETs `url`. More than `limit` bytes (announced or received) is a failure.
Fetch http_get(const std::string& url, uint64_t limit, const Sink& sink, const Progress& progress = {});
// The same into a string.
Fetch http_get_text(const std::string& url, uint64_t limit, std::string& body);

}  // namespace lzk::update

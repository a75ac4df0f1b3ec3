// The program's JSON documents (settings, registries, accounts, UI texts):
// reads that tell a missing file from one that is there but unusable, and
// writes that never replace a document nobody could read.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "base/doc_lock.h"
#include "base/result.h"
#include "base/json_io.h"
#include "base/text_io.h"

namespace lzk {

enum class JsonState {
  Missing,     // no file at that path
  Read,        // parsed (and passed the shape check, when one was given)
  Unreadable,  // exists but cannot be read, does not parse or has the wrong shape
};

struct JsonRead {
  JsonState state = JsonState::Missing;
  Json data;           // the document when Read, null otherwise
  std::string reason;  // why it is Unreadable, in Chinese for the operator
};

// A caller's check of a parsed document: "" when it is usable, otherwise the
// Chinese reason (for example "内容应为 JSON 对象，实际是数组").
using JsonShapeCheck = std::function<std::string(const Json&)>;
std::string require_object(const Json& doc);
std::string require_array(const Json& doc);

// Reads a document of at most `limit` bytes; a UTF-8 byte-order mark is accepted.
JsonRead read_json(const std::filesystem::path& path, const JsonShapeCheck& check = {},
                   std::uintmax_t limit = MAX_TEXT_FILE);

// ok/message as every Result; on success `message` is the note that an
// unreadable file was moved aside ("" when none was), for the operator.
struct JsonWrite : Result {
  std::string aside;  // where an unreadable file was moved before writing ("" when none was)
};

struct JsonWriteOptions {
  // The largest document its reader takes: a larger one is not written, so
  // a save never leaves a document that the next read refuses.
  std::uintmax_t limit = MAX_TEXT_FILE;
  int mode = -1;  // a mode the file always has (0600 for secrets); -1 keeps the file's own
};

// Writes the document atomically (temporary file + rename, permissions kept)
// with two-space indentation and UTF-8 as is, under the document's lock
// (DocumentLock; a caller doing load-change-save holds it already). A file
// at `path` that reads as Unreadable under `check` is moved aside first (see
// set_aside_unreadable); if that is impossible nothing is written. A file
// that already holds the same bytes is not written (count 0; 1 when written).
JsonWrite write_json(const std::filesystem::path& path, const Json& data, const JsonShapeCheck& check = {},
                     const JsonWriteOptions& options = {});

// Load-change-save of one document under its lock: reads it (Missing or
// Read; an Unreadable one is passed on as such so the caller decides), lets
// `change` edit it and writes it when `change` returns true. Fails with
// FILE_BUSY_MSG when another writer keeps the document longer than 10 s.
JsonWrite update_json(const std::filesystem::path& path, const JsonShapeCheck& check,
                      const std::function<bool(JsonRead& doc)>& change, const JsonWriteOptions& options = {});

// Moves a file that reads as Unreadable under `check` to
// NAME.broken-<YYYYmmdd-HHMMSS> (with -2, -3 … when that name is taken).
// ok with an empty `aside` when there was nothing to move. A folder standing
// in the document's place is not moved: that is a failure.
JsonWrite set_aside_unreadable(const std::filesystem::path& path, const JsonShapeCheck& check = {});

}  // namespace lzk

// The JSON forms of drop data, as the dump verb prints them and the web
// edition sends them.
#pragma once

#include "base/json_fwd.h"
#include "core/drop_file.h"
#include "core/drop_groups.h"
#include "core/drop_stats.h"

namespace lzk {

// {"kind", "num", "den", "item", "count", "extra", "raw", "section"}
Json drop_line_json(const DropLine& line);
// The same with the group a drop line belongs to: "group" (its number in the
// file, or null), "group_num", "group_den" and "random" (null outside groups).
Json drop_line_json(const DropLine& line, const DropGroup* group);
// {"path", "name", "codec", "lines"}
Json drop_file_json(const DropFile& file);
// {"files", "lines", "drops", "dups", "bad", "empty"}
Json dashboard_json(const DashboardCounts& counts);

}  // namespace lzk

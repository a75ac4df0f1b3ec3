// `lanzhoukit update …`: checking for and installing a new version of a
// portable installation, and the publisher's key pair and signature.
#pragma once

#include "cli/command_table.h"

namespace lzk {

// The verbs of `lanzhoukit update`.
const cli::Group& update_group();

}  // namespace lzk

// The three tabs of the equipment window.
#pragma once

#include "desktop/items/auto_recycle_tab.h"
#include "desktop/items/compose_tab.h"
#include "desktop/items/recycle_tab.h"

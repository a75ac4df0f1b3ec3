// The three tabs of the equipment window.
#pragma once

#include "items/auto_recycle_tab.h"
#include "items/compose_tab.h"
#include "items/recycle_tab.h"

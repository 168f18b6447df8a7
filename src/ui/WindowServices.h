#pragma once

#include "app/ToolServices.h"

namespace cm::ui {

using WindowServices = app::ToolServices;
using app::kExitNotDone;

}  // namespace cm::ui

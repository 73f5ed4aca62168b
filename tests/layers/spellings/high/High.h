#pragma once
#  include "../low/Low.h"
#include <low/Sibling.h>
#include "With space.h"

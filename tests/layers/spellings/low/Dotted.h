#pragma once
#include "low/../high/High.h"

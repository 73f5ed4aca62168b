#pragma once
// Words for what the main job reports: the status a HART reply carries (its
// response code or communication-error flags, and the device status byte)
// and the unit codes of the primary variable. Tables of the HART common
// practice; codes they lack show as numbers.
// Thread: any. Stateless.
#include "HART/HARTResponseStatus.h"

#include <cstdint>
#include <string>

// "response code 0 (success); device status 0x00 (OK)" and the like.
std::string ReplyStatusText(const HARTResponseStatus& status);
// "kPa" for 12; "unit code 250" for a code the table lacks.
std::string UnitText(std::uint8_t unitCode);

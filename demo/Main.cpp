// The main job: runs the largest end-to-end scenario the system has so far.
#include "platform/com/Guid.h"
#include "platform/system/TextConversion.h"

#include <cstdio>

int main() {
    std::printf("Zelmar runtime up; new id %s\n", WideToUtf8(StringFromCLSID(NewGuid())).c_str());
    return 0;
}

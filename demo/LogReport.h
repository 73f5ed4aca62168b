#pragma once
// The report's last line: the DTM's log as the installation's settings beside
// the library configure it, with the level it takes records up to and how
// many records the run left in it.
#include <string>

void PrintLogReport(const std::wstring& installFolder);

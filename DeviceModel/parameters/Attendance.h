#pragma once
// Attendance: whether anyone is left to answer a method's pages. A cancel
// the user gave leaves the method's abort methods to show their pages to
// that user; a cancel nobody will answer (the release, the DTM's end, the
// window's loss) runs them unattended: none of their pages is shown, and
// one that waits for an answer ends that abort method as cancelled.
enum class Attendance {
    Attended,
    Unattended,
};

#pragma once
// The main job's upload: the transmitter's description fills both data sets,
// the command table and the upload list; the upload reads the device into the
// offline data set, which then shows a few values with their texts and units.
// Thread: the main job's. Owner: none; one call.
class CCommunicationProvider;
class IDTMStatus;

// False when the upload did not complete.
bool UploadAndPrint(CCommunicationProvider& provider, IDTMStatus& status);

#pragma once
// Writes online-ui.png into the working folder: the online control of the
// Zelmar library as the simulated frame hosts it for the simulated
// transmitter, at the frame's host size, after the device check, with the
// process variables shown and a new damping written to the device. 0 on success.
int WriteOnlineUiPicture();

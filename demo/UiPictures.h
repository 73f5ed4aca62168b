#pragma once
// Writes online-ui.png and offline-ui.png into the working folder and prints
// their paths: both user-interface controls of the Zelmar library, hosted by
// the simulated frame on one DTM for the simulated transmitter, each at the
// frame's host size after its edit. The online control writes a new damping
// to the device; the offline control holds a damping typed into the stored
// data set with Apply enabled, which its OK then stores. 0 on success.
int WriteUiPictures();
